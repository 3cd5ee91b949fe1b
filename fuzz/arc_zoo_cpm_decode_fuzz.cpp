// The ARC, ZOO and CP/M decoders on arbitrary packed bytes. The first byte
// picks an ARC method (0 to 12, some that no decoder reads), a ZOO method
// (0 to 3) or a whole CP/M packed file; the next three give the stored size
// (which a CP/M file does not use); the rest are the packed bytes. Every
// decoding ends with a reason, with no more bytes than the stored size, as
// many as it says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "decode/arc_methods.h"
#include "decode/cpm_methods.h"
#include "decode/decoder.h"
#include "decode/zoo_methods.h"
#include "support/member_fuzz.h"

namespace {

constexpr unsigned ArcMethods = 13;
constexpr unsigned ZooMethods = 4;
constexpr unsigned Picks = ArcMethods + ZooMethods + 1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const sbfuzz::MemberInput member = sbfuzz::ReadMemberInput(data, size, Picks);
  const unsigned pick = member.pick;
  const std::uint64_t storedSize = member.storedSize;
  const std::span<const std::uint8_t> packed = member.packed;
  sb::decode::MemoryInput in(packed);
  sbfuzz::CountingSink sink;
  const auto& limits = sbfuzz::FuzzLimits;
  if (pick == Picks - 1) {
    const sb::decode::Outcome outcome = sb::decode::DecodeCpmFile(in, packed.size(), sink, limits);
    if (outcome.written != sink.count || outcome.written > limits.maxOutput) std::abort();
    return 0;
  }
  const sb::decode::Outcome outcome =
      pick < ArcMethods
          ? sb::decode::DecodeArcMember(pick, in, storedSize, packed.size(), 0, sink, limits)
          : sb::decode::DecodeZooMember(pick - ArcMethods, in, storedSize, packed.size(), 0, sink,
                                        limits);
  sbfuzz::CheckOutcome(outcome, sink, storedSize);
  return 0;
}
