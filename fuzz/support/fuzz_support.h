// What the fuzz targets share: inputs read where they lie in memory under a
// name, so no input costs a file on disk, and the shipped data files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/byte_source.h"

namespace sbfuzz {

// A directory that does not exist on disk: the inputs' names lie under it.
inline constexpr std::string_view InputDir = "/sb-fuzz-input/";

// The input as bytes in memory called InputDir + name; data must outlive
// what reads it.
host::ByteSource ServeInput(std::string_view name, const std::uint8_t* data, std::size_t size);

// The repository's data/ directory, ending in '/'.
std::string DataDir();

// Loads the shipped SORBEL.DAT into the program-wide extension table.
void LoadShippedExtTable();

// Reads an input front to back: a few control bytes first, the rest as the
// file. Bytes past the end read as zero.
class InputBytes {
 public:
  InputBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return next_ < size_ ? data_[next_++] : 0; }
  const std::uint8_t* Rest() const { return data_ + next_; }
  std::size_t RestSize() const { return size_ - next_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

}  // namespace sbfuzz
