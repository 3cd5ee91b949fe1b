#include "decode/hyp_methods.h"

#include <array>
#include <bit>
#include <string>

#include "decode/dos_member.h"

namespace sb::decode {

namespace {

// Passes the packed bytes on, summing them as Hyper does.
class SummingInput final : public PackedInput {
 public:
  explicit SummingInput(PackedInput& in) : in_(in) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    const std::size_t got = in_.Read(buffer, count);
    for (std::size_t i = 0; i < got; ++i) sum_ = std::rotl(sum_ + buffer[i], 1);
    return got;
  }
  // Reads what the decoder left, so that the sum covers every packed byte.
  void Drain() {
    std::array<std::uint8_t, 4096> buffer{};
    while (Read(buffer.data(), buffer.size()) > 0) {
    }
  }
  std::uint32_t Sum() const { return sum_; }

 private:
  PackedInput& in_;
  std::uint32_t sum_ = 0;
};

}  // namespace

Outcome DecodeHypMember(unsigned method, unsigned /*version*/, PackedInput& in,
                        std::uint64_t storedSize, std::uint64_t packedSize, std::uint32_t checksum,
                        Sink& sink, const Limits& limits) {
  if (method != HypStored) {
    // Hyper's adaptive coding is not read here yet.
    return {Result::Unsupported, "HYP compressed", 0};
  }
  constexpr std::string_view name = "HYP stored";
  SummingInput summed(in);
  Output out(sink, storedSize, packedSize, limits);
  Outcome outcome = CopyStoredBytes(summed, out, name);
  if (outcome.result == Result::Ok && out.Written() == storedSize) {
    summed.Drain();
    if (summed.Sum() != checksum) {
      outcome.result = Result::BadCrc;
      outcome.detail = DosDetail(name, "the checksum of the packed bytes differs");
    }
  }
  return outcome;
}

}  // namespace sb::decode
