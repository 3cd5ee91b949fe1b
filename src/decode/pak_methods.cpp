#include "decode/pak_methods.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace sb::decode {

namespace {

constexpr unsigned EndCode = 256;

// --- Crushed ----------------------------------------------------------------

constexpr unsigned CrushCodes = 8192;
constexpr unsigned CrushFirstString = 257;
constexpr unsigned CrushMaxWidth = 13;
// The packer counts the strings among the last 500 codes: under 375 of them,
// each code has a bit before it that tells a byte (eight bits) from a string.
constexpr unsigned RecentCodes = 500;
constexpr unsigned ManyStrings = 375;
// A string just used, and its prefixes, count as much used; a new one less.
constexpr std::uint8_t UsedLately = 4;
constexpr std::uint8_t UsedNew = 2;
constexpr std::int16_t NoParent = -1;

class CrushTable {
 public:
  CrushTable() {
    for (unsigned byte = 0; byte < 256; ++byte) byte_[byte] = static_cast<std::uint8_t>(byte);
    parent_.fill(NoParent);
  }

  unsigned Count() const { return count_; }
  bool Full() const { return count_ == CrushCodes; }

  // The first byte of a code's string; false where its walk back loops.
  bool First(unsigned code, std::uint8_t& first) const {
    for (unsigned step = 0; step <= CrushCodes; ++step) {
      if (parent_[code] < 0) {
        first = byte_[code];
        return true;
      }
      code = static_cast<unsigned>(parent_[code]);
    }
    return false;
  }

  // Marks a code's string and its prefixes as used lately.
  void MarkUsed(unsigned code) {
    for (unsigned step = 0; step <= CrushCodes; ++step) {
      usage_[code] = UsedLately;
      if (parent_[code] < 0) return;
      code = static_cast<unsigned>(parent_[code]);
    }
  }

  // The string of previous and the first byte of code, in the next free
  // code or, in a full table, in place of a little used one: false where a
  // walk loops.
  bool Add(unsigned previous, unsigned code) {
    if (!Full()) {
      std::uint8_t first = 0;
      if (!First(code < count_ ? code : previous, first)) return false;
      parent_[count_] = static_cast<std::int16_t>(previous);
      byte_[count_] = first;
      usage_[count_] = UsedNew;
      ++count_;
      return true;
    }
    // From where the last search stopped, the least used code of those
    // passed, each count lowered on the way; a count that reaches nothing
    // ends the search.
    unsigned least = 0;
    int leastUsage = 1 << 16;
    unsigned at = searchFrom_;
    do {
      if (++at == CrushCodes) at = CrushFirstString;
      if (usage_[at] < leastUsage) {
        least = at;
        leastUsage = usage_[at];
      }
      --usage_[at];
    } while (usage_[at] != 0 && at != searchFrom_);
    searchFrom_ = at;
    parent_[least] = static_cast<std::int16_t>(previous);
    std::uint8_t first = 0;
    if (!First(code, first)) return false;
    byte_[least] = first;
    usage_[least] = UsedNew;
    return true;
  }

  // Puts a code's string into text, last byte first; false where it loops.
  bool SpellBackwards(unsigned code, std::vector<std::uint8_t>& text) const {
    text.clear();
    for (unsigned step = 0; step <= CrushCodes; ++step) {
      text.push_back(byte_[code]);
      if (parent_[code] < 0) return true;
      code = static_cast<unsigned>(parent_[code]);
    }
    return false;
  }

