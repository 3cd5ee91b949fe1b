// The string table of the LZW methods (ARC's crunching and squashing, ZOO's
// method 1, CRUNCH): each code is a shorter code's string and one byte more,
// or a single byte. The methods differ in which code a new string takes;
// what a code stands for they all read back the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sb::decode {

class LzwStrings {
 public:
  static constexpr std::uint16_t NoParent = 0xFFFF;

  explicit LzwStrings(std::size_t size)
      : parent_(size, NoParent), byte_(size, 0), first_(size, 0), used_(size, false) {}

  std::size_t Size() const { return parent_.size(); }
  bool Defined(unsigned code) const { return code < used_.size() && used_[code]; }
  std::uint8_t First(unsigned code) const { return first_[code]; }

  // A single byte's code.
  void SetByte(unsigned code, std::uint8_t byte);
  // The string of parent, a defined code, with byte after it.
  void Set(unsigned code, unsigned parent, std::uint8_t byte);
  void Forget(unsigned code) { used_[code] = false; }
  void ForgetAll();

  // Puts the string of a defined code into text (which it replaces): false
  // when its walk back meets an undefined code or runs longer than the table
  // (a loop that only damaged data can make).
  bool Spell(unsigned code, std::vector<std::uint8_t>& text) const;

 private:
  std::vector<std::uint16_t> parent_;
  std::vector<std::uint8_t> byte_;
  std::vector<std::uint8_t> first_;
  std::vector<bool> used_;
};

}  // namespace sb::decode

#include <string_view>

#include "decode/decoder.h"
#include "decode/rle90.h"
#include "decode/zip_input.h"

namespace sb::decode {

class BitReader;

// The fixed 12-bit LZW of ARC's methods 5 to 7, codes high bit first, each
// new string at the code that a hash of its predecessor and byte gives (the
// middle of a square; method 7's a product), or past the chain of
// collisions there. CRUNCH 1.x keeps code 0 from the start, for the end of
// its codes. Defined in arc_methods.cpp.
struct HashedLzwShape {
  bool fastHash;
  bool endCode;
  std::string_view name;
};

Outcome DecodeHashedLzw(BitReader& bits, RunStage& stage, const HashedLzwShape& shape);

// The LZW of Unix compress as ARC (methods 8 and 9) and ZOO (method 1) took
// it: codes low bit first, 9 bits wide and one wider each time the next new
// code needs it, up to maxBits; 256 clears the table, and new strings take
// the codes from 257 (ZOO: from 258, 257 ending the codes).
struct GrowingLzwShape {
  unsigned maxBits;
  bool endCode;
  // compress reads its codes in groups of eight and drops the rest of a
  // group after a clear; ZOO's packer never did.
  bool clearEndsGroup;
  std::string_view name;
};

Outcome DecodeGrowingLzw(zip::BitReader& bits, RunStage& stage, const GrowingLzwShape& shape);

}  // namespace sb::decode
