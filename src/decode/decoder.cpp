/*
 * Carries decoded bytes from a decoder to its sink and keeps the bounds on the way. Output::Put
 * trims and checks each block before the sink sees it, CrcSink folds what passes into its check
 * value, and a false from a sink travels back up to stop the decoder.
 */
#include "decode/decoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace sb::decode {

namespace {

template <std::uint32_t Polynomial>
constexpr std::array<std::uint32_t, 256> ReflectedTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i;
    // For i = 128, seven shifts bring the bit down to 1 and the eighth gives the polynomial
    // itself, so entry 128 is 0xA001.
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ Polynomial : value >> 1;
    table[i] = value;
  }
  return table;
}

constexpr auto Crc16Table = ReflectedTable<0xA001u>();

}  // namespace

std::string_view ResultName(Result result) {
  switch (result) {
    case Result::Ok:
      return "ok";
    case Result::BadCrc:
      return "bad_crc";
    case Result::Damaged:
      return "damaged";
    case Result::CutShort:
      return "cut_short";
    case Result::Unsupported:
      return "unsupported";
    case Result::Encrypted:
      return "encrypted";
    case Result::OverLimit:
      return "over_limit";
  }
  // Reached only by a value outside the enumerators.
  return "damaged";
}

std::size_t MemoryInput::Read(std::uint8_t* buffer, std::size_t count) {
  std::size_t n = std::min(count, bytes_.size() - at_);
  // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
  if (n > 0) std::memcpy(buffer, bytes_.data() + at_, n);
  at_ += n;
  return n;
}

bool StringSink::Write(std::span<const std::uint8_t> bytes) {
  std::size_t room = capacity_ - bytes_.size();
  std::size_t n = std::min(room, bytes.size());
  bytes_.append(reinterpret_cast<const char*>(bytes.data()), n);
  // False already on the write that fills the last byte, though that write was kept whole.
  return bytes_.size() < capacity_;
}

std::uint32_t Crc32Of(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(
      crc32_z(0, bytes.data(), static_cast<z_size_t>(bytes.size())));
}

bool CrcSink::Write(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = value_;
  if (kind_ == Kind::Crc32) {
    // zlib's CRC-32 is the same (preset and inverted inside it) and many
    // times faster than a byte-wise table.
    value = ~static_cast<std::uint32_t>(
        crc32_z(~value & 0xFFFFFFFFu, bytes.data(), static_cast<z_size_t>(bytes.size())));
  } else {
    for (std::uint8_t b : bytes) value = Crc16Table[(value ^ b) & 0xFF] ^ (value >> 8);
  }
  value_ = value;
  return next_.Write(bytes);
}

bool Output::Put(std::span<const std::uint8_t> bytes) {
  if (sinkFull_ || overLimit_) return false;
  std::uint64_t room = storedSize_ - written_;
  if (bytes.size() > room) bytes = bytes.first(static_cast<std::size_t>(room));
  std::uint64_t after = written_ + bytes.size();
  // The division drops its remainder: 100 packed bytes at a ratio of 20000 may make 2,000,099
  // bytes. A packed size of 0 counts as 1.
  const bool ratioExceeded = after > limits_.ratioFloor &&
                             after / std::max<std::uint64_t>(packedSize_, 1) > limits_.maxRatio;
  if (after > limits_.maxOutput || ratioExceeded) {
    overLimit_ = true;
    // The block that crosses a limit is dropped whole, so written_ counts only blocks handed to
    // the sink.
    return false;
  }
  written_ = after;
  if (!bytes.empty() && !sink_.Write(bytes)) sinkFull_ = true;
  return !Done();
}

Outcome Output::Stop() const {
  Outcome outcome;
  outcome.written = written_;
  if (overLimit_) {
    outcome.result = Result::OverLimit;
    outcome.detail = "more than the limit on decoded bytes";
  }
  return outcome;
}

}  // namespace sb::decode
