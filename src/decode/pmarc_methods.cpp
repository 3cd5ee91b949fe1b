#include "decode/pmarc_methods.h"

#include <array>
#include <cstring>
#include <string>

#include "decode/dos_member.h"
#include "decode/lha_methods.h"

namespace sb::decode {

namespace {

// The byte values, the one made last at the head; a byte is coded as how
// many steps back from the head it stands.
class RecentBytes {
 public:
  RecentBytes() {
    // A chain of the values in runs: the printable ones first, then the
    // control codes, then the upper half in three runs.
    for (unsigned i = 0; i < 256; ++i) {
      older_[i] = static_cast<std::uint8_t>(i + 1);
      newer_[i] = static_cast<std::uint8_t>(i - 1);
    }
    constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 5> joins = {
        {{0x7F, 0x00}, {0x1F, 0xA0}, {0xDF, 0x80}, {0x9F, 0xE0}, {0xFF, 0x20}}};
    for (const auto& [last, next] : joins) {
      older_[last] = next;
      newer_[next] = last;
    }
    head_ = 0x20;
  }

  std::uint8_t Back(unsigned steps) const {
    std::uint8_t value = head_;
    // The list is a ring: past halfway it is shorter the other way round.
    if (steps < 128) {
      for (unsigned i = 0; i < steps; ++i) value = older_[value];
    } else {
      for (unsigned i = steps; i < 256; ++i) value = newer_[value];
    }
    return value;
  }

  void Made(std::uint8_t value) {
    if (value == head_) return;
    older_[newer_[value]] = older_[value];
    newer_[older_[value]] = newer_[value];
    older_[value] = head_;
    newer_[value] = newer_[head_];
    older_[newer_[head_]] = value;
    newer_[head_] = value;
    head_ = value;
  }

  // The last count bytes a window made, oldest first.
  void MadeFrom(Window& window, std::size_t count) {
    const std::size_t size = window.Size();
    std::size_t at = (window.Position() + size - count % size) % size;
    for (std::size_t i = 0; i < count; ++i) {
      Made(window.Ring()[at]);
      at = at + 1 == size ? 0 : at + 1;
    }
  }

 private:
  std::array<std::uint8_t, 256> older_{};
  std::array<std::uint8_t, 256> newer_{};
  std::uint8_t head_ = 0;
};

// A value coded as a base and as many bits as the code says.
struct Range {
  unsigned base;
  unsigned bits;
};

unsigned TakeRange(BitReader& bits, const Range& range) {
  return range.base + bits.Take(range.bits);
}

// --- -pm2- -----------------------------------------------------------------

constexpr std::string_view Pm2Name = "-pm2-";
constexpr std::size_t Pm2Window = 8192;
constexpr unsigned Pm2LiteralCodes = 8;
constexpr unsigned Pm2ShortCopies = 15;  // copies of 2 to 16 bytes need no more bits
constexpr unsigned Pm2FarCopies = 20;    // from here a copy starts where the ring does
constexpr unsigned Pm2MaxCodes = 31;
constexpr unsigned Pm2OffsetTableThreshold = 10;
constexpr unsigned Pm2NearOffsetBits = 6;

constexpr std::array<Range, Pm2LiteralCodes> Pm2LiteralRanges = {
    {{0, 3}, {8, 3}, {16, 4}, {32, 5}, {64, 5}, {96, 5}, {128, 6}, {192, 6}}};
constexpr std::array<Range, 6> Pm2CopyRanges = {
    {{17, 3}, {25, 3}, {33, 5}, {65, 6}, {129, 7}, {256, 0}}};

// The tables are sent at the start and again after 1, 2, 4 and 8 KB, then
// every 4 KB: how many offset lengths each sending has, and whether a
// flag bit says the code table comes again.
struct Pm2Stage {
  unsigned offsetLengths;
  bool codeTable;  // the code table comes (with no flag) at the start only
  bool flagged;
  bool offsetsFlagged;  // the offsets come only with a new code table
  long nextAfter;
};
constexpr std::array<Pm2Stage, 5> Pm2Stages = {{
    {5, true, false, false, 1024},
    {6, false, false, false, 1024},
    {7, false, false, false, 2048},
    {8, false, true, false, 4096},
    {8, false, true, true, 4096},
}};

class Pm2Decoder {
 public:
  Pm2Decoder(PackedInput& in, Output& out) : bits_(in), window_(out, Pm2Window) {
    window_.Preset(' ', 0);
    offsetTable_.Single(0);
  }
  Outcome Run();

