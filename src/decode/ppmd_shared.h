// What PPMd variants H and I share: the units of 12 bytes their memory is
// cut into and the indexes of their free lists, the states' frequency
// bound, the secondary escape estimates' counters and the binary
// contexts' starting escapes. Only for ppmd_h.cpp and ppmd_i.cpp.
#pragma once

#include <array>
#include <cstdint>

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

}  // namespace sb::decode::ppmd::shared
