// What the decoder targets share: an input read as a pick of method, a
// stored size and the packed bytes, and the checks every decoding must pass
// whatever it is given: it ends with a reason, hands over no empty write,
// makes no more bytes than the stored size, as many as it says, and all of
// them when it says Ok.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "decode/decoder.h"
#include "support/fuzz_support.h"

namespace sbfuzz {

class CountingSink final : public sb::decode::Sink {
 public:
  bool Write(std::span<const std::uint8_t> bytes) override {
    if (bytes.empty()) std::abort();
    count += bytes.size();
    return true;
  }
  std::uint64_t count = 0;
};

struct MemberInput {
  unsigned pick = 0;
  std::uint64_t storedSize = 0;
  std::span<const std::uint8_t> packed;
};

// The first byte picks one of picks methods, the next three give the stored
// size, the rest are the packed bytes.
inline MemberInput ReadMemberInput(const std::uint8_t* data, std::size_t size, unsigned picks) {
  InputBytes input(data, size);
  MemberInput member;
  member.pick = input.Byte() % picks;
  member.storedSize = input.Byte();
  member.storedSize |= std::uint64_t{input.Byte()} << 8;
  member.storedSize |= std::uint64_t{input.Byte()} << 16;
  member.packed = {input.Rest(), input.RestSize()};
  return member;
}

// Bombs stop early, so that no input takes long.
inline constexpr sb::decode::Limits FuzzLimits{std::uint64_t{1} << 22, 2000,
                                               std::uint64_t{1} << 16};

inline void CheckOutcome(const sb::decode::Outcome& outcome, const CountingSink& sink,
                         std::uint64_t storedSize) {
  if (outcome.written != sink.count || outcome.written > storedSize) std::abort();
  if (outcome.result == sb::decode::Result::Ok && outcome.written != storedSize) std::abort();
}

}  // namespace sbfuzz
