// The carry-less range decoder (Subbotin's) that PPMd variant I and RAR 3's
// PPMd blocks draw their decisions from: low, range and code of 32 bits, a
// byte in whenever the top bytes of low and low + range agree, and the
// range cut down to the next multiple of 2^15 where it falls under that.
// 7z's PPMd coder has a decoder of its own (ppmd_h.cpp).
#pragma once

#include <cstdint>

#include "decode/ppmd_h.h"

namespace sb::decode::ppmd {

// The decoder's registers, apart from it: RAR keeps them from one member
// of a solid archive to the next.
struct CarrylessRegisters {
  std::uint32_t low = 0;
  std::uint32_t code = 0;
  std::uint32_t range = 0;
};

// Source gives the packed bytes: std::uint8_t Next() (0 past their end)
// and bool PastEnd() const (a byte past the end was asked for).
template <typename Source>
class CarrylessRange final : public RangeSource {
 public:
  CarrylessRange(CarrylessRegisters& registers, Source& source) : r_(registers), source_(source) {}

  // The first four bytes; a code of all ones cannot be.
  bool Init() {
    r_.low = 0;
    r_.code = 0;
    r_.range = 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) r_.code = r_.code << 8 | source_.Next();
    return r_.code != 0xFFFFFFFFu;
  }
  std::uint32_t Threshold(std::uint32_t total) override {
    Check();
    r_.range /= total;
    if (r_.range == 0) {
      failed_ = true;
      return 0xFFFFFFFFu;
    }
    return (r_.code - r_.low) / r_.range;
  }
  void Decode(std::uint32_t start, std::uint32_t size) override {
    r_.low += start * r_.range;
    r_.range *= size;
    Normalize();
  }
  bool DecodeBinary(std::uint32_t size0) override {
    Check();
    r_.range >>= 14;
    if (r_.range == 0) {
      failed_ = true;
      return false;
    }
    const bool first = (r_.code - r_.low) / r_.range < size0;
    if (first) {
      r_.range *= size0;
    } else {
      r_.low += size0 * r_.range;
      r_.range *= kBinaryTotal - size0;
    }
    Normalize();
    return first;
  }
  // A decision taken on bytes past the end of the packed bytes, or on a
  // range that cannot be.
  bool Starved() const { return starved_; }
  bool Failed() const { return failed_; }

 private:
  static constexpr std::uint32_t Top = 1u << 24;
  static constexpr std::uint32_t Bottom = 1u << 15;
  // Four bytes in bring any range of at least 1 over 2^24, where low and
  // low + range differ in the top byte; a few more than a right stream
  // ever needs, and a range of 0 is damage.
  static constexpr int MostBytesIn = 8;

  void Check() {
    if (source_.PastEnd()) starved_ = true;
  }
  void Normalize() {
    for (int in = 0;; ++in) {
      if ((r_.low ^ (r_.low + r_.range)) >= Top) {
        if (r_.range >= Bottom) return;
        r_.range = (0 - r_.low) & (Bottom - 1);
      }
      if (in == MostBytesIn || r_.range == 0) {
        failed_ = true;
        r_.range = 1;
        return;
      }
      r_.code = r_.code << 8 | source_.Next();
      r_.range <<= 8;
      r_.low <<= 8;
    }
  }

  CarrylessRegisters& r_;
  Source& source_;
  bool starved_ = false;
  bool failed_ = false;
};

}  // namespace sb::decode::ppmd
