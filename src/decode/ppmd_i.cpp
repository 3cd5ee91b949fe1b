// The model keeps all its records in one block as offsets from its start,
// as the encoder does: where a record lands decides when memory runs out,
// what a cut-off keeps and when the model starts again, so the allocator
// must place every record where the encoder's placed it. The block holds
// the text seen so far at its bottom, then units of 12 bytes: states
// (symbol, frequency, successor) two to a unit, contexts (number of states
// less one, flags, frequency sum or the one state, states, suffix) and free
// blocks (a stamp, the next free block, the number of units).
#include "decode/ppmd_i.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decode/ppmd_range.h"
#include "decode/ppmd_shared.h"

namespace sb::decode {

namespace ppmd {

namespace {

using namespace shared;

// AllocUnitsRare counts this down each time its search of the larger lists comes up empty; when it
// reaches 0, the free blocks are glued again before the next search.
constexpr std::uint32_t kGlueCountFresh = 1u << 13;
// The stamp in the first four bytes of a free block. A context cannot start with it, since its
// second byte holds flags made from the bits 04h, 08h and 10h alone.
constexpr std::uint32_t kEmptyNode = 0xFFFFFFFFu;
// MoveUnitsUp leaves a block where it is when it lies this far above the
// units' start.
constexpr std::uint32_t kMoveUpReach = 16 * 1024;
// A cut-off keeps the contexts of a state with no successor up to this
// order.
constexpr unsigned kCutOffKeepOrder = 9;
// The context flags: a symbol of 40h or more among the states (or the one
// found before the context was made), and a context rescaled.
constexpr unsigned kFlagHighState = 0x08;
// The flags are added straight into the column numbers of binSumm and see, so their bit values are
// table positions as well as marks. Changing one moves the estimates it selects.
constexpr unsigned kFlagHighFound = 0x10;
constexpr unsigned kFlagRescaled = 0x04;
constexpr unsigned kBinRows = 25;
constexpr unsigned kSeeRows = 24;
// The two comparisons in MakeEscFreq give 0 to 3 and the flags add up to 1Ch, so the highest
// column is 31.
constexpr unsigned kSeeColumns = 32;
// Bounds on walks that a right model never comes near.
constexpr unsigned kMostClimbs = kMaxOrderI + 3;
// An escape masks at least one symbol not masked before, so a stream that is right runs out of
// symbols before this many rounds.
constexpr unsigned kMostEscapes = kSymbols + 1;

// Returns the flag's own value instead of a truth value, so that callers can add it or combine it
// with or: 41h gives the flag, 30h gives 0.
unsigned HighOf(unsigned symbol, unsigned flag) {
  return symbol >= 0x40 ? flag : 0;
}

// Variant I's rows of the binary and the escape estimates, by a number of
// states (or a frequency): one apiece up to 4, then ever wider.
struct RowTable {
  // The length matters. The last scan in RestartModel passes row 26, entries 236 to 257, and stops
  // at entry 258, the first of row 27; a shorter table would let it run off the end.
  std::array<std::uint8_t, 260> statesToRow{};
};

constexpr RowTable MakeRowTable() {
  RowTable t;
  unsigned i = 0;
  for (; i < 5; ++i) t.statesToRow[i] = static_cast<std::uint8_t>(i);
  unsigned value = i;
  unsigned left = 1;
  for (; i < t.statesToRow.size(); ++i) {
    t.statesToRow[i] = static_cast<std::uint8_t>(value);
    // A row that is used up makes the next one entry longer: row 5 holds entry 5, row 6 holds 6
    // and 7, row 7 holds 8 to 10.
    if (--left == 0) left = ++value - 4;
  }
  return t;
}

constexpr RowTable kRows = MakeRowTable();

}  // namespace

// Errors inside the model are not returned one by one. A method that meets a bad link or count
// sets broken, the loops test it so that they end, and Finish turns it into kDamaged. It stays set
// until Restart, so a damaged model yields no more symbols.
struct ModelI::Impl : shared::Block {
  std::uint32_t memorySize = 0;
  // Where the text starts, 1 to 4 bytes into the block. Added to memorySize it makes a multiple of
  // 4, and it leaves offset 0 free to mean no record.
  std::uint32_t alignOffset = 0;

  // Text grows up from the bottom towards unitsStart, and loUnit and hiUnit close in on each other
  // from both sides of a second gap. A successor below unitsStart is a position in the text and
  // one at or above it is a context, so moving unitsStart changes how successors are read.
  std::uint32_t text = 0, unitsStart = 0, loUnit = 0, hiUnit = 0;
  // At 0 the next AllocUnitsRare glues first. RestartModel and RestoreModel leave it so.
  std::uint32_t glueCount = 0;
  // The first free block of each size class, 0 where there is none. The blocks link through their
  // second field.
  std::array<std::uint32_t, kIndexes> freeList{};
  std::array<std::uint32_t, kIndexes> stamps{};  // free blocks in each list

  // Between symbols minContext and maxContext are the same, the context to decode in. During a
  // symbol, escapes move minContext down the suffixes while maxContext stays, and UpdateModel then
  // adds the symbol to the contexts between them. foundState is the state of the symbol just
  // decoded.
  std::uint32_t minContext = 0, maxContext = 0, foundState = 0;
  // orderFall counts the orders lost against maxOrder: 0 at full order, one more for each suffix
  // an escape steps to. initEscape is the escape share a one-state context gets when it grows a
  // second state. prevSuccess is 0 or 1 and is part of a binSumm column.
  unsigned orderFall = 0, initEscape = 0, prevSuccess = 0, maxOrder = 0;
  Restoration restoration = Restoration::Restart;
  // Starts negative and rises with well predicted symbols; its sign picks one half of the binSumm
  // columns. An escape that ends in a symbol puts it back to initRunLength.
  std::int32_t runLength = 0, initRunLength = 0;

  // The share of kBinaryTotal that a one-state context gives its symbol, adapted after each binary
  // decision.
  std::array<std::array<std::uint16_t, 64>, kBinRows> binSumm{};
  std::array<std::array<See, kSeeColumns>, kSeeRows> see{};
  // Stands in for an estimate where the context holds all 256 symbols. What is written to it does
  // not reach the see table.
  See dummySee;


  // ---- records ----
  unsigned Symbol(std::uint32_t s) { return U8(s); }
  unsigned Freq(std::uint32_t s) { return U8(s + 1); }
  void SetFreq(std::uint32_t s, unsigned f) { Set8(s + 1, f); }
  std::uint32_t Successor(std::uint32_t s) { return U32(s + 2); }
  void SetSuccessor(std::uint32_t s, std::uint32_t v) { Set32(s + 2, v); }
  void CopyState(std::uint32_t to, std::uint32_t from) { Move(to, from, kStateSize); }
  // a and b may be the same state, as when CutOff drops the last one it keeps, so the middle copy
  // must allow overlap.
  void SwapStates(std::uint32_t a, std::uint32_t b) {
    if (!Fits(a, kStateSize) || !Fits(b, kStateSize)) return;
    std::uint8_t held[kStateSize];
    std::memcpy(held, base + a, kStateSize);
    std::memmove(base + a, base + b, kStateSize);
    std::memcpy(base + b, held, kStateSize);
  }

