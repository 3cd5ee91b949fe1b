// Fields read one after another out of a bounded run of bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/byte_reader.h"

namespace sb {

// Reads fields in turn from a window of a buffer and stops at the first
// failure: a read that would pass the window's end fails the cursor, which
// then stands at the end, and every later read gives zero. A parser reads a
// whole record and asks Ok() once. Offsets (At, End) are the buffer's, so a
// cursor over a record inside a larger buffer names the same places as the
// record's ByteReader does.
class ByteCursor {
 public:
  // The window [at, end) of bytes, its end cut to the buffer's; one that
  // starts past its end is failed from the start.
  ByteCursor(std::span<const std::uint8_t> bytes, std::size_t at = 0,
             std::size_t end = static_cast<std::size_t>(-1))
      : data_(bytes.data()), size_(bytes.size()), at_(at), end_(std::min(end, bytes.size())) {
    if (at_ > end_) Fail();
  }
  ByteCursor(const ByteReader& bytes, std::size_t at = 0,
             std::size_t end = static_cast<std::size_t>(-1))
      : ByteCursor(bytes.Span(), at, end) {}

  bool Ok() const { return ok_; }
  // Where the next read starts; the end once failed.
  std::size_t At() const { return at_; }
  std::size_t End() const { return end_; }
  // The bytes of the window still unread; none once failed.
  std::size_t Left() const { return end_ - at_; }
  // The size of the whole buffer the window lies in.
  std::size_t BufferSize() const { return size_; }
  void Fail() {
    ok_ = false;
    at_ = end_;
  }

  std::uint8_t U8() { return Has(1) ? data_[at_++] : 0; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Little(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Little(4)); }
  std::uint64_t U64() { return Little(8); }
  std::uint16_t U16BE() { return static_cast<std::uint16_t>(Big(2)); }
  std::uint32_t U32BE() { return static_cast<std::uint32_t>(Big(4)); }
  std::uint64_t U64BE() { return Big(8); }

  // Steps over count bytes; fails where fewer are left.
  void Skip(std::uint64_t count) {
    if (Has(count)) at_ += static_cast<std::size_t>(count);
  }
  // The next count bytes where they lie; empty (and failed) where fewer are
  // left.
  std::span<const std::uint8_t> Take(std::uint64_t count) {
    if (!Has(count)) return {};
    std::span<const std::uint8_t> taken(data_ + at_, static_cast<std::size_t>(count));
    at_ += static_cast<std::size_t>(count);
    return taken;
  }

  // RAR 5's variable-length numbers: seven bits a byte, the lowest first,
  // the high bit set on every byte but the last. One that has not ended
  // after ten bytes (all that 64 bits need), or that runs past the end,
  // fails the cursor.
  std::uint64_t RarNumber() {
    std::uint64_t value = 0;
    for (unsigned shift = 0; shift < 70; shift += 7) {
      if (!Has(1)) return 0;
      std::uint8_t byte = data_[at_++];
      value |= std::uint64_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80) == 0) return value;
    }
    Fail();
    return 0;
  }

  // 7z's numbers: each high bit of the first byte set before the first
  // clear one is a byte that follows (little-endian, up to eight); the bits
  // of the first byte below that clear bit are the value's top. One that
  // runs past the end fails the cursor and gives zero.
  std::uint64_t SevenZipNumber() {
    std::uint8_t first = U8();
    std::uint8_t mask = 0x80;
    std::uint64_t value = 0;
    unsigned follow = 0;
    while (follow < 8 && (first & mask) != 0) {
      ++follow;
      mask = static_cast<std::uint8_t>(mask >> 1);
    }
    if (!Has(follow)) return 0;
    for (unsigned i = 0; i < follow; ++i) value |= std::uint64_t{data_[at_ + i]} << (8 * i);
    at_ += follow;
    if (follow < 8) value |= std::uint64_t{first & (mask - 1u)} << (8 * follow);
    return value;
  }

 private:
  // Fails the cursor where fewer than count bytes are left.
  bool Has(std::uint64_t count) {
    if (count <= Left()) return true;
    Fail();
    return false;
  }
  std::uint64_t Little(unsigned count) {
    if (!Has(count)) return 0;
    std::uint64_t value = 0;
    for (unsigned i = 0; i < count; ++i) value |= std::uint64_t{data_[at_ + i]} << (8 * i);
    at_ += count;
    return value;
  }
  std::uint64_t Big(unsigned count) {
    if (!Has(count)) return 0;
    std::uint64_t value = 0;
    for (unsigned i = 0; i < count; ++i) value = value << 8 | data_[at_ + i];
    at_ += count;
    return value;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_;
  std::size_t end_;
  bool ok_ = true;
};

}  // namespace sb
