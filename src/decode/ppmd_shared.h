// What PPMd variants H and I share: the units of 12 bytes their memory is
// cut into and the indexes of their free lists, the states' frequency
// bound, the secondary escape estimates' counters and the binary
// contexts' starting escapes, and the one block of memory that a model
// lives in, every access to it checked. Only for ppmd_h.cpp and ppmd_i.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace sb::decode::ppmd::shared {

inline constexpr std::uint32_t kUnitSize = 12;
inline constexpr std::uint32_t kStateSize = 6;  // symbol, frequency, successor
inline constexpr unsigned kIndexes = 38;
inline constexpr unsigned kLargestUnits = 128;
inline constexpr unsigned kMaxFreq = 124;
inline constexpr unsigned kIntBits = 7;
inline constexpr unsigned kPeriodBits = 7;
inline constexpr unsigned kSymbols = 256;

inline constexpr std::array<std::uint8_t, 16> kExpEscape = {25, 14, 9, 7, 5, 5, 4, 4,
                                                            4,  3,  3, 3, 2, 2, 2, 2};
inline constexpr std::array<std::uint16_t, 8> kInitBinEscape = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                                                0x64A1, 0x5ABC, 0x6632, 0x6051};

// The free lists' sizes in units (one to four units apart), both ways, and
// the binary contexts' column by the number of states of the suffix.
struct UnitTables {
  std::array<std::uint8_t, kIndexes> indexToUnits{};
  std::array<std::uint8_t, kLargestUnits> unitsToIndex{};
  std::array<std::uint8_t, kSymbols> statesToBinColumn{};
};

constexpr UnitTables MakeUnitTables() {
  UnitTables t;
  unsigned units = 0;
  for (unsigned i = 0; i < kIndexes; ++i) {
    unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
    for (; step > 0; --step) t.unitsToIndex[units++] = static_cast<std::uint8_t>(i);
    t.indexToUnits[i] = static_cast<std::uint8_t>(units);
  }
  t.statesToBinColumn[0] = 0;
  t.statesToBinColumn[1] = 2;
  for (unsigned i = 2; i < 11; ++i) t.statesToBinColumn[i] = 4;
  for (unsigned i = 11; i < kSymbols; ++i) t.statesToBinColumn[i] = 6;
  return t;
}

inline constexpr UnitTables kUnitTables = MakeUnitTables();

// A secondary escape estimate: a sum scaled by shift, and the count of
// uses until the scale grows.
struct See {
  std::uint16_t summ = 0;
  std::uint8_t shift = 0;
  std::uint8_t count = 0;
};

inline void UpdateSee(See* s) {
  if (s->shift < kPeriodBits && --s->count == 0) {
    s->summ = static_cast<std::uint16_t>(s->summ << 1);
    s->count = static_cast<std::uint8_t>(3 << s->shift++);
  }
}

// A binary context's probability after its symbol (Hit) or an escape.
inline unsigned BinaryMean(unsigned prob) {
  return (prob + (1u << (kPeriodBits - 2))) >> kPeriodBits;
}
inline std::uint16_t BinaryHit(unsigned prob) {
  return static_cast<std::uint16_t>(prob + (1u << kIntBits) - BinaryMean(prob));
}
inline std::uint16_t BinaryMiss(unsigned prob) {
  return static_cast<std::uint16_t>(prob - BinaryMean(prob));
}

// The model's memory: the offsets of a hostile stream's contexts and states
// are checked on every access, and one that falls outside marks the model
// broken (the decoder then ends damaged) instead of reaching past the block.
struct Block {
  std::uint8_t* base = nullptr;
  std::uint32_t blockSize = 0;  // alignOffset + memorySize
  bool broken = false;

  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { std::free(base); }

  bool Fits(std::uint32_t at, std::uint32_t width) {
    if (std::uint64_t{at} + width <= blockSize) return true;
    broken = true;
    return false;
  }
  std::uint8_t U8(std::uint32_t at) { return Fits(at, 1) ? base[at] : 0; }
  std::uint16_t U16(std::uint32_t at) {
    if (!Fits(at, 2)) return 0;
    return static_cast<std::uint16_t>(base[at] | (base[at + 1] << 8));
  }
  std::uint32_t U32(std::uint32_t at) {
    if (!Fits(at, 4)) return 0;
    return base[at] | (base[at + 1] << 8) | (base[at + 2] << 16) |
           (std::uint32_t{base[at + 3]} << 24);
  }
  void Set8(std::uint32_t at, unsigned value) {
    if (Fits(at, 1)) base[at] = static_cast<std::uint8_t>(value);
  }
  void Set16(std::uint32_t at, unsigned value) {
    if (!Fits(at, 2)) return;
    base[at] = static_cast<std::uint8_t>(value);
    base[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  void Set32(std::uint32_t at, std::uint32_t value) {
    if (!Fits(at, 4)) return;
    for (int i = 0; i < 4; ++i) base[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  void Move(std::uint32_t to, std::uint32_t from, std::uint32_t bytes) {
    if (Fits(to, bytes) && Fits(from, bytes)) std::memmove(base + to, base + from, bytes);
  }
};

}  // namespace sb::decode::ppmd::shared