  // A context's number of states less one.
  unsigned NumStats(std::uint32_t c) { return U8(c); }
  void SetNumStats(std::uint32_t c, unsigned n) { Set8(c, n); }
  unsigned Flags(std::uint32_t c) { return U8(c + 1); }
  void SetFlags(std::uint32_t c, unsigned f) { Set8(c + 1, f); }
  unsigned SummFreq(std::uint32_t c) { return U16(c + 2); }
  void SetSummFreq(std::uint32_t c, unsigned f) { Set16(c + 2, f); }
  std::uint32_t Stats(std::uint32_t c) { return U32(c + 4); }
  void SetStats(std::uint32_t c, std::uint32_t s) { Set32(c + 4, s); }
  std::uint32_t Suffix(std::uint32_t c) { return U32(c + 8); }
  void SetSuffix(std::uint32_t c, std::uint32_t s) { Set32(c + 8, s); }
  // The one state lies over the frequency sum and the states' offset, bytes 2 to 7 of the context.
  // Writing one form destroys the other, so Stats must be read before a state is copied in here.
  static std::uint32_t OneState(std::uint32_t c) { return c + 2; }

  // The state of symbol in the context of many states c; 0 (and broken)
  // where it has none, which a right model never asks for.
  std::uint32_t FindState(std::uint32_t c, unsigned symbol) {
    const unsigned count = NumStats(c) + 1;
    std::uint32_t s = Stats(c);
    for (unsigned i = 0; i < count && !broken; ++i, s += kStateSize)
      if (Symbol(s) == symbol) return s;
    broken = true;
    return 0;
  }

  // ---- the allocator ----
  static unsigned UnitsOf(unsigned index) { return kUnitTables.indexToUnits[index]; }
  // Gives the smallest size class that holds that many units. A count outside the table marks the
  // model broken and gives class 0, so the result may still be used as an index.
  unsigned IndexOf(unsigned units) {
    if (units == 0 || units > kLargestUnits) {
      broken = true;
      return 0;
    }
    return kUnitTables.unitsToIndex[units - 1];
  }
  static std::uint32_t Bytes(unsigned units) { return units * kUnitSize; }

  // Overwrites the first 12 bytes of the block, so whatever is still wanted from it must be copied
  // out before this call.
  void InsertNode(std::uint32_t node, unsigned index) {
    Set32(node, kEmptyNode);
    Set32(node + 4, freeList[index]);
    Set32(node + 8, UnitsOf(index));
    freeList[index] = node;
    ++stamps[index];
  }
  // The caller makes sure that the list is not empty; an empty one marks the model broken.
  std::uint32_t RemoveNode(unsigned index) {
    const std::uint32_t node = freeList[index];
    if (node == 0) broken = true;
    freeList[index] = U32(node + 4);
    --stamps[index];
    return node;
  }
  // Keeps the low part of the block for the caller and frees the rest.
  void SplitBlock(std::uint32_t block, unsigned oldIndex, unsigned newIndex) {
    const unsigned units = UnitsOf(oldIndex) - UnitsOf(newIndex);
    block += Bytes(UnitsOf(newIndex));
    unsigned index = IndexOf(units);
    // The rest may fit no class exactly. With 5 units left and classes of 4 and 6, the lower 4 go
    // to one list and the last unit to another. The second index is the unit count less one, which
    // holds for the smallest classes.
    if (UnitsOf(index) != units) {
      const unsigned lower = UnitsOf(--index);
      InsertNode(block + Bytes(lower), units - lower - 1);
    }
    InsertNode(block, index);
  }

  // Joins each free block with the free blocks right after it and sorts
  // them into the lists again.
  void GlueFreeBlocks() {
    glueCount = kGlueCountFresh;
    // InsertNode counts every block again as it is put back.
    stamps.fill(0);
    // The root context is always the top unit; below the gap between the
    // low and high units a stamp that is no free block's ends the gluing.
    if (loUnit != hiUnit) Set32(loUnit, 0);
    // One list of every free block through their next fields, in the
    // order the lists hold them; a block taken in by the one before it
    // keeps a size of 0 and is left out of the filling.
    std::uint32_t head = 0;
    std::uint32_t tail = 0;  // the last block listed; 0: none yet
    // There cannot be more free blocks than units, so a walk longer than this has met links that
    // run in a circle.
    const std::uint32_t mostNodes = blockSize / kUnitSize + 1;
    std::uint32_t steps = 0;
    for (unsigned i = 0; i < kIndexes && !broken; ++i) {
      std::uint32_t next = freeList[i];
      freeList[i] = 0;
      while (next != 0 && !broken) {
        if (++steps > mostNodes) {
          broken = true;
          return;
        }
        const std::uint32_t node = next;
        std::uint32_t units = U32(node + 8);
        // A size of 0 marks a block that an earlier one has already taken in.
        if (units != 0) {
          if (tail == 0)
            head = node;
          else
            Set32(tail + 4, node);
          tail = node;
          for (;;) {
            const std::uint32_t after = node + Bytes(units);
            if (!Fits(after, kUnitSize) || U32(after) != kEmptyNode) break;
            const std::uint32_t afterUnits = U32(after + 8);
            if (afterUnits == 0 || afterUnits > blockSize / kUnitSize) break;
            units += afterUnits;
            Set32(node + 8, units);
            // The absorbed block is still linked in its own list, so its next field must survive
            // for the walk to go on. The size of 0 makes both this walk and the filling pass over
            // it.
            Set32(after + 8, 0);
          }
        }
        // Read before the next block is listed, because that writes its offset over this field.
        next = U32(node + 4);
      }
    }
    if (tail != 0) Set32(tail + 4, 0);
    for (std::uint32_t n = head; n != 0 && !broken;) {
      if (++steps > 2 * mostNodes) {
        broken = true;
        return;
      }
      std::uint32_t node = n;
      // The next block is taken first, since InsertNode writes over the field that leads to it.
      n = U32(node + 4);
      std::uint32_t units = U32(node + 8);
      if (units == 0) continue;
      for (; units > kLargestUnits; units -= kLargestUnits, node += Bytes(kLargestUnits))
        InsertNode(node, kIndexes - 1);
      unsigned index = IndexOf(units);
      if (UnitsOf(index) != units) {
        const unsigned lower = UnitsOf(--index);
        InsertNode(node + Bytes(lower), units - lower - 1);
      }
      InsertNode(node, index);
    }
  }

  // Tried when neither the exact list nor the middle gap can serve: glue if it is due, then split
  // the next larger free block, then take units from the gap above the text. The order decides
  // where records land. Returns 0 when memory has run out.
  std::uint32_t AllocUnitsRare(unsigned index) {
    if (glueCount == 0) {
      GlueFreeBlocks();
      if (freeList[index] != 0) return RemoveNode(index);
    }
    unsigned i = index;
    do {
      if (++i == kIndexes) {
        const std::uint32_t bytes = Bytes(UnitsOf(index));
        --glueCount;
        // The gap must stay larger than what is taken, so that text remains below unitsStart: with
        // 12 bytes asked, a gap of 12 is refused and one of 13 leaves a byte.
        if (unitsStart - text > bytes) return unitsStart -= bytes;
        return 0;
      }
    } while (freeList[i] == 0);
    const std::uint32_t block = RemoveNode(i);
    SplitBlock(block, i, index);
    return block;
  }

  std::uint32_t AllocUnits(unsigned index) {
    if (freeList[index] != 0) return RemoveNode(index);
    const std::uint32_t bytes = Bytes(UnitsOf(index));
    // State blocks are taken from the low end of this gap and contexts from the high end, which
    // CreateSuccessors does itself.
    if (hiUnit - loUnit >= bytes) {
      const std::uint32_t block = loUnit;
      loUnit += bytes;
      return block;
    }
    return AllocUnitsRare(index);
  }

