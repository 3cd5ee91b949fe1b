// The RAR decoders on arbitrary packed bytes. The first byte picks the
// version (and stored), the next three give the stored size; the rest are
// the packed bytes, decoded once and then again as the next member of a
// solid archive through the same state, with a BLAKE2sp hash to check.
// Every decoding ends with a reason, with no more bytes than the stored
// size, as many as it says.
#include <array>
#include <cstddef>
#include <cstdint>

#include "decode/decoder.h"
#include "decode/rar_methods.h"
#include "support/member_fuzz.h"

namespace {

struct Pick {
  unsigned version;
  unsigned method;
};

constexpr std::array<Pick, 8> Picks = {{
    {20, 0x33},
    {26, 0x35},
    {29, 0x33},
    {50, 3},
    {70, 3},
    {29, 0x30},
    {50, 0},
    {15, 0x33},
}};
constexpr std::uint64_t FuzzDictionary = std::uint64_t{1} << 20;
// A window of the dictionary's size, not the larger one RAR's own decoders
// keep, so that each input allocates little.
constexpr sb::decode::Limits Limits{sbfuzz::FuzzLimits.maxOutput, sbfuzz::FuzzLimits.maxRatio,
                                    sbfuzz::FuzzLimits.ratioFloor, FuzzDictionary};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const sbfuzz::MemberInput member = sbfuzz::ReadMemberInput(data, size, Picks.size());
  sb::decode::RarMethodFields fields;
  fields.version = Picks[member.pick].version;
  fields.method = Picks[member.pick].method;
  fields.dictionary = FuzzDictionary;
  fields.hasCrc = false;
  sb::decode::RarSolidState state;
  for (bool solid : {false, true}) {
    fields.solid = solid;
    fields.hasBlake2 = solid;  // a hash to check, which never matches
    sb::decode::MemoryInput in(member.packed);
    sbfuzz::CountingSink sink;
    const sb::decode::Outcome outcome = sb::decode::DecodeRarMember(
        state, fields, in, member.storedSize, member.packed.size(), 0, sink, Limits);
    sbfuzz::CheckOutcome(outcome, sink, member.storedSize);
  }
  return 0;
}
