/*
 * Builds the lookup tables that PrefixCode::Decode reads. Canonical codes are first worked out
 * from their lengths and then go the same way as given codes, through Build. An entry holds the
 * symbol in its low 16 bits and the code's length above them; an entry of 0 is free, and decodes
 * as no code. Codes over 10 bits go to second tables, appended to the same vector.
 */
#include "decode/zip_prefix_code.h"

#include <algorithm>
#include <array>

namespace sb::decode::zip {

namespace {

// The reader has the first bit read at the bottom, while codes have it at the top: 110 of length 3
// becomes 011.
std::uint32_t Reversed(std::uint32_t code, unsigned length) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < length; ++i) {
    value = (value << 1) | (code & 1);
    code >>= 1;
  }
  return value;
}

}  // namespace

bool PrefixCode::BuildCanonical(std::span<const std::uint8_t> lengths) {
  std::array<std::uint32_t, kMaxLength + 1> counts{};
  for (std::uint8_t length : lengths) {
    if (length > kMaxLength) return false;
    ++counts[length];
  }
  // Symbols without a code must not push the first code of length 1 up from 0.
  counts[0] = 0;
  std::array<std::uint32_t, kMaxLength + 1> next{};
  std::uint32_t code = 0;
  // Lengths 2, 1, 3, 3 give first codes 0, 2 and 6 for lengths 1 to 3, so the symbols get 10, 0,
  // 110 and 111.
  for (unsigned length = 1; length <= kMaxLength; ++length) {
    code = (code + counts[length - 1]) << 1;
    next[length] = code;
  }
  std::vector<std::uint16_t> codes(lengths.size());
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    unsigned length = lengths[i];
    if (length == 0) continue;
    // A third code of length 1 would be 2, which no longer fits in one bit.
    if (next[length] >= (1u << length)) return false;
    codes[i] = static_cast<std::uint16_t>(next[length]++);
  }
  return Build(lengths, codes);
}

bool PrefixCode::Build(std::span<const std::uint8_t> lengths,
                       std::span<const std::uint16_t> codes) {
  constexpr std::uint32_t firstSize = 1u << kFirstBits;
  maxLength_ = 1;
  for (std::uint8_t length : lengths) {
    if (length > kMaxLength) return false;
    maxLength_ = std::max<unsigned>(maxLength_, length);
  }
  table_.assign(firstSize, 0);
  // The longest code under each first-table entry sizes its second table.
  std::array<std::uint8_t, firstSize> longest{};
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    unsigned length = lengths[i];
    if (length <= kFirstBits) continue;
    std::uint32_t first = Reversed(codes[i], length) & (firstSize - 1);
    longest[first] = std::max<std::uint8_t>(longest[first], static_cast<std::uint8_t>(length));
  }
  for (std::uint32_t first = 0; first < firstSize; ++first) {
    if (longest[first] == 0) continue;
    unsigned extra = longest[first] - kFirstBits;
    // For such an entry the length field holds the second table's index bits and the low bits its
    // start, which is the table's size before it grows.
    table_[first] = kSecond | (extra << kLengthShift) | static_cast<std::uint32_t>(table_.size());
    table_.resize(table_.size() + (std::size_t{1} << extra), 0);
  }
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    unsigned length = lengths[i];
    if (length == 0) continue;
    std::uint32_t reversed = Reversed(codes[i], length);
    std::uint32_t entry = (length << kLengthShift) | static_cast<std::uint32_t>(i);
    if (length <= kFirstBits) {
      // The bits above a short code may be anything, so it fills every entry that ends in it: 128
      // of the 1024 for length 3. Meeting a used entry, a second table's head included, means that
      // one code begins another.
      for (std::uint32_t at = reversed; at < firstSize; at += 1u << length) {
        if (table_[at] != 0) return false;
        table_[at] = entry;
      }
      continue;
    }
    // The loop over longest has set this head already, and short codes cannot overwrite it,
    // whatever the symbols' order.
    std::uint32_t head = table_[reversed & (firstSize - 1)];
    unsigned extra = (head >> kLengthShift) & 0xFF;
    std::uint32_t base = head & kSymbolMask;
    for (std::uint32_t at = reversed >> kFirstBits; at < (1u << extra);
         at += 1u << (length - kFirstBits)) {
      if (table_[base + at] != 0) return false;
      table_[base + at] = entry;
    }
  }
  return true;
}

}  // namespace sb::decode::zip