  // The result may lie elsewhere than old, so the caller must store it. A free block of the
  // smaller class is preferred, with the states copied over; otherwise the block is split where it
  // lies.
  std::uint32_t ShrinkUnits(std::uint32_t old, unsigned oldUnits, unsigned newUnits) {
    const unsigned i0 = IndexOf(oldUnits);
    const unsigned i1 = IndexOf(newUnits);
    // Both counts fall in one size class, so there is nothing to give back.
    if (i0 == i1) return old;
    if (freeList[i1] != 0) {
      const std::uint32_t block = RemoveNode(i1);
      Move(block, old, Bytes(newUnits));
      InsertNode(old, i0);
      return block;
    }
    SplitBlock(old, i0, i1);
    return old;
  }

  void FreeUnits(std::uint32_t block, unsigned units) { InsertNode(block, IndexOf(units)); }

  // Frees exactly one unit. The lowest one joins the gap above the text instead of a list, by
  // raising unitsStart past it.
  void SpecialFreeUnit(std::uint32_t block) {
    if (block != unitsStart)
      InsertNode(block, 0);
    else
      unitsStart += kUnitSize;
  }

  // Moves a block near the units' start to a free one further up, so that
  // the text may grow into where it was.
  std::uint32_t MoveUnitsUp(std::uint32_t old, unsigned units) {
    const unsigned index = IndexOf(units);
    // An empty list has 0 here, which is below any block's offset, so this test also keeps
    // RemoveNode from being called on nothing.
    if (old > unitsStart + kMoveUpReach || old > freeList[index]) return old;
    const std::uint32_t block = RemoveNode(index);
    Move(block, old, Bytes(units));
    if (old != unitsStart)
      InsertNode(old, index);
    else
      unitsStart += Bytes(UnitsOf(index));
    return block;
  }

  // Gives the text the free blocks right above it.
  void ExpandTextArea() {
    std::array<std::uint32_t, kIndexes> count{};
    // The bytes in the gap may still hold an old stamp. Clearing the first one stops the walk from
    // taking the gap for a free block.
    if (loUnit != hiUnit) Set32(loUnit, 0);
    std::uint32_t node = unitsStart;
    while (!broken && Fits(node, kUnitSize) && U32(node) == kEmptyNode) {
      const std::uint32_t units = U32(node + 8);
      // Clearing the stamp marks the block as taken; the lists are then searched for blocks marked
      // so.
      Set32(node, 0);
      ++count[IndexOf(units)];
      node += Bytes(units);
    }
    unitsStart = node;
    for (unsigned i = 0; i < kIndexes && !broken; ++i) {
      std::uint32_t linkOwner = 0;  // the block whose next field leads on; 0: the list's head
      const std::uint32_t mostNodes = blockSize / kUnitSize + 1;
      // Unlinks as many marked blocks from list i as were counted for it, and leaves the others in
      // their order. A list that ends too soon does not match what was counted, and the model is
      // broken.
      for (std::uint32_t steps = 0; count[i] != 0 && !broken; ++steps) {
        if (steps > mostNodes) {
          broken = true;
          return;
        }
        std::uint32_t at = linkOwner == 0 ? freeList[i] : U32(linkOwner + 4);
        while (at != 0 && U32(at) == 0 && !broken) {
          at = U32(at + 4);
          if (linkOwner == 0)
            freeList[i] = at;
          else
            Set32(linkOwner + 4, at);
          --stamps[i];
          if (--count[i] == 0) break;
        }
        if (count[i] == 0) break;
        if (at == 0) {
          broken = true;
          return;
        }
        linkOwner = at;
      }
    }
  }

  // ---- the model ----
  void RestartModel() {
    freeList.fill(0);
    stamps.fill(0);
    text = alignOffset;
    hiUnit = text + memorySize;
    // About an eighth goes to the text and the rest to whole units. For 1 MiB, 1048576 / 8 / 12 is
    // 10922, times 84 is 917448 bytes of units, which leaves 131128 for the text.
    loUnit = unitsStart = hiUnit - memorySize / 8 / kUnitSize * 7 * kUnitSize;
    glueCount = 0;
    orderFall = maxOrder;
    // Order 8 starts at -9, and orders from 12 up start at -13.
    runLength = initRunLength = -static_cast<std::int32_t>(std::min(maxOrder, 12u)) - 1;
    prevSuccess = 0;

    hiUnit -= kUnitSize;
    const std::uint32_t root = hiUnit;
    const std::uint32_t states = loUnit;
    // 256 states, two to a unit, take 128 units.
    loUnit += Bytes(kSymbols / 2);
    minContext = maxContext = root;
    foundState = states;
    SetSuffix(root, 0);
    SetNumStats(root, kSymbols - 1);
    SetFlags(root, 0);
    // One for each of the 256 symbols and one for the escape.
    SetSummFreq(root, kSymbols + 1);
    SetStats(root, states);
    for (unsigned i = 0; i < kSymbols; ++i) {
      const std::uint32_t s = states + i * kStateSize;
      Set8(s, i);
      SetFreq(s, 1);
      SetSuccessor(s, 0);
    }
    unsigned i = 0;
    for (unsigned m = 0; m < kBinRows; ++m) {
      while (kRows.statesToRow[i] == m) ++i;
      for (unsigned k = 0; k < kInitBinEscape.size(); ++k) {
        // i has passed the end of row m, so row 0 divides by 2 and row 6, which ends at entry 7,
        // by 9. The higher the frequency, the smaller the share left for the escape at the start.
        // The values repeat every eight columns.
        const auto value = static_cast<std::uint16_t>(kBinaryTotal - kInitBinEscape[k] / (i + 1));
        for (unsigned r = 0; r < 64; r += 8) binSumm[m][k + r] = value;
      }
    }
    i = 0;
    for (unsigned m = 0; m < kSeeRows; ++m) {
      while (kRows.statesToRow[i + 3] == m + 3) ++i;
      for (See& s : see[m]) {
        s.shift = kPeriodBits - 4;
        // MakeEscFreq shifts this back down, so the first escape estimate is 2 * i + 5: i is 1 in
        // row 0 and gives 7, then 2 gives 9, and 5 in row 3 gives 15.
        s.summ = static_cast<std::uint16_t>((2 * i + 5) << s.shift);
        s.count = 7;
      }
    }
  }

  // Halves (scale 1) or keeps the frequencies of a context whose states
  // move to a block of the size they need.
  void Refresh(std::uint32_t c, unsigned oldUnits, unsigned scale) {
    unsigned i = NumStats(c);
    // i is the number of states less one, and (i + 2) >> 1 rounds the states up to whole units: 5
    // states, i of 4, take 3.
    std::uint32_t s = ShrinkUnits(Stats(c), oldUnits, (i + 2) >> 1);
    SetStats(c, s);
    unsigned flags =
        (Flags(c) & (kFlagHighFound + kFlagRescaled * scale)) + HighOf(Symbol(s), kFlagHighState);
    // The sum holds the states' frequencies and the escape's share. Taking off each old frequency
    // in turn leaves that share.
    std::uint32_t escFreq = SummFreq(c) - Freq(s);
    // With scale 1 this halves and rounds up, so a state with frequency 1 keeps it. Frequencies 5
    // and 2 in a sum of 10 leave 3 for the escape; they become 3, 1 and 2, and the new sum is 6.
    unsigned freq = (Freq(s) + scale) >> scale;
    SetFreq(s, freq);
    std::uint32_t sumFreq = freq;
    for (; i > 0 && !broken; --i) {
      s += kStateSize;
      escFreq -= Freq(s);
      freq = (Freq(s) + scale) >> scale;
      SetFreq(s, freq);
      sumFreq += freq;
      flags |= HighOf(Symbol(s), kFlagHighState);
    }
    SetSummFreq(c, sumFreq + ((escFreq + scale) >> scale));
    SetFlags(c, flags);
  }

