// Audio Interchange File Format sounds (AIFF, and AIFF-C with its
// compression types).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "ident/file_kind.h"

namespace sb {

// An AIFF or AIFF-C sound. Describe walks the chunks to the common chunk.
class AiffKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

// A sample rate stored as an 80-bit extended float: sign and 15-bit exponent,
// then a 64-bit mantissa with its integer bit.
struct ExtendedRate {
  double Hz = 0;              // the value, as near as a double holds it
  std::uint32_t Rounded = 0;  // the value to the nearest Hz, worked out exactly
};

// The rate in the ten bytes, or nothing for a value that is no sample rate:
// negative, below 1 Hz, at or above 2^32 Hz, not normalised, infinite or
// not a number.
std::optional<ExtendedRate> DecodeExtendedRate(std::span<const std::uint8_t, 10> bytes);

}  // namespace sb
