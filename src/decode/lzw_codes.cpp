/*
 * Decodes LZW codes of growing width into bytes. Each code read is checked against the table,
 * usually defines one string from the code before it, and is then spelled into a buffer that goes
 * to the stage. Strings are kept as parent links, so spelling walks backwards and reverses.
 */
#include "decode/lzw_codes.h"

#include <algorithm>

namespace sb::decode {

void LzwStrings::SetByte(unsigned code, std::uint8_t byte) {
  parent_[code] = NoParent;
  byte_[code] = byte;
  first_[code] = byte;
  used_[code] = true;
}

void LzwStrings::Set(unsigned code, unsigned parent, std::uint8_t byte) {
  parent_[code] = static_cast<std::uint16_t>(parent);
  byte_[code] = byte;
  // Copied from the parent, which must be set first, so First needs no walk.
  first_[code] = first_[parent];
  used_[code] = true;
}

void LzwStrings::ForgetAll() {
  // Single bytes go too, and need SetByte again before use.
  std::fill(used_.begin(), used_.end(), false);
}

bool LzwStrings::Spell(unsigned code, std::vector<std::uint8_t>& text) const {
  text.clear();
  while (true) {
    // A walk that repeats no code takes at most one step per table entry; a longer one is a loop.
    if (!Defined(code) || text.size() >= parent_.size()) return false;
    text.push_back(byte_[code]);
    if (parent_[code] == NoParent) break;
    code = parent_[code];
  }
  std::reverse(text.begin(), text.end());
  return true;
}

}  // namespace sb::decode

namespace sb::decode {

namespace {

constexpr unsigned FirstBits = 9;
constexpr unsigned ClearCode = 256;
constexpr unsigned EndCode = 257;
constexpr unsigned GroupCodes = 8;

}  // namespace

Outcome DecodeGrowingLzw(zip::BitReader& bits, RunStage& stage, const GrowingLzwShape& shape) {
  const unsigned firstFree = shape.endCode ? EndCode + 1 : ClearCode + 1;
  LzwStrings table(std::size_t{1} << shape.maxBits);
  for (unsigned byte = 0; byte < 256; ++byte) table.SetByte(byte, static_cast<std::uint8_t>(byte));
  std::vector<std::uint8_t> text;
  text.reserve(table.Size());
  unsigned width = FirstBits;
  unsigned next = firstFree;
  unsigned previous = LzwStrings::NoParent;
  unsigned groupAt = 0;  // codes read in the current group
  while (stage.Wanted()) {
    const unsigned code = bits.Bits(width);
    if (bits.Exhausted()) return stage.Finish();
    groupAt = (groupAt + 1) % GroupCodes;
    if (code == ClearCode) {
      if (shape.clearEndsGroup) {
        // The rest of the group is still in the old width, so it is skipped before width is reset:
        // after a clear read third, five codes go.
        for (; groupAt != 0; groupAt = (groupAt + 1) % GroupCodes) bits.Bits(width);
      }
      for (unsigned c = firstFree; c < next; ++c) table.Forget(c);
      width = FirstBits;
      next = firstFree;
      previous = LzwStrings::NoParent;
      continue;
    }
    if (shape.endCode && code == EndCode) return stage.Finish(true);
    // The first code after a start or clear has no predecessor, so it defines nothing.
    if (previous == LzwStrings::NoParent) {
      if (code >= 256) {
        return stage.Fail(Result::Damaged,
                          MethodDetail(shape.name, "the codes start with a string's code"));
      }
    } else if (code == next && next < table.Size()) {
      // The one code not yet defined that a packer sends: the string it is
      // about to define, the previous one and that one's first byte.
      table.Set(next++, previous, table.First(previous));
    } else if (!table.Defined(code)) {
      return stage.Fail(Result::Damaged, MethodDetail(shape.name, "a code not yet defined"));
    } else if (next < table.Size()) {
      // After 65, code 66 defines 257 as "AB". A full table keeps its strings and takes no more.
      table.Set(next++, previous, table.First(code));
    }
    if (!table.Spell(code, text)) {
      return stage.Fail(Result::Damaged, MethodDetail(shape.name, "a string that loops"));
    }
    if (!stage.Put(text)) break;
    previous = code;
    // Once next reaches 512, the following code is read with 10 bits.
    if (next >= (1u << width) && width < shape.maxBits) ++width;
  }
  return stage.Finish();
}

}  // namespace sb::decode