  // Drops the states whose successors are text (and, at the highest
  // order, all successors) from the context and those above it; the
  // context itself where nothing is left. Its offset, or 0 where it went.
  std::uint32_t CutOff(std::uint32_t c, unsigned order) {
    if (broken || order > kMaxOrderI + 1) {
      broken = true;
      return 0;
    }
    if (NumStats(c) == 0) {
      const std::uint32_t s = OneState(c);
      if (Successor(s) >= unitsStart) {
        if (order < maxOrder)
          SetSuccessor(s, CutOff(Successor(s), order + 1));
        else
          SetSuccessor(s, 0);
        if (Successor(s) != 0 || order <= kCutOffKeepOrder) return c;
      }
      SpecialFreeUnit(c);
      return 0;
    }
    const unsigned units = (NumStats(c) + 2) >> 1;
    SetStats(c, MoveUnitsUp(Stats(c), units));
    const std::uint32_t stats = Stats(c);
    int kept = static_cast<int>(NumStats(c));
    // Runs from the last state to the first, so the state swapped into place j has already been
    // dealt with. The kept states end up together at the front.
    for (int j = kept; j >= 0 && !broken; --j) {
      const std::uint32_t s = stats + static_cast<std::uint32_t>(j) * kStateSize;
      if (Successor(s) < unitsStart) {
        const std::uint32_t last = stats + static_cast<std::uint32_t>(kept--) * kStateSize;
        SetSuccessor(s, 0);
        SwapStates(s, last);
      } else if (order < maxOrder) {
        SetSuccessor(s, CutOff(Successor(s), order + 1));
      } else {
        SetSuccessor(s, 0);
      }
    }
    // The root keeps all its states, even those whose successors were cleared, so that every
    // symbol can still be coded there.
    if (kept != static_cast<int>(NumStats(c)) && order != 0) {
      // With no state left, kept is -1, which wraps to 255 here; the context is freed just below.
      SetNumStats(c, static_cast<unsigned>(kept) & 0xFF);
      if (kept < 0) {
        FreeUnits(stats, units);
        SpecialFreeUnit(c);
        return 0;
      }
      if (kept == 0) {
        SetFlags(c, (Flags(c) & kFlagHighFound) + HighOf(Symbol(stats), kFlagHighState));
        CopyState(OneState(c), stats);
        FreeUnits(stats, units);
        // One state is left, and its frequency moves to the smaller scale of one-state contexts:
        // 40 becomes 6 and 1 stays 1.
        SetFreq(OneState(c), (Freq(OneState(c)) + 11) >> 3);
      } else {
        // The comparison is itself the scale: the frequencies are halved when the sum is large for
        // the states that remain, and otherwise kept.
        Refresh(c, units, SummFreq(c) > 16 * static_cast<unsigned>(kept));
      }
    }
    return c;
  }

  // The whole size less the two gaps and less the units in the free lists, which stamps counts by
  // class. It is right only while stamps matches the lists.
  std::uint32_t UsedMemory() {
    std::uint32_t units = 0;
    for (unsigned i = 0; i < kIndexes; ++i) units += stamps[i] * UnitsOf(i);
    return memorySize - (hiUnit - loUnit) - (unitsStart - text) - Bytes(units);
  }

  // Memory ran out while the symbol was added to the contexts from the
  // highest down to c1: those take it back, and the model starts again or
  // is cut down.
  void RestoreModel(std::uint32_t c1) {
    // Text starts over from the bottom. Where the model is cut down instead of restarted, CutOff
    // drops the successors that point into the old text before new bytes overwrite it.
    text = alignOffset;
    std::uint32_t c = maxContext;
    unsigned steps = 0;
    for (; c != c1 && c != 0 && !broken; c = Suffix(c)) {
      if (++steps > kMostClimbs) {
        broken = true;
        return;
      }
      // UpdateModel adds a state behind the others, so lowering the count by one takes it away
      // again.
      const unsigned n = (NumStats(c) - 1) & 0xFF;
      SetNumStats(c, n);
      // The context had one state before the symbol was added, so it goes back to that form and
      // its one unit of states is freed.
      if (n == 0) {
        const std::uint32_t s = Stats(c);
        SetFlags(c, (Flags(c) & kFlagHighFound) + HighOf(Symbol(s), kFlagHighState));
        CopyState(OneState(c), s);
        SpecialFreeUnit(s);
        SetFreq(OneState(c), (Freq(OneState(c)) + 11) >> 3);
      } else {
        // The block was sized for one state more. With n of 3, five states took 3 units and the
        // four that remain need 2.
        Refresh(c, (n + 3) >> 1, 0);
      }
    }
    // These contexts had not received the symbol yet. They are aged instead: a lone state loses
    // half its frequency, and the others get a larger escape share and are halved when their sum
    // grows too big.
    for (; c != minContext && c != 0 && !broken; c = Suffix(c)) {
      if (++steps > 2 * kMostClimbs) {
        broken = true;
        return;
      }
      if (NumStats(c) == 0) {
        const unsigned freq = Freq(OneState(c));
        SetFreq(OneState(c), freq - (freq >> 1));
      } else {
        const unsigned summ = (SummFreq(c) + 4) & 0xFFFF;
        SetSummFreq(c, summ);
        if (summ > 128 + 4 * NumStats(c)) Refresh(c, (NumStats(c) + 2) >> 1, 1);
      }
    }
    if (broken) return;
    // With less than half the memory in use, a restart is taken even where the cut-off was chosen.
    if (restoration == Restoration::Restart || UsedMemory() < (memorySize >> 1)) {
      RestartModel();
      return;
    }
    // CutOff has to begin at the root, from which it follows successors to the longer contexts.
    for (steps = 0; Suffix(maxContext) != 0 && !broken; maxContext = Suffix(maxContext))
      if (++steps > kMostClimbs) broken = true;
    // Each round frees a part of what is left; a model that frees nothing
    // in a round is broken.
    for (unsigned rounds = 0; !broken; ++rounds) {
      const std::uint32_t before = UsedMemory();
      CutOff(maxContext, 0);
      ExpandTextArea();
      const std::uint32_t after = UsedMemory();
      // Stops once no more than three quarters of the memory is in use.
      if (after <= 3 * (memorySize >> 2)) break;
      if (after >= before || rounds > kMaxOrderI * 64) broken = true;
    }
    glueCount = 0;
    // maxContext is now the root, so the whole order is missing. The caller sets minContext to it
    // next.
    orderFall = maxOrder;
  }

