// Reading a member's packed bytes for the ZIP methods and the single-stream
// kinds: a buffered byte source (the libraries take their input in spans)
// and a bit reader that takes the bits of each byte low bit first, as every
// ZIP method and deflate pack them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "decode/decoder.h"

// The ZIP decoders' own helpers, apart from the other families' alike.
namespace sb::decode::zip {

// The packed bytes in blocks: what a library has not taken stays here for
// whoever reads next (a gzip trailer after its deflate stream).
class ByteSource {
 public:
  static constexpr std::size_t kBlock = 64 * 1024;

  explicit ByteSource(PackedInput& in)
      : in_(in), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kBlock)) {}

  // The bytes read and not yet consumed; reads a block when none are left.
  // Empty only at the end of the packed bytes.
  std::span<const std::uint8_t> Available();
  // At least count bytes (count at most kBlock) unless the packed bytes end
  // first; consumes none.
  std::span<const std::uint8_t> Peek(std::size_t count);
  void Consume(std::size_t count) { at_ += count; }
  bool Byte(std::uint8_t& byte);
  // Fills bytes whole; false when the packed bytes end first.
  bool Bytes(std::uint8_t* bytes, std::size_t count);
  bool Ended() const { return ended_ && at_ == size_; }

 private:
  PackedInput& in_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  bool ended_ = false;
};

// Bits low bit first. Past the end of the packed bytes it reads zeros and
// remembers that it did: a decoder asks Exhausted() where a symbol ends and
// stops with CutShort, so no loop runs on in the padding.
class BitReader {
 public:
  explicit BitReader(PackedInput& in) : source_(in) {}

  // At least count (at most 57) bits in hand, zeros past the end.
  void Need(unsigned count) {
    if (count_ < count) Refill();
  }
  std::uint32_t Peek(unsigned count) const {
    return static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << count) - 1));
  }
  void Drop(unsigned count) {
    if (count > count_) {
      exhausted_ = true;
      bits_ = 0;
      count_ = 0;
      return;
    }
    bits_ >>= count;
    count_ -= count;
  }
  std::uint32_t Bits(unsigned count) {
    Need(count);
    std::uint32_t value = Peek(count);
    Drop(count);
    return value;
  }
  // Drops the bits left of the byte being read.
  void AlignToByte() { Drop(count_ % 8); }
  // The bits in hand that are packed bytes, not padding.
  unsigned Held() const { return count_; }
  bool InputEnded() { return count_ == 0 && source_.Ended(); }
  bool Exhausted() const { return exhausted_; }
  void MarkExhausted() { exhausted_ = true; }

 private:
  void Refill();

  ByteSource source_;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
  bool exhausted_ = false;
};

// How a decoder that met a fault ends: the reason, what it met, and how far
// it got.
inline Outcome Failed(Result result, std::string detail, const Output& out) {
  Outcome outcome;
  outcome.result = result;
  outcome.detail = std::move(detail);
  outcome.written = out.Written();
  return outcome;
}

// A decoder whose input ended in the middle of its data.
inline Outcome CutShortAt(const Output& out) {
  return Failed(Result::CutShort, "the packed data ends early", out);
}

}  // namespace sb::decode::zip
