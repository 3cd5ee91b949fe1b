// Little- and big-endian fields read out of a byte buffer with bounds checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sb {

// Reads fields at absolute offsets of a buffer. Bytes past the buffer's end
// read as zero, the same rule that the identification head and the archive
// detection buffer follow for bytes after the file's end; Has() tells a
// caller whether a field lies wholly inside.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit ByteReader(std::span<const std::uint8_t> bytes)
      : data_(bytes.data()), size_(bytes.size()) {}

  std::size_t size() const { return size_; }
  std::span<const std::uint8_t> Span() const { return {data_, size_}; }
  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }

  std::uint8_t U8(std::size_t offset) const { return offset < size_ ? data_[offset] : 0; }
  std::uint16_t U16(std::size_t offset) const {
    return static_cast<std::uint16_t>(U8(offset) | (U8(offset + 1) << 8));
  }
  std::uint32_t U32(std::size_t offset) const {
    return static_cast<std::uint32_t>(U16(offset)) |
           (static_cast<std::uint32_t>(U16(offset + 2)) << 16);
  }
  std::int32_t S32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
  std::uint16_t U16BE(std::size_t offset) const {
    return static_cast<std::uint16_t>((U8(offset) << 8) | U8(offset + 1));
  }
  std::uint32_t U32BE(std::size_t offset) const {
    return (static_cast<std::uint32_t>(U16BE(offset)) << 16) | U16BE(offset + 2);
  }

  // count bytes from offset as a byte string, zeros past the end included.
  std::string Bytes(std::size_t offset, std::size_t count) const {
    std::string out(count, '\0');
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>(U8(offset + i));
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace sb