  // Makes the contexts that the found state's successor in the text stands
  // for, from c's suffix down to the first that has a context of its own
  // after the symbol (s1, where given, is the state in the first suffix).
  // 0 when memory runs out (or the model is broken).
  std::uint32_t CreateSuccessors(bool skip, std::uint32_t s1, std::uint32_t c) {
    std::uint32_t upBranch = Successor(foundState);
    const unsigned foundSymbol = Symbol(foundState);
    std::array<std::uint32_t, kMaxOrderI + 1> pending;
    unsigned numPending = 0;
    // With skip the caller sets the found state's successor itself, so the state is not listed
    // here.
    if (!skip) pending[numPending++] = foundState;
    unsigned climbs = 0;
    while (Suffix(c) != 0 && !broken) {
      if (++climbs > kMostClimbs) {
        broken = true;
        return 0;
      }
      c = Suffix(c);
      std::uint32_t s;
      if (s1 != 0) {
        s = s1;
        s1 = 0;
      } else if (NumStats(c) != 0) {
        s = FindState(c, foundSymbol);
        // The frequency and the sum rise together, since the sum must cover all its states. The
        // limit keeps this path from needing a rescale.
        if (Freq(s) < kMaxFreq - 9) {
          SetFreq(s, Freq(s) + 1);
          SetSummFreq(c, SummFreq(c) + 1);
        }
      } else {
        s = OneState(c);
        const unsigned freq = Freq(s);
        SetFreq(s, freq + ((NumStats(Suffix(c)) == 0) & (freq < 24)));
      }
      const std::uint32_t successor = Successor(s);
      // This suffix already has a context after the symbol. The new ones hang below it, and the
      // climb ends.
      if (successor != upBranch) {
        c = successor;
        if (numPending == 0) return c;
        break;
      }
      if (numPending == pending.size()) {
        broken = true;
        return 0;
      }
      pending[numPending++] = s;
    }
    if (broken) return 0;
    // The byte in the text at upBranch is the symbol that followed. Each new context gets it as
    // its one state, with the text position after it as the successor.
    const unsigned upSymbol = U8(upBranch);
    const std::uint32_t upSuccessor = upBranch + 1;
    const unsigned flags = HighOf(foundSymbol, kFlagHighFound) + HighOf(upSymbol, kFlagHighState);
    unsigned upFreq;
    if (NumStats(c) == 0) {
      upFreq = Freq(OneState(c));
    } else {
      const std::uint32_t s = FindState(c, upSymbol);
      const std::uint32_t cf = Freq(s) - 1u;
      const std::uint32_t s0 = SummFreq(c) - NumStats(c) - cf;
      // The starting frequency follows how the symbol does in the parent. A frequency of 5 in a
      // sum of 20 with NumStats 3 gives cf 4 and s0 13, so 2. A frequency of 21 in a sum of 30
      // gives cf 20 and s0 7, so 1 + 31 / 7, which is 5.
      if (2 * cf <= s0) {
        upFreq = 1 + (5 * cf > s0);
      } else {
        if (s0 == 0) {
          broken = true;
          return 0;
        }
        upFreq = 1 + (cf + 2 * s0 - 3) / s0;
      }
    }
    // Taken from the last listed to the first, which is from the shortest context to the longest,
    // so that each new context is the suffix of the next.
    while (numPending != 0) {
      std::uint32_t child;
      if (hiUnit != loUnit) {
        child = hiUnit -= kUnitSize;
      } else if (freeList[0] != 0) {
        child = RemoveNode(0);
      } else {
        child = AllocUnitsRare(0);
        // Contexts made so far stay linked to their states. The caller passes the 0 on by calling
        // RestoreModel.
        if (child == 0) return 0;
      }
      SetNumStats(child, 0);
      SetFlags(child, flags);
      const std::uint32_t one = OneState(child);
      Set8(one, upSymbol);
      SetFreq(one, upFreq);
      SetSuccessor(one, upSuccessor);
      SetSuffix(child, c);
      SetSuccessor(pending[--numPending], child);
      c = child;
    }
    return c;
  }

  // The found state had no successor: the text it leads to becomes its
  // successor and that of the suffixes' states of the symbol without one;
  // the first suffix state that has one gives the context to go on in.
  std::uint32_t ReduceOrder(std::uint32_t s1, std::uint32_t c) {
    std::uint32_t s = 0;
    const std::uint32_t c1 = c;
    // UpdateModel has already appended the symbol, so this is where the symbol after it will be
    // written.
    const std::uint32_t upBranch = text;
    const unsigned foundSymbol = Symbol(foundState);
    SetSuccessor(foundState, upBranch);
    ++orderFall;
    for (unsigned climbs = 0;; ++climbs) {
      if (climbs > kMostClimbs || broken) {
        broken = true;
        return 0;
      }
      if (s1 != 0) {
        c = Suffix(c);
        s = s1;
        s1 = 0;
      } else {
        // The root was reached without finding a successor, so the root is the context to go on
        // in.
        if (Suffix(c) == 0) return c;
        c = Suffix(c);
        if (NumStats(c) != 0) {
          s = FindState(c, foundSymbol);
          if (Freq(s) < kMaxFreq - 9) {
            SetFreq(s, Freq(s) + 2);
            SetSummFreq(c, SummFreq(c) + 2);
          }
        } else {
          s = OneState(c);
          SetFreq(s, Freq(s) + (Freq(s) < 32));
        }
      }
      if (Successor(s) != 0) break;
      SetSuccessor(s, upBranch);
      ++orderFall;
    }
    // What was found is a text position, not a context. CreateSuccessors works from foundState,
    // which is therefore lent to this state and put back afterwards.
    if (Successor(s) <= upBranch) {
      const std::uint32_t held = foundState;
      foundState = s;
      const std::uint32_t successor = CreateSuccessors(false, 0, c);
      SetSuccessor(s, successor);
      foundState = held;
    }
    // UpdateModel is about to bring orderFall to 0, so the found state can point at the context
    // directly. No successor then needs the byte just appended, and it is taken back.
    if (orderFall == 1 && c1 == maxContext) {
      SetSuccessor(foundState, Successor(s));
      --text;
    }
    return Successor(s);
  }