 private:
  Result ReadCodeTable();
  Result ReadOffsetTable(unsigned count);
  Result NextTables();
  Outcome Fail(Result result, std::string_view why) const {
    if (bits_.Overrun()) return window_.Fail(Result::CutShort, DosDetail(Pm2Name, EndsEarly));
    return window_.Fail(result, DosDetail(Pm2Name, why));
  }

  BitReader bits_;
  Window window_;
  RecentBytes recent_;
  HuffmanTable codeTable_;
  HuffmanTable offsetTable_;
  bool offsetsSent_ = false;
  std::size_t stage_ = 0;
  std::string_view why_;
};

Result Pm2Decoder::ReadCodeTable() {
  const unsigned count = bits_.Take(5);
  const unsigned shortest = bits_.Take(3);
  offsetsSent_ = count >= Pm2OffsetTableThreshold && !(count == 29 && shortest == 0);
  if (shortest == 0) {
    // One code, which takes no bits.
    if (count == 0) {
      why_ = "a code table of no codes";
      return Result::Damaged;
    }
    codeTable_.Single(count - 1);
    return Result::Ok;
  }
  const unsigned lengthBits = bits_.Take(3);
  std::array<std::uint8_t, Pm2MaxCodes> lengths{};
  for (unsigned i = 0; i < count; ++i) {
    const unsigned value = bits_.Take(lengthBits);
    const unsigned length = value == 0 ? 0 : shortest + value - 1;
    if (length > HuffmanTable::MaxLength) {
      why_ = "a code longer than 16 bits";
      return Result::Damaged;
    }
    lengths[i] = static_cast<std::uint8_t>(length);
  }
  if (!codeTable_.Build(lengths.data(), count)) {
    why_ = "a code table that is no prefix code";
    return Result::Damaged;
  }
  return Result::Ok;
}

Result Pm2Decoder::ReadOffsetTable(unsigned count) {
  if (!offsetsSent_) return Result::Ok;
  std::array<std::uint8_t, 8> lengths{};
  unsigned used = 0;
  unsigned only = 0;
  for (unsigned i = 0; i < count; ++i) {
    lengths[i] = static_cast<std::uint8_t>(bits_.Take(3));
    if (lengths[i] != 0) {
      ++used;
      only = i;
    }
  }
  if (used == 1) {
    offsetTable_.Single(only);
  } else if (!offsetTable_.Build(lengths.data(), count)) {
    why_ = "an offset table that is no prefix code";
    return Result::Damaged;
  }
  return Result::Ok;
}

Result Pm2Decoder::NextTables() {
  const Pm2Stage& stage = Pm2Stages[stage_];
  if (stage_ + 1 < Pm2Stages.size()) ++stage_;
  bool codes = stage.codeTable;
  if (stage.flagged) codes = bits_.Take(1) == 1;
  Result result = Result::Ok;
  if (codes) result = ReadCodeTable();
  if (result == Result::Ok && (codes || !stage.offsetsFlagged)) {
    result = ReadOffsetTable(stage.offsetLengths);
  }
  return result;
}

Outcome Pm2Decoder::Run() {
  bits_.Skip(1);  // the packer's first bit means nothing
  long untilTables = 0;
  while (window_.Wanted()) {
    if (untilTables <= 0) {
      untilTables += Pm2Stages[stage_].nextAfter;
      const Result result = NextTables();
      if (result != Result::Ok) return Fail(result, why_);
    }
    const unsigned code = codeTable_.Decode(bits_);
    if (code == HuffmanTable::Invalid) return Fail(Result::Damaged, "a code the table lacks");
    if (code < Pm2LiteralCodes) {
      const std::uint8_t byte = recent_.Back(TakeRange(bits_, Pm2LiteralRanges[code]));
      if (bits_.Overrun()) return Fail(Result::CutShort, EndsEarly);
      recent_.Made(byte);
      --untilTables;
      if (!window_.Literal(byte)) break;
      continue;
    }
    const unsigned copy = code - Pm2LiteralCodes;
    unsigned length = copy + 2;
    if (copy >= Pm2ShortCopies) {
      if (copy - Pm2ShortCopies >= Pm2CopyRanges.size()) {
        return Fail(Result::Damaged, "a copy code past the method's");
      }
      length = TakeRange(bits_, Pm2CopyRanges[copy - Pm2ShortCopies]);
    }
    unsigned offset = 0;
    if (copy == 0) {
      offset = bits_.Take(Pm2NearOffsetBits);
    } else if (copy < Pm2FarCopies) {
      const unsigned width = offsetTable_.Decode(bits_);
      if (width == HuffmanTable::Invalid) return Fail(Result::Damaged, "a code the table lacks");
      if (width == 0) {
        offset = bits_.Take(Pm2NearOffsetBits);
      } else {
        const unsigned extra = width + Pm2NearOffsetBits - 1;
        offset = (1u << extra) + bits_.Take(extra);
      }
    }
    if (bits_.Overrun()) return Fail(Result::CutShort, EndsEarly);
    if (offset >= Pm2Window)
      return Fail(Result::Damaged, "a copy from farther back than the window");
    if (!window_.Copy(offset + 1, length)) break;
    recent_.MadeFrom(window_, length);
    untilTables -= static_cast<long>(length);
  }
  return window_.Finish();
}

// --- -pm1- -----------------------------------------------------------------

constexpr std::string_view Pm1Name = "-pm1-";
constexpr std::size_t Pm1Window = 16384;
constexpr unsigned Pm1LongestRun = 216;  // a run of literals this long may have no copy after it

// Where a copy may reach: the first two ranges copy two bytes, the others
// read a length. Early in the output the far ranges are narrower, so that
// their codes reach no further back than there is output.
constexpr std::array<Range, 6> Pm1CopyRanges = {
    {{0, 6}, {64, 8}, {0, 6}, {64, 9}, {576, 11}, {2624, 13}}};
struct Narrowing {
  std::size_t range;
  unsigned before;  // while fewer bytes than this are made
  unsigned bits;
};
constexpr std::array<Narrowing, 9> Pm1Narrowings = {{
    {3, 320, 8},
    {4, 832, 8},
    {4, 1088, 9},
    {4, 1600, 10},
    {5, 2880, 8},
    {5, 3136, 9},
    {5, 3648, 10},
    {5, 4672, 11},
    {5, 6720, 12},
}};

constexpr std::array<Range, 6> Pm1LiteralRanges = {
    {{0, 4}, {16, 4}, {32, 5}, {64, 6}, {128, 6}, {192, 6}}};

// The code of a literal's range is one of these small trees, picked at the
// start: each byte is a node, its high nibble the 0 branch and its low one
// the 1 branch; a nibble of 10 or more is the leaf of range nibble - 10, a
// smaller one the step forward to the child node.
constexpr unsigned Pm1TreeNodes = 5;
constexpr unsigned Pm1LeafBase = 10;
using Pm1Tree = std::array<std::uint8_t, Pm1TreeNodes>;
constexpr std::array<Pm1Tree, 32> Pm1Trees = {{
    {0x12, 0x2d, 0xef, 0x1c, 0xab},
    {0x12, 0x23, 0xde, 0xab, 0xcf},
    {0x12, 0x2c, 0xd2, 0xab, 0xef},
    {0x12, 0xa2, 0xd2, 0xbc, 0xef},
    {0x12, 0xa2, 0xc2, 0xbd, 0xef},
    {0x12, 0xa2, 0xcd, 0xb1, 0xef},
    {0x12, 0xab, 0x12, 0xcd, 0xef},
    {0x12, 0xab, 0x1d, 0xc1, 0xef},
    {0x12, 0xab, 0xc1, 0xd1, 0xef},
    {0xa1, 0x12, 0x2c, 0xde, 0xbf},
    {0xa1, 0x1d, 0x1c, 0xb1, 0xef},
    {0xa1, 0x12, 0x2d, 0xef, 0xbc},
    {0xa1, 0x12, 0xb2, 0xde, 0xcf},
    {0xa1, 0x12, 0xbc, 0xd1, 0xef},
    {0xa1, 0x1c, 0xb1, 0xd1, 0xef},
    {0xa1, 0xb1, 0x12, 0xcd, 0xef},
    {0xa1, 0xb1, 0xc1, 0xd1, 0xef},
    {0x12, 0x1c, 0xde, 0xab},
    {0x12, 0xa2, 0xcd, 0xbe},
    {0x12, 0xab, 0xc1, 0xde},
    {0xa1, 0x1d, 0x1c, 0xbe},
    {0xa1, 0x12, 0xbc, 0xde},
    {0xa1, 0x1c, 0xb1, 0xde},
    {0xa1, 0xb1, 0xc1, 0xde},
    {0x1d, 0x1c, 0xab},
    {0x1c, 0xa1, 0xbd},
    {0x12, 0xab, 0xcd},
    {0xa1, 0x1c, 0xbd},
    {0xa1, 0xb1, 0xcd},
    {0xa1, 0xbc},
    {0xab},
    {0x00},  // the last: every literal is of range 0
}};

// The length of a copy that is not of two bytes: 3 to 244, in codes that
// grow with it.
unsigned TakeCopyLength(BitReader& bits) {
  unsigned value = bits.Take(2);
  if (value < 3) return 3 + value;
  value = bits.Take(3);
  if (value < 5) return 6 + value;
  if (value == 5) return 11 + bits.Take(2);
  if (value == 6) return 15 + bits.Take(3);
  value = bits.Take(6);
  if (value < 62) return 23 + value;
  if (value == 62) return 85 + bits.Take(5);
  return 117 + bits.Take(7);
}

// How many literals come before the next copy: 1 to 216.
unsigned TakeRunLength(BitReader& bits) {
  unsigned value = bits.Take(2);
  if (value < 3) return 1 + value;
  value = bits.Take(3);
  if (value < 7) return 4 + value;
  value = bits.Take(4);
  if (value < 14) return 11 + value;
  if (value == 14) return 25 + bits.Take(6);
  return 89 + bits.Take(7);
}

class Pm1Decoder {
 public:
  Pm1Decoder(PackedInput& in, Output& out) : bits_(in), window_(out, Pm1Window) {}
  Outcome Run();

