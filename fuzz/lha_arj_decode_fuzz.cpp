// The LHA and ARJ decoders on arbitrary packed bytes. The first byte picks
// the method (among them some that no decoder reads), the next three give
// the stored size; the rest are the packed bytes. Every decoding ends with
// a reason, with no more bytes than the stored size, as many as it says.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "decode/arj_methods.h"
#include "decode/decoder.h"
#include "decode/lha_methods.h"
#include "support/fuzz_support.h"

namespace {

constexpr std::array<std::string_view, 14> LhaMethods = {
    "-lh0-", "-lh1-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lzs-",
    "-lz5-", "-lz4-", "-pm0-", "-lhd-", "-pm1-", "-lh2-", "-l\x01\xFF-"};
constexpr unsigned ArjMethods = 6;  // 0 to 4, and 5 that none reads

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
  const unsigned pick = input.Byte() % (LhaMethods.size() + ArjMethods);
  std::uint64_t storedSize = input.Byte();
  storedSize |= std::uint64_t{input.Byte()} << 8;
  storedSize |= std::uint64_t{input.Byte()} << 16;
  const std::span<const std::uint8_t> packed(input.Rest(), input.RestSize());
  sb::decode::MemoryInput in(packed);
  CountingSink sink;
  // Bombs stop early, so that no input takes long.
  const sb::decode::Limits limits{std::uint64_t{1} << 22, 2000, std::uint64_t{1} << 16};
  const sb::decode::Outcome outcome =
      pick < LhaMethods.size()
          ? sb::decode::DecodeLhaMember(LhaMethods[pick], in, storedSize, packed.size(), 0, sink,
                                        limits)
          : sb::decode::DecodeArjMember(static_cast<std::uint8_t>(pick - LhaMethods.size()), in,
                                        storedSize, packed.size(), 0, sink, limits);
  if (outcome.written != sink.count || outcome.written > storedSize) std::abort();
  if (outcome.result == sb::decode::Result::Ok && outcome.written != storedSize) std::abort();
  return 0;
}