  // Learns the symbol in foundState: counts it in the suffix, finds or makes the context that
  // follows it, then adds it to the contexts from maxContext down to minContext that lacked it.
  // Running out of memory ends in RestoreModel with the first context not yet given the symbol.
  void UpdateModel() {
    // The found state's values are copied first, because the steps below change successors and may
    // move blocks of states.
    std::uint32_t fSuccessor = Successor(foundState);
    const unsigned fFreq = Freq(foundState);
    const unsigned fSymbol = Symbol(foundState);
    std::uint32_t s = 0;
    if (fFreq < kMaxFreq / 4 && Suffix(minContext) != 0) {
      // The symbol counts in the suffix context too.
      const std::uint32_t c = Suffix(minContext);
      if (NumStats(c) == 0) {
        s = OneState(c);
        if (Freq(s) < 32) SetFreq(s, Freq(s) + 1);
      } else {
        s = Stats(c);
        if (Symbol(s) != fSymbol) {
          s = FindState(c, fSymbol);
          if (broken) return;
          // The symbol is not the first here, so there is a state before it. The swap keeps the
          // frequencies in falling order once this one is raised.
          if (Freq(s) >= Freq(s - kStateSize)) {
            SwapStates(s, s - kStateSize);
            s -= kStateSize;
          }
        }
        if (Freq(s) < kMaxFreq - 9) {
          SetFreq(s, Freq(s) + 2);
          SetSummFreq(c, SummFreq(c) + 2);
        }
      }
    }

    std::uint32_t c = maxContext;
    // At full order the symbol is known in every context of the chain, so the text is not
    // extended; just the missing contexts are made.
    if (orderFall == 0 && fSuccessor != 0) {
      const std::uint32_t made = CreateSuccessors(true, s, minContext);
      if (made == 0) {
        SetSuccessor(foundState, 0);
        if (!broken) RestoreModel(c);
      } else {
        SetSuccessor(foundState, made);
        maxContext = made;
      }
      return;
    }

    Set8(text, fSymbol);
    ++text;
    std::uint32_t successor = text;
    if (text >= unitsStart) {
      RestoreModel(c);
      return;
    }
    if (fSuccessor == 0) {
      const std::uint32_t made = ReduceOrder(s, minContext);
      if (made == 0) {
        if (!broken) RestoreModel(c);
        return;
      }
      fSuccessor = made;
    } else if (fSuccessor < unitsStart) {
      const std::uint32_t made = CreateSuccessors(false, s, minContext);
      if (made == 0) {
        if (!broken) RestoreModel(c);
        return;
      }
      fSuccessor = made;
    }
    // The order grows by one. At full order the new states can point at the context itself, and
    // the appended byte is taken back where no successor refers to it.
    if (--orderFall == 0) {
      successor = fSuccessor;
      if (maxContext != minContext) --text;
    }

    const unsigned ns = NumStats(minContext);
    const std::uint32_t s0 = SummFreq(minContext) - ns - fFreq;
    const unsigned flag = HighOf(fSymbol, kFlagHighState);
    unsigned climbs = 0;
    for (; c != minContext; c = Suffix(c)) {
      if (++climbs > kMostClimbs || c == 0 || broken) {
        broken = true;
        return;
      }
      const unsigned ns1 = NumStats(c);
      if (ns1 != 0) {
        // ns1 is the number of states less one: with ns1 of 3, four states fill 2 units and a
        // fifth needs a third.
        if ((ns1 & 1) != 0) {
          // The states fill their units: one unit more.
          const unsigned oldUnits = (ns1 + 1) >> 1;
          const unsigned index = IndexOf(oldUnits);
          // Where both counts share a size class, the block already has room for the new state.
          if (index != IndexOf(oldUnits + 1)) {
            const std::uint32_t block = AllocUnits(index + 1);
            if (block == 0) {
              RestoreModel(c);
              return;
            }
            const std::uint32_t old = Stats(c);
            Move(block, old, Bytes(oldUnits));
            InsertNode(old, index);
            SetStats(c, block);
          }
        }
        SetSummFreq(c, SummFreq(c) + (3 * ns1 + 1 < ns));
      } else {
        // A context of one state gets a unit for two. The state must be copied out before the
        // offset and the sum are written over it.
        const std::uint32_t s2 = AllocUnits(0);
        if (s2 == 0) {
          RestoreModel(c);
          return;
        }
        CopyState(s2, OneState(c));
        SetStats(c, s2);
        const unsigned freq = Freq(s2);
        SetFreq(s2, freq < kMaxFreq / 4 - 1 ? freq << 1 : kMaxFreq - 4);
        SetSummFreq(c, Freq(s2) + initEscape + (ns > 2));
      }
      // The new state's frequency follows the symbol's share where it was found. With fFreq 4, a
      // sum of 10 here and s0 of 20, cf is 128 and sf 30: below 180, above 30 and at least 120, so
      // it starts at 3. The most it can get is 7.
      std::uint32_t cf = 2 * fFreq * (SummFreq(c) + 6);
      const std::uint32_t sf = s0 + SummFreq(c);
      if (cf < 6 * sf) {
        cf = 1 + (cf > sf) + (cf >= 4 * sf);
        SetSummFreq(c, SummFreq(c) + 4);
      } else {
        cf = 4 + (cf > 9 * sf) + (cf > 12 * sf) + (cf > 15 * sf);
        SetSummFreq(c, SummFreq(c) + cf);
      }
      const std::uint32_t added = Stats(c) + (ns1 + 1) * kStateSize;
      SetSuccessor(added, successor);
      Set8(added, fSymbol);
      SetFreq(added, cf);
      SetFlags(c, Flags(c) | flag);
      // The count is raised after the state is filled in, and RestoreModel relies on the new state
      // being the last.
      SetNumStats(c, ns1 + 1);
    }
    maxContext = minContext = fSuccessor;
  }

  // Halves the context's frequencies, keeping the states sorted, and drops
  // those that fall to 0.
  void Rescale() {
    const std::uint32_t mc = minContext;
    const std::uint32_t stats = Stats(mc);
    const unsigned numStats = NumStats(mc);
    if (numStats == 0 || !Fits(stats, (numStats + 1) * kStateSize)) {
      broken = true;
      return;
    }
    std::uint32_t s = foundState;
    if (s < stats || (s - stats) % kStateSize != 0 || (s - stats) / kStateSize > numStats) {
      broken = true;
      return;
    }
    // The found state goes to the front and those before it move down one place, which keeps their
    // order.
    if (s != stats) {
      std::uint8_t held[kStateSize];
      std::memcpy(held, base + s, kStateSize);
      std::memmove(base + stats + kStateSize, base + stats, s - stats);
      std::memcpy(base + stats, held, kStateSize);
      s = stats;
    }
    std::uint32_t escFreq = SummFreq(mc) - Freq(s);
    // Below full order the halving rounds up, so a frequency of 1 survives. At full order it
    // rounds down, and such states fall to 0 and are dropped.
    const unsigned adder = orderFall != 0;
    unsigned freq = ((Freq(s) + 4) & 0xFF);
    freq = (freq + adder) >> 1;
    SetFreq(s, freq);
    std::uint32_t sumFreq = freq;
    for (unsigned i = 0; i < numStats; ++i) {
      s += kStateSize;
      escFreq -= Freq(s);
      freq = (Freq(s) + adder) >> 1;
      SetFreq(s, freq);
      sumFreq += freq;
      // Rounding can upset the order, so a state now above its neighbour is moved up to its place.
      if (freq > Freq(s - kStateSize)) {
        std::uint8_t held[kStateSize];
        std::memcpy(held, base + s, kStateSize);
        std::uint32_t at = s;
        do {
          std::memcpy(base + at, base + at - kStateSize, kStateSize);
          at -= kStateSize;
        } while (at != stats && freq > base[at - kStateSize + 1]);
        std::memcpy(base + at, held, kStateSize);
      }
    }
    // The states are sorted, so those at 0 are all at the end. One for each dropped state goes to
    // the escape, whose symbols they now are.
    if (Freq(s) == 0) {
      unsigned removed = 0;
      do {
        ++removed;
        s -= kStateSize;
      } while (Freq(s) == 0 && s != stats);
      escFreq += removed;
      const unsigned left = numStats - removed;
      SetNumStats(mc, left);
      if (left == 0) {
        const unsigned symbol = Symbol(stats);
        std::uint32_t one = (2 * Freq(stats) + escFreq - 1) / escFreq;
        if (one > kMaxFreq / 3) one = kMaxFreq / 3;
        // The state is held outside the block, as freeing its units and writing the one-state form
        // both overwrite parts of the old records.
        std::uint8_t held[kStateSize];
        std::memcpy(held, base + stats, kStateSize);
        held[1] = static_cast<std::uint8_t>(one);
        InsertNode(stats, IndexOf((numStats + 2) >> 1));
        SetFlags(mc, (Flags(mc) & kFlagHighFound) + HighOf(symbol, kFlagHighState));
        foundState = OneState(mc);
        if (Fits(foundState, kStateSize)) std::memcpy(base + foundState, held, kStateSize);
        return;
      }
      const unsigned n0 = (numStats + 2) >> 1;
      const unsigned n1 = (left + 2) >> 1;
      if (n0 != n1) SetStats(mc, ShrinkUnits(stats, n0, n1));
      unsigned flags = Flags(mc) & ~kFlagHighState;
      std::uint32_t t = Stats(mc);
      for (unsigned i = 0; i <= left; ++i, t += kStateSize)
        flags |= HighOf(Symbol(t), kFlagHighState);
      SetFlags(mc, flags);
    }
    // Half of the escape's share is kept, rounded up: 5 becomes 3.
    SetSummFreq(mc, sumFreq + escFreq - (escFreq >> 1));
    SetFlags(mc, Flags(mc) | kFlagRescaled);
    foundState = Stats(mc);
  }