 private:
  std::array<std::int16_t, CrushCodes> parent_{};
  std::array<std::uint8_t, CrushCodes> byte_{};
  std::array<std::uint8_t, CrushCodes> usage_{};
  unsigned count_ = CrushFirstString;
  unsigned searchFrom_ = CrushFirstString;
};

// --- Distilled --------------------------------------------------------------

constexpr unsigned DistillWindow = 8192;
// The tree's entries: two for each inner node, the root's the last pair.
constexpr unsigned DistillMinEntries = 2;
constexpr unsigned DistillMaxEntries = 0x274;
constexpr unsigned DistillMaxEntryBits = 16;
constexpr unsigned DistillMaxDepth = 64;
constexpr unsigned DistillMinMatch = 3;
constexpr unsigned DistillFirstLength = 257;
// Before the window holds this much past a power of two, a distance needs a
// bit less: the longest match, 60, is the margin.
constexpr unsigned DistillMargin = 0x3C;
constexpr unsigned DistillMaxLowBits = 7;

// The fixed code of a distance's high bits, 64 values: the code's length and
// its bits, the first read the lowest.
constexpr std::array<std::uint8_t, 64> DistanceLengths = {
    3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};
constexpr std::array<std::uint8_t, 64> DistanceCodes = {
    0x00, 0x02, 0x04, 0x0C, 0x01, 0x06, 0x0A, 0x0E, 0x11, 0x16, 0x1A, 0x1E, 0x05, 0x09, 0x0D, 0x15,
    0x19, 0x1D, 0x25, 0x29, 0x2D, 0x35, 0x39, 0x3D, 0x03, 0x07, 0x0B, 0x13, 0x17, 0x1B, 0x23, 0x27,
    0x2B, 0x33, 0x37, 0x3B, 0x43, 0x47, 0x4B, 0x53, 0x57, 0x5B, 0x63, 0x67, 0x6B, 0x73, 0x77, 0x7B,
    0x0F, 0x1F, 0x2F, 0x3F, 0x4F, 0x5F, 0x6F, 0x7F, 0x8F, 0x9F, 0xAF, 0xBF, 0xCF, 0xDF, 0xEF, 0xFF,
};

struct DistanceEntry {
  std::uint8_t value = 0;
  std::uint8_t length = 0;
};

// Every eight bits that can follow, and the value whose code they start with.
constexpr std::array<DistanceEntry, 256> DistanceTable() {
  std::array<DistanceEntry, 256> table{};
  for (unsigned value = 0; value < DistanceCodes.size(); ++value) {
    const unsigned length = DistanceLengths[value];
    for (unsigned high = 0; high < (1u << (8 - length)); ++high) {
      table[DistanceCodes[value] | (high << length)] = {static_cast<std::uint8_t>(value),
                                                        static_cast<std::uint8_t>(length)};
    }
  }
  return table;
}
constexpr std::array<DistanceEntry, 256> Distances = DistanceTable();

// The low bits of a distance that the output so far needs.
unsigned DistanceLowBits(std::uint64_t made) {
  unsigned bits = 0;
  while (bits < DistillMaxLowBits && made + DistillMargin >= (std::uint64_t{0x40} << bits)) ++bits;
  return bits;
}

}  // namespace

Outcome DecodeCrushed(zip::BitReader& bits, RunStage& stage, std::string_view name) {
  auto table = std::make_unique<CrushTable>();
  std::array<bool, RecentCodes> recent{};
  unsigned recentAt = 0;
  unsigned recentStrings = 0;
  unsigned width = 1;
  int nextWidthAt = 2;
  bool flagged = true;
  int previous = -1;
  std::vector<std::uint8_t> text;
  text.reserve(CrushCodes);
  while (stage.Wanted()) {
    unsigned code = 0;
    if (flagged) {
      code = bits.Bits(1) != 0 ? bits.Bits(width) + 256 : bits.Bits(8);
    } else {
      // Bytes and strings share the width; the packer stored a byte's bits
      // inverted.
      code = bits.Bits(width);
      if (code < 256) code ^= 0xFF;
    }
    if (bits.Exhausted()) return stage.Finish();
    if (code == EndCode) return stage.Finish(true);
    const unsigned count = table->Count();
    if (code > count || (code == count && (previous < 0 || table->Full()))) {
      return stage.Fail(Result::Damaged, MethodDetail(name, "a code not yet defined"));
    }
    if (code < count) table->MarkUsed(code);

    if (recent[recentAt]) --recentStrings;
    recent[recentAt] = code > EndCode;
    if (recent[recentAt]) ++recentStrings;
    recentAt = (recentAt + 1) % RecentCodes;
    const bool fewStrings = recentStrings < ManyStrings;
    if (fewStrings != flagged) {
      flagged = fewStrings;
      nextWidthAt = (1 << width) - (flagged ? 0 : 256);
    }

    if (previous >= 0 && !table->Add(static_cast<unsigned>(previous), code)) {
      return stage.Fail(Result::Damaged, MethodDetail(name, "a string that leads to itself"));
    }
    previous = static_cast<int>(code);
    if (!table->SpellBackwards(code, text)) {
      return stage.Fail(Result::Damaged, MethodDetail(name, "a string that leads to itself"));
    }
    for (auto byte = text.rbegin(); byte != text.rend(); ++byte) {
      if (!stage.Put(*byte)) return stage.Finish();
    }
    if (width < CrushMaxWidth &&
        static_cast<int>(table->Count() - CrushFirstString) >= nextWidthAt) {
      ++width;
      nextWidthAt = (1 << width) - (flagged ? 0 : 256);
    }
  }
  return stage.Finish();
}

