// The ACE decoders on arbitrary packed bytes. The first byte picks the method
// (stored, LZ77, blocked, one that none reads) and the dictionary, and
// whether the bytes are decoded twice through one solid state; the next three
// give the stored size; the rest are the packed bytes. Every decoding ends
// with a reason, with no more bytes than the stored size, as many as it says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "decode/ace_methods.h"
#include "decode/decoder.h"
#include "support/member_fuzz.h"

namespace {

constexpr unsigned MethodChoices = 4;  // 0 to 2, and 3 that none reads
constexpr unsigned TwiceBit = 0x80;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The whole first byte is the pick: its bits choose the method, the
  // dictionary and the second round.
  const sbfuzz::MemberInput member = sbfuzz::ReadMemberInput(data, size, 256);
  const unsigned pick = member.pick;
  sb::decode::AceMethodFields fields;
  fields.method = pick % MethodChoices;
  fields.parameters = (pick >> 2) & 0x1F;  // past 15 the high bit is not the dictionary's
  const std::uint64_t storedSize = member.storedSize;
  const std::span<const std::uint8_t> packed = member.packed;
  sb::decode::Limits limits = sbfuzz::FuzzLimits;
  limits.maxDictionary = std::uint64_t{1} << 22;
  sb::decode::AceSolidState state;
  const int rounds = (pick & TwiceBit) ? 2 : 1;
  for (int round = 0; round < rounds; ++round) {
    sb::decode::MemoryInput in(packed);
    sbfuzz::CountingSink sink;
    const sb::decode::Outcome outcome =
        sb::decode::DecodeAceMember(state, fields, in, storedSize, packed.size(), 0, sink, limits);
    if (outcome.written > storedSize || outcome.written != sink.count) std::abort();
  }
  return 0;
}