  See* MakeEscFreq(unsigned numMasked, std::uint32_t& escFreq) {
    const std::uint32_t mc = minContext;
    const unsigned numStats = NumStats(mc);
    // With all 256 symbols present nothing is left to escape to but the end mark, so the escape
    // gets the least share.
    if (numStats == kSymbols - 1) {
      escFreq = 1;
      return &dummySee;
    }
    // NumStats runs from 1 to 254 here, which reads entries 3 to 256 and gives rows 0 to 23.
    const unsigned row = kRows.statesToRow[numStats + 2] - 3u;
    const unsigned column = (SummFreq(mc) > 11 * (numStats + 1)) +
                            2 * (2 * numStats < NumStats(Suffix(mc)) + numMasked) + Flags(mc);
    if (row >= kSeeRows || column >= kSeeColumns) {
      broken = true;
      escFreq = 1;
      return &dummySee;
    }
    See* s = &see[row][column];
    const unsigned r = s->summ >> s->shift;
    // The estimate is paid out here and an escape pays the whole total back in Decode, so it falls
    // while symbols are found and grows with escapes.
    s->summ = static_cast<std::uint16_t>(s->summ - r);
    // At least 1, or an escape could not be coded.
    escFreq = r + (r == 0);
    return s;
  }

  void NextContext() {
    const std::uint32_t c = Successor(foundState);
    // At full order with a context already made there is nothing to learn beyond the frequencies,
    // and UpdateModel is left out.
    if (orderFall == 0 && c >= unitsStart) {
      minContext = maxContext = c;
    } else {
      UpdateModel();
      minContext = maxContext;
    }
  }

  void UpdateFirst() {  // the first state of a context with many
    const unsigned freq = Freq(foundState);
    const unsigned summ = SummFreq(minContext);
    // Both values are from before the update: the symbol counts as well predicted when it held at
    // least half of the sum.
    prevSuccess = 2 * freq >= summ;
    runLength += static_cast<std::int32_t>(prevSuccess);
    SetSummFreq(minContext, summ + 4);
    const unsigned raised = (freq + 4) & 0xFF;
    SetFreq(foundState, raised);
    if (raised > kMaxFreq) Rescale();
    NextContext();
  }

  void UpdateOther() {  // another state of a context with many
    const std::uint32_t s = foundState;
    const unsigned freq = (Freq(s) + 4) & 0xFF;
    SetFreq(s, freq);
    SetSummFreq(minContext, SummFreq(minContext) + 4);
    // The state before was within kMaxFreq, so a frequency above that limit is also above its
    // neighbour's, and the rescale test can stand inside this one.
    if (freq > Freq(s - kStateSize)) {
      SwapStates(s, s - kStateSize);
      foundState = s - kStateSize;
      if (freq > kMaxFreq) Rescale();
    }
    NextContext();
  }

  void UpdateBinary() {
    const unsigned freq = Freq(foundState);
    // A frequency of 196 reads entry 195 of the row table, the first one of row 24, which is the
    // last row of binSumm.
    SetFreq(foundState, freq + (freq < 196));
    prevSuccess = 1;
    ++runLength;
    NextContext();
  }

  void UpdateAfterEscape() {
    SetSummFreq(minContext, SummFreq(minContext) + 4);
    const unsigned freq = (Freq(foundState) + 4) & 0xFF;
    SetFreq(foundState, freq);
    if (freq > kMaxFreq) Rescale();
    runLength = initRunLength;
    // Each escape raised orderFall, so the short way of NextContext cannot apply here.
    UpdateModel();
    minContext = maxContext;
  }

  int Decode(RangeSource& coder);
  int Finish(int symbol) { return broken ? kDamaged : symbol; }
};

int ModelI::Impl::Decode(RangeSource& coder) {
  // Filled at the first escape; 0 marks a symbol that a longer context has already ruled out.
  std::array<std::uint8_t, kSymbols> mask;
  std::uint32_t mc = minContext;
  if (broken || mc == 0) return kDamaged;
  if (NumStats(mc) != 0) {
    const unsigned count = NumStats(mc) + 1;
    std::uint32_t s = Stats(mc);
    if (!Fits(s, count * kStateSize)) return kDamaged;
    const unsigned summFreq = SummFreq(mc);
    const std::uint32_t threshold = coder.Threshold(summFreq == 0 ? 1 : summFreq);
    std::uint32_t hiCnt = Freq(s);
    if (threshold < hiCnt) {
      coder.Decode(0, hiCnt);
      foundState = s;
      // The symbol is read before the update, which may move or free the state.
      const unsigned symbol = Symbol(s);
      UpdateFirst();
      return Finish(static_cast<int>(symbol));
    }
    prevSuccess = 0;
    for (unsigned i = 1; i < count; ++i) {
      s += kStateSize;
      const unsigned freq = Freq(s);
      hiCnt += freq;
      if (hiCnt > threshold) {
        coder.Decode(hiCnt - freq, freq);
        foundState = s;
        const unsigned symbol = Symbol(s);
        UpdateOther();
        return Finish(static_cast<int>(symbol));
      }
    }
    if (threshold >= summFreq || broken) return kDamaged;
    // What lies above the states' frequencies, up to the sum, is the escape's share.
    coder.Decode(hiCnt, summFreq - hiCnt);
    mask.fill(0xFF);
    s = Stats(mc);
    for (unsigned i = 0; i < count; ++i, s += kStateSize) mask[Symbol(s)] = 0;
  } else {
    const std::uint32_t one = OneState(mc);
    const unsigned freq = Freq(one);
    const std::uint32_t suffix = Suffix(mc);
    if (freq == 0 || suffix == 0) return kDamaged;
    const unsigned row = kRows.statesToRow[freq - 1];
    // The four parts fill separate bits. Shifting runLength by 26 brings its sign bit to 20h, so a
    // negative run selects the upper 32 columns.
    const unsigned column = kUnitTables.statesToBinColumn[NumStats(suffix)] + prevSuccess +
                            Flags(mc) + ((static_cast<std::uint32_t>(runLength) >> 26) & 0x20);
    if (row >= kBinRows || column >= 64) return kDamaged;
    std::uint16_t& prob = binSumm[row][column];
    if (coder.DecodeBinary(prob)) {
      prob = BinaryHit(prob);
      foundState = one;
      const unsigned symbol = Symbol(one);
      UpdateBinary();
      return Finish(static_cast<int>(symbol));
    }
    prob = BinaryMiss(prob);
    // The upper four bits of the 14-bit estimate pick one of 16 starting escape shares.
    initEscape = kExpEscape[prob >> 10];
    mask.fill(0xFF);
    mask[Symbol(one)] = 0;
    prevSuccess = 0;
  }

  std::array<std::uint32_t, kSymbols> unmasked;
  for (unsigned escapes = 0; escapes < kMostEscapes && !broken; ++escapes) {
    // The number of symbols masked so far, less one, in the same form as NumStats. A suffix holds
    // all symbols of the context above it, so an equal count means it has nothing new and is
    // skipped without a decision.
    const unsigned numMasked = NumStats(minContext);
    unsigned climbs = 0;
    do {
      ++orderFall;
      mc = Suffix(minContext);
      // The root itself was escaped from.
      if (mc == 0) return Finish(kEndMark);
      minContext = mc;
      if (++climbs > kMostClimbs || broken) return kDamaged;
    } while (NumStats(mc) == numMasked);
    const unsigned count = NumStats(mc) + 1;
    if (NumStats(mc) < numMasked) return kDamaged;
    // With 3 states masked and 6 in this context, 5 - 2 makes 3 that are new. Finding fewer means
    // that the contexts do not nest as they must.
    const unsigned wanted = NumStats(mc) - numMasked;
    const std::uint32_t stats = Stats(mc);
    if (!Fits(stats, count * kStateSize)) return kDamaged;
    std::uint32_t hiCnt = 0;
    unsigned found = 0;
    for (unsigned i = 0; i < count && found < wanted; ++i) {
      const std::uint32_t s = stats + i * kStateSize;
      if (mask[base[s]] == 0) continue;
      hiCnt += base[s + 1];
      unmasked[found++] = s;
    }
    if (found != wanted) return kDamaged;
    std::uint32_t freqSum;
    See* escapeSee = MakeEscFreq(numMasked, freqSum);
    freqSum += hiCnt;
    const std::uint32_t threshold = coder.Threshold(freqSum);
    if (threshold < hiCnt) {
      std::uint32_t low = 0;
      unsigned k = 0;
      for (; k < found; ++k) {
        const std::uint32_t freq = base[unmasked[k] + 1];
        if (low + freq > threshold) break;
        low += freq;
      }
      if (k == found) return kDamaged;
      const std::uint32_t s = unmasked[k];
      coder.Decode(low, base[s + 1]);
      UpdateSee(escapeSee);
      foundState = s;
      const unsigned symbol = base[s];
      UpdateAfterEscape();
      return Finish(static_cast<int>(symbol));
    }
    if (threshold >= freqSum) return kDamaged;
    coder.Decode(hiCnt, freqSum - hiCnt);
    // An escape raises the estimate by the total it was coded in, so the next one from a like
    // context is expected sooner.
    escapeSee->summ = static_cast<std::uint16_t>(escapeSee->summ + freqSum);
    for (unsigned k = 0; k < found; ++k) mask[base[unmasked[k]]] = 0;
  }
  return kDamaged;
}

ModelI::ModelI() : impl_(std::make_unique<Impl>()) {}
ModelI::~ModelI() = default;

// The old block is freed before the new one is taken, so the model's contents are lost even if
// this fails. Restart must follow before symbols are decoded.
bool ModelI::Allocate(std::uint32_t memorySize) {
  if (memorySize < kMinMemory || memorySize > kMaxMemory) return false;
  std::free(impl_->base);
  // At least one byte before the text, so that no text position is 0.
  const std::uint32_t align = 4 - (memorySize & 3);
  // Zeroed, so that nothing the allocator looks at was never written.
  impl_->base = static_cast<std::uint8_t*>(std::calloc(std::size_t{align} + memorySize, 1));
  impl_->blockSize = impl_->base != nullptr ? align + memorySize : 0;
  impl_->memorySize = memorySize;
  impl_->alignOffset = align;
  return impl_->base != nullptr;
}

void ModelI::Restart(unsigned maxOrder, Restoration restoration) {
  impl_->maxOrder = std::clamp(maxOrder, kMinOrder, kMaxOrderI);
  impl_->restoration = restoration;
  // Without memory the model stays broken, and DecodeSymbol then gives kDamaged.
  impl_->broken = impl_->base == nullptr;
  impl_->dummySee = See{0, kPeriodBits, 64};
  if (impl_->base != nullptr) impl_->RestartModel();
}

int ModelI::DecodeSymbol(RangeSource& coder) {
  return impl_->Decode(coder);
}

}  // namespace ppmd

namespace {

constexpr std::size_t kInputBlock = 64 * 1024;
constexpr std::size_t kOutputBlock = 64 * 1024;
// The parameter word: the order less one, the memory in MiB less one, and
// the restoration.
constexpr unsigned kOrderMask = 0xF;
// A word of 1347h means order 8, a memory of 34h + 1, which is 53 MiB, and restoration 1.
constexpr unsigned kMemoryShift = 4;
constexpr unsigned kMemoryMask = 0xFF;
constexpr unsigned kRestorationShift = 12;
constexpr unsigned kFreezing = 2;

// The member's packed bytes in blocks, for the range decoder.
class BlockBytes {
 public:
  explicit BlockBytes(PackedInput& in)
      : in_(in), buffer_(std::make_unique<std::uint8_t[]>(kInputBlock)) {}
  // After the end it gives zeros and PastEnd stays true. The input is not asked again once it has
  // returned nothing.
  std::uint8_t Next() {
    if (at_ == size_) {
      size_ = pastEnd_ ? 0 : in_.Read(buffer_.get(), kInputBlock);
      at_ = 0;
      if (size_ == 0) {
        pastEnd_ = true;
        return 0;
      }
    }
    return buffer_[at_++];
  }
  bool PastEnd() const { return pastEnd_; }

