// The ZIP methods and the single-stream kinds on arbitrary packed bytes.
// The first byte chooses the decoder, two more the general-purpose flags and
// three the stored size; the rest is the packed data. Whatever it is, the
// decoding ends with a reason, within the stored size and the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "decode/decoder.h"
#include "decode/stream_kinds.h"
#include "decode/zip_decode.h"
#include "support/fuzz_support.h"

namespace {

constexpr unsigned kZipMethods[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 12, 14};
// Chosen after the single-stream kinds, so that the seeds' first bytes keep
// what they choose.
constexpr unsigned kLaterZipMethods[] = {93, 95};
constexpr unsigned kPpmd = 98;
constexpr std::size_t kHeader = 6;

// Counts what it is given, and checks that no decoder hands over an empty or
// out-of-bounds span.
class CountingSink final : public sb::decode::Sink {
 public:
  bool Write(std::span<const std::uint8_t> bytes) override {
    if (bytes.empty()) std::abort();
    total += bytes.size();
    return true;
  }
  std::uint64_t total = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const unsigned choice = data[0];
  const std::uint16_t flags = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
  const std::uint64_t storedSize = data[3] | (data[4] << 8) | (std::uint64_t{data[5]} << 16);
  sb::decode::MemoryInput in(std::span<const std::uint8_t>(data + kHeader, size - kHeader));
  sb::decode::Limits limits;
  limits.maxOutput = std::uint64_t{64} << 20;
  limits.maxDictionary = std::uint64_t{16} << 20;
  CountingSink sink;
  constexpr unsigned kZipCount = sizeof kZipMethods / sizeof kZipMethods[0];
  constexpr unsigned kLaterAt = kZipCount + 3;
  sb::decode::Outcome outcome;
  if (choice % 16 < kZipCount || choice % 16 >= kLaterAt) {
    // PPMd takes XZ's place where bit 4 is set, so that the seeds' first
    // bytes keep what they choose.
    const unsigned method = choice % 16 < kZipCount ? kZipMethods[choice % 16]
                            : choice % 16 == kLaterAt + 1 && (choice & 0x10)
                                ? kPpmd
                                : kLaterZipMethods[(choice % 16 - kLaterAt) % 2];
    // Never encrypted: that answer reads nothing.
    outcome = sb::decode::DecodeZipMember(method, flags & ~1u, in, storedSize, size - kHeader, 0,
                                          sink, limits);
    if (outcome.written > storedSize) std::abort();
  } else if (choice % 16 == kZipCount) {
    outcome = sb::decode::DecodeGzip(in, size - kHeader, sink, limits);
  } else if (choice % 16 == kZipCount + 1) {
    outcome = sb::decode::DecodeBzip2(in, size - kHeader, sink, limits);
  } else {
    outcome = sb::decode::DecodeXz(in, size - kHeader, sink, limits);
  }
  if (outcome.written != sink.total || outcome.written > limits.maxOutput) std::abort();
  return 0;
}
