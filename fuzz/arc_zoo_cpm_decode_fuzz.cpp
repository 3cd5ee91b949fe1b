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
#include "support/fuzz_support.h"

namespace {

constexpr unsigned ArcMethods = 13;
constexpr unsigned ZooMethods = 4;
constexpr unsigned Picks = ArcMethods + ZooMethods + 1;

// Counts what it is given, and checks that it is given something.
class CountingSink final : public sb::decode::Sink {
 public:
  bool Write(std::span<const std::uint8_t> bytes) override {
    if (bytes.empty()) std::abort();
    count += bytes.size();
    return true;
  }
  std::uint64_t count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sbfuzz::InputBytes input(data, size);
  const unsigned pick = input.Byte() % Picks;
  std::uint64_t storedSize = input.Byte();
  storedSize |= std::uint64_t{input.Byte()} << 8;
  storedSize |= std::uint64_t{input.Byte()} << 16;
  const std::span<const std::uint8_t> packed(input.Rest(), input.RestSize());
  sb::decode::MemoryInput in(packed);
  CountingSink sink;
  // Bombs stop early, so that no input takes long.
  const sb::decode::Limits limits{std::uint64_t{1} << 22, 2000, std::uint64_t{1} << 16};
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
  if (outcome.written != sink.count || outcome.written > storedSize) std::abort();
  if (outcome.result == sb::decode::Result::Ok && outcome.written != storedSize) std::abort();
  return 0;
}