 private:
  PackedInput& in_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  bool pastEnd_ = false;
};

}  // namespace

Outcome DecodeZipPpmd(PackedInput& in, Output& out, std::uint64_t maxModel) {
  BlockBytes bytes(in);
  const unsigned low = bytes.Next();
  // The low byte comes first and is read in a statement of its own, since two calls in one
  // expression have no fixed order.
  const unsigned word = low | (bytes.Next() << 8);
  if (bytes.PastEnd()) return Outcome{Result::CutShort, "the parameters are cut off", 0};
  const unsigned order = (word & kOrderMask) + 1;
  // The field allows 1 to 256 MiB, which fits in 32 bits.
  const std::uint32_t memory = (((word >> kMemoryShift) & kMemoryMask) + 1) << 20;
  const unsigned restoration = word >> kRestorationShift;
  if (order < ppmd::kMinOrder) return Outcome{Result::Damaged, "an order of 1", 0};
  if (restoration == kFreezing)
    return Outcome{Result::Unsupported, "restoration by freezing the model", 0};
  if (restoration > kFreezing)
    return Outcome{Result::Damaged, "a restoration method that is none", 0};
  if (memory > maxModel)
    return Outcome{Result::OverLimit,
                   "a model of " + std::to_string(memory >> 20) + " MiB, over the limit", 0};
  // With nothing to write, neither the model nor the range decoder is set up.
  if (out.Done()) return Outcome{Result::Ok, {}, 0};
  ppmd::ModelI model;
  if (!model.Allocate(memory)) return Outcome{Result::OverLimit, "no memory for the model", 0};
  ppmd::CarrylessRegisters registers;
  ppmd::CarrylessRange<BlockBytes> coder(registers, bytes);
  if (!coder.Init()) {
    if (bytes.PastEnd()) return Outcome{Result::CutShort, {}, 0};
    return Outcome{Result::Damaged, "a range code of all ones", 0};
  }
  // Freezing was refused above, so what is not 0 here is 1, the cut-off.
  model.Restart(order, restoration == 0 ? ppmd::Restoration::Restart : ppmd::Restoration::CutOff);
  auto block = std::make_unique<std::uint8_t[]>(kOutputBlock);
  Outcome fault;
  while (!out.Done() && fault.result == Result::Ok) {
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.Remaining(), kOutputBlock));
    std::size_t made = 0;
    while (made < want) {
      const int symbol = model.DecodeSymbol(coder);
      // Asked before the symbol is looked at, because input that ran out is read as zeros and
      // could pass for a symbol or for damage.
      if (coder.Starved()) {
        fault = Outcome{Result::CutShort, {}, 0};
        break;
      }
      if (symbol == ppmd::ModelI::kEndMark && !coder.Failed()) {
        fault = Outcome{Result::Damaged, "the data ends at its end mark before its size", 0};
        break;
      }
      if (symbol < 0 || coder.Failed()) {
        fault = Outcome{Result::Damaged, "damaged PPMd data", 0};
        break;
      }
      block[made++] = static_cast<std::uint8_t>(symbol);
    }
    // Bytes decoded before a fault are still written. The loop also ends when the output takes no
    // more.
    if (made > 0 && !out.Put(std::span<const std::uint8_t>(block.get(), made))) break;
  }
  // A full output is success by itself; no end mark is read after the stored size.
  if (out.Done()) return Outcome{Result::Ok, {}, out.Written()};
  Outcome outcome = out.Stop();
  // What the output has to report goes before the decoder's own fault.
  if (outcome.result == Result::Ok) outcome = fault;
  outcome.written = out.Written();
  return outcome;
}

}  // namespace sb::decode