 private:
  // False where the decoding ends; outcome_ then says why.
  bool Copy();
  bool Literals();
  unsigned RangeIndex(unsigned x) const;
  bool BitAfter(unsigned made, bool before) {
    return window_.Made() >= made ? bits_.Take(1) == 1 : before;
  }
  bool Stop(Result result, std::string_view why) {
    outcome_ = bits_.Overrun() ? window_.Fail(Result::CutShort, DosDetail(Pm1Name, EndsEarly))
                               : window_.Fail(result, DosDetail(Pm1Name, why));
    return false;
  }

  BitReader bits_;
  Window window_;
  RecentBytes recent_;
  const Pm1Tree* tree_ = nullptr;
  Outcome outcome_;
  bool stopped_ = false;  // the output wants no more
};

bool Pm1Decoder::Copy() {
  // The range: at first only 0 and 2 are there; 1 and 3 come after 64
  // bytes, 4 after 576 and 5 after 2624.
  std::size_t range = 0;
  if (bits_.Take(1) == 0) {
    range = BitAfter(576, false) ? 4 : (BitAfter(64, false) ? 1 : 0);
  } else if (!BitAfter(64, true)) {
    range = 3;
  } else {
    range = BitAfter(2624, true) ? 2 : 5;
  }
  const unsigned length = range >= 2 ? TakeCopyLength(bits_) : 2;
  Range from = Pm1CopyRanges[range];
  for (const Narrowing& narrowing : Pm1Narrowings) {
    if (narrowing.range == range && window_.Made() < narrowing.before) {
      from.bits = narrowing.bits;
      break;
    }
  }
  const std::size_t distance = TakeRange(bits_, from);
  if (bits_.Overrun()) return Stop(Result::CutShort, EndsEarly);
  if (distance >= window_.Made())
    return Stop(Result::Damaged, "a copy from before the start of the output");
  if (!window_.Copy(distance + 1, length)) {
    stopped_ = true;
    return false;
  }
  recent_.MadeFrom(window_, length);
  return true;
}

bool Pm1Decoder::Literals() {
  const unsigned run = TakeRunLength(bits_);
  for (unsigned i = 0; i < run; ++i) {
    const Pm1Tree& tree = *tree_;
    unsigned index = 0;
    if (tree[0] != 0) {
      std::size_t node = 0;
      for (;;) {
        const unsigned nibble = bits_.Take(1) == 0 ? tree[node] >> 4 : tree[node] & 0x0F;
        if (nibble >= Pm1LeafBase) {
          index = nibble - Pm1LeafBase;
          break;
        }
        node += nibble;
        if (nibble == 0 || node >= Pm1TreeNodes) {
          return Stop(Result::Damaged, "a literal code the table lacks");
        }
      }
    }
    if (index >= Pm1LiteralRanges.size())
      return Stop(Result::Damaged, "a literal code the table lacks");
    const std::uint8_t byte = recent_.Back(TakeRange(bits_, Pm1LiteralRanges[index]));
    if (bits_.Overrun()) return Stop(Result::CutShort, EndsEarly);
    recent_.Made(byte);
    if (!window_.Literal(byte) || !window_.Wanted()) {
      stopped_ = true;
      return false;
    }
  }
  return run == Pm1LongestRun || Copy();
}

Outcome Pm1Decoder::Run() {
  tree_ = &Pm1Trees[bits_.Take(5)];
  while (window_.Wanted()) {
    const bool more = bits_.Take(1) == 0 ? Copy() : Literals();
    if (!more && !stopped_) return outcome_;
    if (!more) break;
  }
  return window_.Finish();
}

}  // namespace

Outcome DecodePm1(PackedInput& in, Output& out) {
  Pm1Decoder decoder(in, out);
  return decoder.Run();
}

Outcome DecodePm2(PackedInput& in, Output& out) {
  Pm2Decoder decoder(in, out);
  return decoder.Run();
}

}  // namespace sb::decode
