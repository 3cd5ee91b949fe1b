/*
 * Buffers the packed bytes and hands them out as spans, single bytes or bits. The unread bytes of
 * the one block lie from at_ up to size_, and the bit reader draws on them to fill a 64-bit store.
 * A span points into that block, so it holds only until a later call reads more input.
 */
#include "decode/zip_input.h"

#include <algorithm>
#include <cstring>

namespace sb::decode::zip {

std::span<const std::uint8_t> ByteSource::Available() {
  if (at_ == size_ && !ended_) {
    at_ = 0;
    size_ = in_.Read(buffer_.get(), kBlock);
    // A short read is the end: a source never has more after one.
    if (size_ < kBlock) ended_ = true;
  }
  return {buffer_.get() + at_, size_ - at_};
}

std::span<const std::uint8_t> ByteSource::Peek(std::size_t count) {
  if (size_ - at_ < count && !ended_) {
    // Moving the unread bytes to the front makes room for up to kBlock; a larger count would leave
    // want at 0 with the loop still waiting.
    std::memmove(buffer_.get(), buffer_.get() + at_, size_ - at_);
    size_ -= at_;
    at_ = 0;
    while (size_ < count && !ended_) {
      std::size_t want = kBlock - size_;
      std::size_t got = in_.Read(buffer_.get() + size_, want);
      size_ += got;
      if (got < want) ended_ = true;
    }
  }
  return {buffer_.get() + at_, size_ - at_};
}

bool ByteSource::Byte(std::uint8_t& byte) {
  if (at_ == size_ && Available().empty()) return false;
  byte = buffer_[at_++];
  return true;
}

bool ByteSource::Bytes(std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    std::span<const std::uint8_t> held = Available();
    if (held.empty()) return false;
    std::size_t n = std::min(count, held.size());
    std::memcpy(bytes, held.data(), n);
    Consume(n);
    bytes += n;
    count -= n;
  }
  return true;
}

// Ends with 57 to 64 bits in hand unless the input runs out. With 13 held, 51 are free, so 6 whole
// bytes go in and 61 are held.
void BitReader::Refill() {
  while (count_ <= 56) {
    std::span<const std::uint8_t> held = source_.Available();
    if (held.empty()) return;
    std::size_t take = std::min<std::size_t>((64 - count_) / 8, held.size());
    for (std::size_t i = 0; i < take; ++i) {
      bits_ |= std::uint64_t{held[i]} << count_;
      count_ += 8;
    }
    source_.Consume(take);
  }
}

}  // namespace sb::decode::zip