Outcome DecodeDistilled(zip::BitReader& bits, RunStage& stage, std::string_view name) {
  const unsigned entries = bits.Bits(16);
  const unsigned entryBits = bits.Bits(8);
  if (bits.Exhausted()) return stage.Finish();
  if (entries < DistillMinEntries || entries > DistillMaxEntries || entryBits == 0 ||
      entryBits > DistillMaxEntryBits) {
    return stage.Fail(Result::Damaged, MethodDetail(name, "a tree of a size no packer writes"));
  }
  std::array<std::uint16_t, DistillMaxEntries> tree{};
  for (unsigned i = 0; i < entries; ++i) tree[i] = static_cast<std::uint16_t>(bits.Bits(entryBits));
  if (bits.Exhausted()) return stage.Finish();

  // An entry below the count leads to the pair it names; any other is a
  // leaf, the value its excess.
  auto symbol = [&](unsigned& value) -> bool {
    unsigned node = entries - 2;
    for (unsigned depth = 0; depth < DistillMaxDepth; ++depth) {
      if (node + 1 >= entries) return false;
      const unsigned next = tree[node + bits.Bits(1)];
      if (next >= entries) {
        value = next - entries;
        return true;
      }
      node = next;
    }
    return false;
  };

  auto window = std::make_unique<std::array<std::uint8_t, DistillWindow>>();
  // The packer's window starts as spaces: a match may reach before the
  // first byte.
  window->fill(' ');
  std::uint64_t made = 0;
  while (stage.Wanted()) {
    unsigned value = 0;
    // A walk deeper than any tree of these symbols is a loop, whatever bits
    // are left.
    if (!symbol(value)) {
      return stage.Fail(Result::Damaged, MethodDetail(name, "a tree that leads nowhere"));
    }
    if (bits.Exhausted()) return stage.Finish();
    if (value < 256) {
      (*window)[made % DistillWindow] = static_cast<std::uint8_t>(value);
      ++made;
      if (!stage.Put(static_cast<std::uint8_t>(value))) return stage.Finish();
      continue;
    }
    if (value == EndCode) return stage.Finish(true);
    const unsigned length = value - DistillFirstLength + DistillMinMatch;
    bits.Need(8);
    const DistanceEntry high = Distances[bits.Peek(8)];
    bits.Drop(high.length);
    const unsigned lowBits = DistanceLowBits(made);
    const unsigned distance =
        (static_cast<unsigned>(high.value) << lowBits) + bits.Bits(lowBits) + 1;
    if (bits.Exhausted()) return stage.Finish();
    for (unsigned i = 0; i < length; ++i) {
      const std::uint8_t byte = (*window)[(made + DistillWindow - distance) % DistillWindow];
      (*window)[made % DistillWindow] = byte;
      ++made;
      if (!stage.Put(byte)) return stage.Finish();
    }
  }
  return stage.Finish();
}

}  // namespace sb::decode
