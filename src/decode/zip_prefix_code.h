// Decoding tables for the prefix codes of deflate64 and implode: a first
// table on the next bits read, and for the longer codes a second table under
// each first-table entry they share.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "decode/zip_input.h"

// The ZIP decoders' own helpers, apart from the other families' alike.
namespace sb::decode::zip {

class PrefixCode {
 public:
  static constexpr unsigned kMaxLength = 16;

  // Canonical codes from their lengths (0: the symbol has none), as deflate
  // assigns them. False when the lengths ask for more codes than there are.
  bool BuildCanonical(std::span<const std::uint8_t> lengths);
  // Given codes: codes[i] is lengths[i] bits long, its high bit read first.
  // False when two codes collide or a length is over kMaxLength.
  bool Build(std::span<const std::uint8_t> lengths, std::span<const std::uint16_t> codes);

  // The next symbol, or -1 for bits that are no code (or, with Exhausted()
  // set on the reader, for a code the packed bytes end inside).
  int Decode(BitReader& bits) const {
    bits.Need(maxLength_);
    std::uint32_t entry = table_[bits.Peek(kFirstBits)];
    if (entry & kSecond) {
      unsigned extra = (entry >> kLengthShift) & 0xFF;
      std::uint32_t index = (bits.Peek(kFirstBits + extra) >> kFirstBits);
      entry = table_[(entry & kSymbolMask) + index];
    }
    unsigned length = (entry >> kLengthShift) & 0xFF;
    if (length == 0 || length > bits.Held()) {
      // Fewer bits than the longest code after Need: the input has ended.
      if (bits.Held() < maxLength_) bits.MarkExhausted();
      return -1;
    }
    bits.Drop(length);
    return static_cast<int>(entry & kSymbolMask);
  }

 private:
  static constexpr unsigned kFirstBits = 10;
  static constexpr std::uint32_t kSymbolMask = 0xFFFF;
  static constexpr unsigned kLengthShift = 16;
  static constexpr std::uint32_t kSecond = 1u << 24;

  std::vector<std::uint32_t> table_;
  unsigned maxLength_ = 1;
};

}  // namespace sb::decode::zip
