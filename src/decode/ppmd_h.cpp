// The model keeps all its records in one block as offsets from its start,
// as the encoder does: where a record lands decides when memory runs out
// and the model starts again, so the allocator must place every record
// where the encoder's placed it. The block holds the text seen so far at
// its bottom, then units of 12 bytes: states (symbol, frequency, successor)
// two to a unit, and contexts (number of states, frequency sum or the one
// state, states, suffix).
#include "decode/ppmd_h.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decode/ppmd_shared.h"

namespace sb::decode {

namespace ppmd {

namespace {

using namespace shared;

// Turns a 7z PPMd stream back into bytes by predicting each symbol from the contexts of the
// symbols before it. DecodePpmdH7z opens a decoder and pulls 64 KiB blocks through Read, which
// asks the model for one symbol at a time. The model asks the range coder where the code falls
// among its frequencies, tells it which slice was taken, then updates its own counts and contexts.
// Memory must be allocated before the model is restarted, and restarted before it decodes. A model
// that stops making sense sets broken, and a stream's first fault ends its reading.
constexpr std::uint32_t kGlueLimit = 0x10000;
// Fruitless searches of the larger lists allowed between two joinings of the free blocks.
constexpr unsigned kGlueCountFresh = 255;
constexpr std::uint16_t kStampFree = 0;
constexpr std::uint16_t kStampGuard = 1;
// A symbol's decoding climbs at most this many suffixes and escapes at
// most this many times: a model that asks for more is broken.
constexpr unsigned kMostClimbs = kMaxOrder + 2;
constexpr unsigned kMostEscapes = kSymbols + 1;

// Symbols from 40h up count as "high" in the contexts' indexes.
constexpr unsigned HighFlag(unsigned symbol) {
  // The 8 goes straight into a column number as bit 3. Decode doubles it to 16 for the flag of the
  // state's own symbol.
  return symbol >= 0x40 ? 8 : 0;
}

// Variant H's rows of the escape estimates, by the number of states not
// masked.
struct Tables {
  std::array<std::uint8_t, kSymbols> statesToSeeRow{};
};

// Rows 0, 1 and 2 serve one count each, and from then on row v serves v - 2 counts: index 3 gives
// row 3, indexes 4 and 5 row 4, indexes 6 to 8 row 5. The last index, 255, gives row 24, which is
// why see has 25 rows.
constexpr Tables MakeTables() {
  Tables t;
  unsigned row = 0;
  for (; row < 3; ++row) t.statesToSeeRow[row] = static_cast<std::uint8_t>(row);
  unsigned value = row;
  unsigned left = 1;
  for (unsigned i = row; i < kSymbols; ++i) {
    t.statesToSeeRow[i] = static_cast<std::uint8_t>(value);
    if (--left == 0) left = ++value - 2;
  }
  return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

// Records refer to each other by offset, and 0 means none. A successor is either an offset into
// the text, for a context not made yet, or the offset of a context.
struct ModelH::Impl : shared::Block {
  std::uint32_t memorySize = 0;
  std::uint32_t alignOffset = 0;

  // Text grows up from the bottom towards unitsStart, which moves down when the units run short.
  // Between loUnit and hiUnit lies the gap not handed out since the restart: states are cut from
  // its low end, contexts from its high end.
  std::uint32_t text = 0, unitsStart = 0, loUnit = 0, hiUnit = 0;
  unsigned glueCount = 0;
  // One list for each block size, linked through the first four bytes of the free blocks and ended
  // by 0.
  std::array<std::uint32_t, kIndexes> freeList{};

  // Decoding starts in minContext and moves it down the suffixes on an escape, while maxContext
  // stays at the longest context. The contexts from maxContext down to minContext are thus the
  // ones that lacked the symbol.
  std::uint32_t minContext = 0, maxContext = 0, foundState = 0;
  // orderFall counts how far the current context lies below the highest order. It rises with each
  // suffix climbed and falls as UpdateModel finds longer contexts again; at 0 no longer context
  // may be made.
  unsigned orderFall = 0, initEscape = 0, prevSuccess = 0, maxOrder = 0, hiBitsFlag = 0;
  // Of runLength just the sign is used, as one bit of the column in binSumm.
  std::int32_t runLength = 0, initRunLength = 0;

  // Rows go by the lone state's frequency less one, so that frequency must stay within 1 to 128.
  std::array<std::array<std::uint16_t, 64>, 128> binSumm{};
  std::array<std::array<See, 16>, 25> see{};
  See dummySee;


  // ---- records ----
  std::uint8_t Symbol(std::uint32_t s) { return U8(s); }
  std::uint8_t Freq(std::uint32_t s) { return U8(s + 1); }
  void SetFreq(std::uint32_t s, unsigned f) { Set8(s + 1, f); }
  std::uint32_t Successor(std::uint32_t s) { return U32(s + 2); }
  void SetSuccessor(std::uint32_t s, std::uint32_t v) { Set32(s + 2, v); }
  void CopyState(std::uint32_t to, std::uint32_t from) { Move(to, from, kStateSize); }
  void SwapStates(std::uint32_t a, std::uint32_t b) {
    if (!Fits(a, kStateSize) || !Fits(b, kStateSize)) return;
    std::uint8_t held[kStateSize];
    std::memcpy(held, base + a, kStateSize);
    std::memmove(base + a, base + b, kStateSize);
    std::memcpy(base + b, held, kStateSize);
  }

  unsigned NumStats(std::uint32_t c) { return U16(c); }
  void SetNumStats(std::uint32_t c, unsigned n) { Set16(c, n); }
  unsigned SummFreq(std::uint32_t c) { return U16(c + 2); }
  void SetSummFreq(std::uint32_t c, unsigned f) { Set16(c + 2, f); }
  std::uint32_t Stats(std::uint32_t c) { return U32(c + 4); }
  void SetStats(std::uint32_t c, std::uint32_t s) { Set32(c + 4, s); }
  std::uint32_t Suffix(std::uint32_t c) { return U32(c + 8); }
  void SetSuffix(std::uint32_t c, std::uint32_t s) { Set32(c + 8, s); }
  // The lone state lies over the frequency sum and the states' offset, bytes 2 to 7 of the
  // context. Setting either of those destroys it, so it must be copied out first.
  static std::uint32_t OneState(std::uint32_t c) { return c + 2; }

  // The state of symbol in context c; 0 (and broken) when it has none,
  // which a right model never asks for.
  std::uint32_t FindState(std::uint32_t c, unsigned symbol) {
    const unsigned n = NumStats(c);
    // A lone state is returned without comparing its symbol, so callers ask just where the symbol
    // is known to be present: a suffix context holds all the symbols of the longer one.
    if (n == 1) return OneState(c);
    if (n == 0 || n > kSymbols) {
      broken = true;
      return 0;
    }
    std::uint32_t s = Stats(c);
    for (unsigned i = 0; i < n && !broken; ++i, s += kStateSize)
      if (Symbol(s) == symbol) return s;
    broken = true;
    return 0;
  }

  // ---- the allocator ----
  static unsigned UnitsOf(unsigned index) { return kUnitTables.indexToUnits[index]; }
  // Gives the list of the smallest blocks that hold this many units. The block may therefore be
  // larger than asked, which callers test by comparing UnitsOf with the count.
  unsigned IndexOf(unsigned units) {
    if (units == 0 || units > kLargestUnits) {
      broken = true;
      return 0;
    }
    return kUnitTables.unitsToIndex[units - 1];
  }

  // The link overwrites the start of the block, so whatever is still wanted from it must be moved
  // out before this call.
  void InsertNode(std::uint32_t node, unsigned index) {
    Set32(node, freeList[index]);
    freeList[index] = node;
  }
  std::uint32_t RemoveNode(unsigned index) {
    const std::uint32_t node = freeList[index];
    freeList[index] = U32(node);
    return node;
  }
  // Keeps the front of the block for the caller and files the rest. A rest that matches no list is
  // cut in two: were there lists for 4 and 6 units but not 5, a rest of 5 would become 4 units
  // and, behind them, 1.
  void SplitBlock(std::uint32_t block, unsigned oldIndex, unsigned newIndex) {
    const unsigned units = UnitsOf(oldIndex) - UnitsOf(newIndex);
    block += UnitsOf(newIndex) * kUnitSize;
    unsigned index = IndexOf(units);
    if (UnitsOf(index) != units) {
      const unsigned lower = UnitsOf(--index);
      // The smallest lists step by one unit, so a remainder of n units belongs in list n - 1.
      InsertNode(block + lower * kUnitSize, units - lower - 1);
    }
    InsertNode(block, index);
  }

  // Joins neighbouring free blocks and sorts them into the lists again. A
  // free block is stamped 0 in its first two bytes, where every record in
  // use holds a nonzero count or a nonzero symbol-and-frequency pair.
  void GlueFreeBlocks() {
    glueCount = kGlueCountFresh;
    // The gap may hold leftovers that look like a free block. The nonzero stamp stops a free block
    // that ends at loUnit from growing into it. With an empty gap a record in use may begin there,
    // so nothing is written.
    if (loUnit != hiUnit) Set16(loUnit, kStampGuard);
    // One list of every free block, each with its size in units and the
    // next in its third field.
    std::uint32_t n = 0;
    for (unsigned i = 0; i < kIndexes; ++i) {
      std::uint32_t next = freeList[i];
      freeList[i] = 0;
      while (next != 0 && !broken) {
        const std::uint32_t node = next;
        // The link must be read before the stamp, which overwrites its first two bytes.
        next = U32(node);
        Set16(node, kStampFree);
        Set16(node + 2, UnitsOf(i));
        Set32(node + 4, n);
        // Each block goes in front, so the joining below starts with the blocks of the largest
        // lists. That order decides which block takes in which, and so where later records land.
        n = node;
      }
    }
    std::uint32_t head = n;
    // Each block takes in the free blocks right after it. A block taken in
    // keeps a size of 0; one taken in before its turn comes is dropped from
    // the list then, so that the filling below, which writes list links
    // over the blocks it files, never meets it (one taken in after its turn
    // is met before the block that took it in is filed, still with its 0).
    std::uint32_t linkToHere = 0;  // the block whose link leads here; 0: head
    while (n != 0 && !broken) {
      const std::uint32_t node = n;
      std::uint32_t units = U16(node + 2);
      n = U32(node + 4);
      if (units == 0) {
        if (linkToHere == 0)
          head = n;
        else
          Set32(linkToHere + 4, n);
        continue;
      }
      linkToHere = node;
      for (;;) {
        // The root context fills the last unit of memory and is not freed, so the place after a
        // free block still lies inside the memory.
        const std::uint32_t next = node + units * kUnitSize;
        const unsigned nextUnits = U16(next + 2);
        // The joined size has to fit its 16-bit field: 0xFFFF units can still be written, while
        // 0x10000 would be stored as 0 and read as a block already taken in.
        if (U16(next) != kStampFree || units + nextUnits >= kGlueLimit || nextUnits == 0 || broken)
          break;
        units += nextUnits;
        Set16(node + 2, units);
        Set16(next + 2, 0);
      }
    }
    for (n = head; n != 0 && !broken;) {
      std::uint32_t node = n;
      unsigned units = U16(node + 2);
      n = U32(node + 4);
      if (units == 0) continue;
      // A long run is filed as blocks of the largest size until no more than one such block is
      // left. A run of exactly kLargestUnits skips the loop and is filed whole below.
      for (; units > kLargestUnits; units -= kLargestUnits, node += kLargestUnits * kUnitSize)
        InsertNode(node, kIndexes - 1);
      unsigned index = IndexOf(units);
      if (UnitsOf(index) != units) {
        const unsigned lower = UnitsOf(--index);
        InsertNode(node + lower * kUnitSize, units - lower - 1);
      }
      InsertNode(node, index);
    }
  }

  // The last resort, in a fixed order: join the free blocks if that is due, split a block from a
  // larger list, and finally take space from the top of the text area. 0 means that memory has run
  // out, and the callers then restart the model.
  std::uint32_t AllocUnitsRare(unsigned index) {
    // A restart leaves the count at 0, so the first shortage joins the blocks at once.
    if (glueCount == 0) {
      GlueFreeBlocks();
      if (freeList[index] != 0) return RemoveNode(index);
    }
    unsigned i = index;
    do {
      if (++i == kIndexes) {
        const std::uint32_t bytes = UnitsOf(index) * kUnitSize;
        --glueCount;
        // The comparison is strict so that unitsStart stays above text: with 24 bytes between
        // them, a request for 24 is refused.
        if (unitsStart - text > bytes) return unitsStart -= bytes;
        return 0;
      }
    } while (freeList[i] == 0);
    const std::uint32_t block = RemoveNode(i);
    SplitBlock(block, i, index);
    return block;
  }

  // The free list comes before the gap here, while AllocContext tries the gap first. Swapping
  // either order would place records elsewhere than the encoder did.
  std::uint32_t AllocUnits(unsigned index) {
    if (freeList[index] != 0) return RemoveNode(index);
    const std::uint32_t bytes = UnitsOf(index) * kUnitSize;
    if (hiUnit - loUnit >= bytes) {
      const std::uint32_t block = loUnit;
      loUnit += bytes;
      return block;
    }
    return AllocUnitsRare(index);
  }

  std::uint32_t AllocContext() {
    // The gap is a whole number of units, so when it is not empty it has room for a context.
    if (hiUnit != loUnit) return hiUnit -= kUnitSize;
    if (freeList[0] != 0) return RemoveNode(0);
    return AllocUnitsRare(0);
  }

  // ---- the model ----
  void RestartModel() {
    freeList.fill(0);
    text = alignOffset;
    hiUnit = text + memorySize;
    // About seven eighths of the memory go to units and the rest to text. Dividing first keeps the
    // units whole: of 1048576 bytes, 131072 / 12 gives 10922, times 7 times 12 is 917448 for
    // units, leaving 131128 for text.
    loUnit = unitsStart = hiUnit - memorySize / 8 / kUnitSize * 7 * kUnitSize;
    glueCount = 0;
    orderFall = maxOrder;
    // Order 6 starts at -7, and orders from 12 up start at -13.
    runLength = initRunLength = -static_cast<std::int32_t>(std::min(maxOrder, 12u)) - 1;
    prevSuccess = 0;

    hiUnit -= kUnitSize;
    const std::uint32_t root = hiUnit;
    const std::uint32_t states = loUnit;
    loUnit += kSymbols / 2 * kUnitSize;
    minContext = maxContext = root;
    // Decode looks at the last found symbol even for the first one, so foundState must point at a
    // real state from the start.
    foundState = states;
    SetNumStats(root, kSymbols);
    // The 256 symbols count 1 each and the one left over is the escape. An escape from the root
    // has no suffix to go to, and so spells the end mark.
    SetSummFreq(root, kSymbols + 1);
    SetStats(root, states);
    SetSuffix(root, 0);
    for (unsigned i = 0; i < kSymbols; ++i) {
      const std::uint32_t s = states + i * kStateSize;
      Set8(s, i);
      SetFreq(s, 1);
      SetSuccessor(s, 0);
    }
    for (unsigned i = 0; i < binSumm.size(); ++i)
      for (unsigned k = 0; k < kInitBinEscape.size(); ++k) {
        const auto value = static_cast<std::uint16_t>(kBinaryTotal - kInitBinEscape[k] / (i + 2));
        // The starting estimates depend on the low three bits of the column alone, so each group
        // of eight columns gets the same values.
        for (unsigned m = 0; m < 64; m += 8) binSumm[i][k + m] = value;
      }
    for (unsigned i = 0; i < see.size(); ++i)
      for (See& s : see[i]) {
        s.shift = kPeriodBits - 4;
        // Shifted back down, row i starts with an escape estimate of 5 * i + 10: 10 in row 0, 130
        // in row 24.
        s.summ = static_cast<std::uint16_t>((5 * i + 10) << s.shift);
        s.count = 4;
      }
    dummySee = See{0, kPeriodBits, 64};
  }

  // Makes the contexts that the found state's successor in the text stands
  // for: from the found state's context down the suffixes to the first
  // that has a context of its own after the symbol. 0 when memory runs out
  // (or the model is broken).
  std::uint32_t CreateSuccessors() {
    std::uint32_t c = minContext;
    std::uint32_t upBranch = Successor(foundState);
    const unsigned symbol = Symbol(foundState);
    std::array<std::uint32_t, kMaxOrder> pending;
    unsigned numPending = 0;
    // With orderFall at 0 the found state already belongs to a context of the highest order, so no
    // longer one is made for it. UpdateModel then points it at the context made for its suffix.
    if (orderFall != 0) pending[numPending++] = foundState;
    while (Suffix(c) != 0 && !broken) {
      c = Suffix(c);
      const std::uint32_t s = FindState(c, symbol);
      const std::uint32_t successor = Successor(s);
      // States that share the text offset still lack a context. A different successor is a context
      // that exists already, and the new ones are chained onto it.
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
    if (numPending == 0 || broken) {
      broken = true;
      return 0;
    }
    // The text at this offset is the symbol that followed last time. It becomes the lone state of
    // every new context, with the offset after it as successor.
    const unsigned newSymbol = U8(upBranch);
    ++upBranch;
    unsigned newFreq;
    if (NumStats(c) == 1) {
      newFreq = Freq(OneState(c));
    } else {
      const std::uint32_t s = FindState(c, newSymbol);
      // The frequency is scaled from the share the symbol has in c. With a sum of 20 over 4
      // states, a frequency of 5 gives cf 4 and s0 12, so newFreq is 2; a frequency of 11 gives cf
      // 10 and s0 6, so it is 1 + 25 / 12 + 1 = 4.
      const std::uint32_t cf = std::uint32_t{Freq(s)} - 1;
      const std::uint32_t s0 = std::uint32_t{SummFreq(c)} - NumStats(c) - cf;
      if (2 * cf <= s0) {
        newFreq = 1 + (5 * cf > s0);
      } else {
        if (s0 == 0) {
          broken = true;
          return 0;
        }
        newFreq = 1 + (2 * cf + s0 - 1) / (2 * s0) + 1;
      }
    }
    do {
      const std::uint32_t child = AllocContext();
      // Some pending states may already point at new contexts here. The chain is left half made
      // because the caller restarts the whole model.
      if (child == 0) return 0;
      SetNumStats(child, 1);
      Set8(OneState(child), newSymbol);
      SetFreq(OneState(child), newFreq);
      SetSuccessor(OneState(child), upBranch);
      SetSuffix(child, c);
      // The pending states are taken in reverse, shortest context first, so that each new context
      // can name the one before it as its suffix. The last one made is the longest and is
      // returned.
      SetSuccessor(pending[--numPending], child);
      c = child;
    } while (numPending != 0);
    return c;
  }

  // Learns the symbol just decoded: raises it in the suffix context, finds or makes the next
  // context, then adds the symbol to the contexts that escaped. If memory runs out at any step the
  // model restarts, and the symbol already decoded still stands.
  void UpdateModel() {
    const unsigned symbol = Symbol(foundState);
    const unsigned foundFreq = Freq(foundState);
    if (foundFreq < kMaxFreq / 4 && Suffix(minContext) != 0) {
      // The symbol counts in the suffix context too.
      const std::uint32_t c = Suffix(minContext);
      if (NumStats(c) == 1) {
        const std::uint32_t s = OneState(c);
        if (Freq(s) < 32) SetFreq(s, Freq(s) + 1);
      } else {
        std::uint32_t s = FindState(c, symbol);
        if (broken) return;
        // One swap is enough to keep the order roughly by frequency. The first state has no
        // neighbour before it, hence the first test.
        if (s != Stats(c) && Freq(s) >= Freq(s - kStateSize)) {
          SwapStates(s, s - kStateSize);
          s -= kStateSize;
        }
        // This context is not rescaled here, so its count stops rising short of the limit.
        if (Freq(s) < kMaxFreq - 9) {
          SetFreq(s, Freq(s) + 2);
          SetSummFreq(c, SummFreq(c) + 2);
        }
      }
    }

    if (orderFall == 0) {
      minContext = maxContext = CreateSuccessors();
      if (minContext == 0) {
        if (!broken) RestartModel();
        return;
      }
      SetSuccessor(foundState, minContext);
      return;
    }

    Set8(text, symbol);
    ++text;
    if (text >= unitsStart) {
      RestartModel();
      return;
    }
    // The offset just after the symbol, where the next one will be written. New states carry it
    // until a context is needed there.
    std::uint32_t maxSuccessor = text;
    std::uint32_t minSuccessor = Successor(foundState);
    if (minSuccessor != 0) {
      if (minSuccessor <= maxSuccessor) {
        const std::uint32_t made = CreateSuccessors();
        if (made == 0) {
          if (!broken) RestartModel();
          return;
        }
        minSuccessor = made;
      }
      // Back at the highest order, the states added below get the real context as successor in
      // place of the text offset. The byte just written is given back if there are such states to
      // add.
      if (--orderFall == 0) {
        maxSuccessor = minSuccessor;
        if (maxContext != minContext) --text;
      }
    } else {
      // A symbol without a successor has been followed by nothing yet: it remembers the place in
      // the text, and decoding goes on in the same context.
      SetSuccessor(foundState, maxSuccessor);
      minSuccessor = minContext;
    }

    const std::uint32_t mc = minContext;
    std::uint32_t c = maxContext;
    minContext = maxContext = minSuccessor;
    if (c == mc) return;
    const unsigned ns = NumStats(mc);
    // The sum of the deciding context less one for each state and less the rest of the found
    // symbol's count; it weighs the new states' frequencies below.
    const std::uint32_t s0 = std::uint32_t{SummFreq(mc)} - ns - (foundFreq - 1);
    unsigned climbs = 0;
    do {
      if (++climbs > kMostClimbs || c == 0) {
        broken = true;
        return;
      }
      const unsigned ns1 = NumStats(c);
      std::uint32_t sum;
      if (ns1 != 1) {
        if (ns1 == 0 || ns1 >= kSymbols) {
          broken = true;
          return;
        }
        if ((ns1 & 1) == 0) {
          // The states fill their units: one unit more.
          const unsigned oldUnits = ns1 >> 1;
          const unsigned index = IndexOf(oldUnits);
          // When both sizes round up to the same list, the block already has a spare unit and can
          // stay. Otherwise the states move before the old block is filed, as the list link
          // overwrites its first state.
          if (index != IndexOf(oldUnits + 1)) {
            const std::uint32_t block = AllocUnits(index + 1);
            if (block == 0) {
              RestartModel();
              return;
            }
            const std::uint32_t old = Stats(c);
            Move(block, old, oldUnits * kUnitSize);
            InsertNode(old, index);
            SetStats(c, block);
          }
        }
        sum = SummFreq(c);
        // A context with far fewer states than the deciding one gets more room for escapes. With
        // ns 8, ns1 2 and sum 10, both tests hold and the sum becomes 10 + 1 + 2 = 13.
        sum += (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (sum <= 8 * ns1));
      } else {
        const std::uint32_t s = AllocUnits(0);
        if (s == 0) {
          RestartModel();
          return;
        }
        const std::uint32_t one = OneState(c);
        unsigned freq = Freq(one);
        // The lone state is copied out before SetStats, which writes over its successor.
        CopyState(s, one);
        SetStats(c, s);
        freq = freq < kMaxFreq / 4 - 1 ? freq * 2 : kMaxFreq - 4;
        SetFreq(s, freq);
        sum = freq + initEscape + (ns > 3);
      }
      const std::uint32_t s = Stats(c) + ns1 * kStateSize;
      // The new frequency grows with the symbol's share in the deciding context. With sum 13,
      // foundFreq 5 and s0 40, cf is 190 and sf 53: under 6 * 53, so the frequency is 1 + 1 + 0 =
      // 2 and the sum 16. With s0 15, sf is 28, and the frequency is 4 and the sum 17.
      std::uint32_t cf = 2 * (sum + 6) * foundFreq;
      const std::uint32_t sf = s0 + sum;
      Set8(s, symbol);
      SetNumStats(c, ns1 + 1);
      SetSuccessor(s, maxSuccessor);
      if (cf < 6 * sf) {
        cf = 1 + (cf > sf) + (cf >= 4 * sf);
        sum += 3;
      } else {
        cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
        sum += cf;
      }
      SetSummFreq(c, sum);
      SetFreq(s, cf);
      c = Suffix(c);
    } while (c != mc && !broken);
  }

  // Halves the context's frequencies, keeping the states sorted, and in a
  // context of the highest order drops those that fall to 0.
  void Rescale() {
    const std::uint32_t mc = minContext;
    const std::uint32_t stats = Stats(mc);
    const unsigned numStats = NumStats(mc);
    if (numStats < 2 || numStats > kSymbols) {
      broken = true;
      return;
    }
    std::uint32_t s = foundState;
    if (!Fits(stats, numStats * kStateSize)) return;
    if (s < stats || (s - stats) % kStateSize != 0 || (s - stats) / kStateSize >= numStats) {
      broken = true;
      return;
    }
    // The found state goes to the front whatever its frequency, and the others shift up by one.
    if (s != stats) {
      std::uint8_t held[kStateSize];
      std::memcpy(held, base + s, kStateSize);
      std::memmove(base + stats + kStateSize, base + stats, s - stats);
      std::memcpy(base + stats, held, kStateSize);
      s = stats;
    }
    unsigned sumFreq = Freq(s);
    // What remains after every state's frequency has been taken off is the escape's share.
    unsigned escFreq = SummFreq(mc) - sumFreq;
    // Below the highest order the halving rounds up, so a frequency of 1 stays 1. At the highest
    // order it rounds down to 0 and the state is dropped.
    const unsigned adder = orderFall != 0;
    sumFreq = (sumFreq + 4 + adder) >> 1;
    SetFreq(s, sumFreq);
    for (unsigned i = 1; i < numStats; ++i) {
      s += kStateSize;
      unsigned freq = Freq(s);
      escFreq -= freq;
      freq = (freq + adder) >> 1;
      sumFreq += freq;
      SetFreq(s, freq);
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
    // The states are sorted, so those that fell to 0 stand together at the end. Each one dropped
    // adds 1 to the escape's share.
    if (Freq(s) == 0) {
      unsigned removed = 0;
      do {
        ++removed;
        s -= kStateSize;
      } while (Freq(s) == 0 && s != stats);
      escFreq += removed;
      const unsigned numStatsNew = numStats - removed;
      SetNumStats(mc, numStatsNew);
      const unsigned n0 = (numStats + 1) >> 1;
      if (numStatsNew == 1) {
        unsigned freq = Freq(stats);
        // A lone state has no sum to hold the escape's share, so its frequency is halved along
        // with that share until the share is at most 1: 20 with a share of 6 becomes 10 with 3,
        // then 5 with 1.
        do {
          escFreq >>= 1;
          freq = (freq + 1) >> 1;
        } while (escFreq > 1);
        const std::uint32_t one = OneState(mc);
        // Copying writes over the sum and the states' offset, so this path returns without setting
        // a sum. The old block is filed after the copy for the same reason as elsewhere.
        CopyState(one, stats);
        SetFreq(one, freq);
        foundState = one;
        InsertNode(stats, IndexOf(n0));
        return;
      }
      const unsigned n1 = (numStatsNew + 1) >> 1;
      if (n0 != n1) {
        const unsigned i0 = IndexOf(n0);
        const unsigned i1 = IndexOf(n1);
        if (i0 != i1) {
          // A free block of the right size is preferred, and the larger one is then filed whole.
          // Without one the states stay put and the tail of their block is split off; the gap is
          // not used.
          if (freeList[i1] != 0) {
            const std::uint32_t block = RemoveNode(i1);
            SetStats(mc, block);
            Move(block, stats, n1 * kUnitSize);
            InsertNode(stats, i0);
          } else {
            SplitBlock(stats, i0, i1);
          }
        }
      }
    }
    // The escape's share is halved rounding up: 7 becomes 7 - 3 = 4.
    SetSummFreq(mc, sumFreq + escFreq - (escFreq >> 1));
    foundState = Stats(mc);
  }

  // Picks the escape estimate for the states not yet masked and returns it for the caller to
  // adjust once the outcome is known. Decode has made sure that at least one state is unmasked, so
  // the row lookup does not start below 0.
  See* MakeEscFreq(unsigned numMasked, std::uint32_t& escFreq) {
    const std::uint32_t mc = minContext;
    const unsigned numStats = NumStats(mc);
    // A context with all symbols, as the root has, gets a fixed count of 1. Updates to dummySee
    // therefore do not affect the decoding. The root also has no suffix for the comparison below.
    if (numStats == kSymbols) {
      escFreq = 1;
      return &dummySee;
    }
    const unsigned nonMasked = numStats - numMasked;
    const unsigned column = (nonMasked < std::uint32_t{NumStats(Suffix(mc))} - numStats) +
                            2 * (SummFreq(mc) < 11 * numStats) + 4 * (numMasked > nonMasked) +
                            hiBitsFlag;
    See* s = &see[kTables.statesToSeeRow[nonMasked - 1]][column];
    const unsigned r = s->summ >> s->shift;
    // The estimate is taken out of the running sum now. If the escape happens again, Decode adds
    // the whole frequency total back, which raises later estimates.
    s->summ = static_cast<std::uint16_t>(s->summ - r);
    escFreq = r + (r == 0);
    return s;
  }

  void NextContext() {
    const std::uint32_t c = Successor(foundState);
    // Text lies below every record, so a successor above text is a finished context and can be
    // entered directly. Anything else, or a lower order, needs UpdateModel.
    if (orderFall == 0 && c > text)
      minContext = maxContext = c;
    else
      UpdateModel();
  }

  void UpdateFirst() {  // the first state of a context with many
    const unsigned freq = Freq(foundState);
    const unsigned summ = SummFreq(minContext);
    // Judged on the counts before they are raised: 6 of a sum of 11 counts as a success, 6 of 12
    // does not.
    prevSuccess = 2 * freq > summ;
    runLength += static_cast<std::int32_t>(prevSuccess);
    SetSummFreq(minContext, summ + 4);
    SetFreq(foundState, freq + 4);
    if (freq + 4 > kMaxFreq) Rescale();
    NextContext();
  }

  void UpdateOther() {  // another state of a context with many
    const std::uint32_t s = foundState;
    const unsigned freq = Freq(s) + 4;
    SetSummFreq(minContext, SummFreq(minContext) + 4);
    SetFreq(s, freq);
    if (freq > Freq(s - kStateSize)) {
      SwapStates(s, s - kStateSize);
      foundState = s - kStateSize;
      // The neighbour's count is within kMaxFreq, so a count beyond it has also passed the
      // neighbour. The test is therefore needed just inside this branch.
      if (freq > kMaxFreq) Rescale();
    }
    NextContext();
  }

  void UpdateAfterEscape() {
    const unsigned freq = Freq(foundState) + 4;
    runLength = initRunLength;
    SetSummFreq(minContext, SummFreq(minContext) + 4);
    SetFreq(foundState, freq);
    if (freq > kMaxFreq) Rescale();
    // The longer contexts that escaped still lack the symbol, so the shortcut in NextContext
    // cannot be taken.
    UpdateModel();
  }

  int Decode(RangeSource& coder);
  // The update that follows a symbol can break the model, and the symbol is then reported as
  // damage.
  int Finish(int symbol) { return broken ? kDamaged : symbol; }
};

// Tries the current context first, then climbs to shorter ones on each escape, leaving out symbols
// already ruled out. Returns the symbol, kEndMark or kDamaged. Every count taken from the coder
// must be answered by one Decode with the matching slice.
int ModelH::Impl::Decode(RangeSource& coder) {
  std::array<std::uint8_t, kSymbols> mask;
  std::uint32_t mc = minContext;
  unsigned numStats = NumStats(mc);
  if (numStats == 0 || numStats > kSymbols || broken) return kDamaged;
  if (numStats != 1) {
    std::uint32_t s = Stats(mc);
    const unsigned summFreq = SummFreq(mc);
    const std::uint32_t count = coder.Threshold(summFreq);
    std::uint32_t hiCnt = Freq(s);
    if (count < hiCnt) {
      coder.Decode(0, hiCnt);
      foundState = s;
      // Read before the update, which may move the state or restart the model.
      const unsigned symbol = Symbol(s);
      UpdateFirst();
      return Finish(static_cast<int>(symbol));
    }
    prevSuccess = 0;
    for (unsigned i = 1; i < numStats; ++i) {
      s += kStateSize;
      const unsigned freq = Freq(s);
      hiCnt += freq;
      if (hiCnt > count) {
        coder.Decode(hiCnt - freq, freq);
        foundState = s;
        const unsigned symbol = Symbol(s);
        UpdateOther();
        return Finish(static_cast<int>(symbol));
      }
    }
    if (count >= summFreq || broken) return kDamaged;
    coder.Decode(hiCnt, summFreq - hiCnt);
    hiBitsFlag = HighFlag(Symbol(foundState));
    // A mask of 0xFF lets a frequency through and 0 blanks it, so the sums below can skip
    // ruled-out symbols with a plain AND.
    mask.fill(0xFF);
    s = Stats(mc);
    for (unsigned i = 0; i < numStats; ++i, s += kStateSize) mask[Symbol(s)] = 0;
  } else {
    const std::uint32_t s = OneState(mc);
    const unsigned freq = Freq(s);
    const std::uint32_t suffix = Suffix(mc);
    const unsigned suffixStats = suffix != 0 ? NumStats(suffix) : 0;
    if (freq == 0 || freq > binSumm.size() || suffixStats == 0 || suffixStats > kSymbols)
      return kDamaged;
    hiBitsFlag = HighFlag(Symbol(foundState));
    // The flags fill separate bits of the column: 1 for the last success, 8 for the last symbol,
    // 16 for this one and 32 for a negative runLength, whose sign bit 31 lands on bit 5 after the
    // shift by 26.
    const unsigned column = prevSuccess + kUnitTables.statesToBinColumn[suffixStats - 1] +
                            hiBitsFlag + 2 * HighFlag(Symbol(s)) +
                            ((static_cast<std::uint32_t>(runLength) >> 26) & 0x20);
    std::uint16_t& prob = binSumm[freq - 1][column];
    if (coder.DecodeBinary(prob)) {
      prob = BinaryHit(prob);
      foundState = s;
      const unsigned symbol = Symbol(s);
      prevSuccess = 1;
      ++runLength;
      // The frequency stops at 128, the last row of binSumm.
      SetFreq(s, freq + (freq < 128));
      NextContext();
      return Finish(static_cast<int>(symbol));
    }
    prob = BinaryMiss(prob);
    // Kept for UpdateModel, which adds it to the sum when this lone state is given company.
    initEscape = kExpEscape[(prob >> 10) & 15];
    mask.fill(0xFF);
    mask[Symbol(s)] = 0;
    prevSuccess = 0;
  }

  for (unsigned escapes = 0; escapes < kMostEscapes && !broken; ++escapes) {
    mc = minContext;
    const unsigned numMasked = NumStats(mc);
    unsigned climbs = 0;
    do {
      ++orderFall;
      if (Suffix(mc) == 0) return Finish(kEndMark);
      mc = Suffix(mc);
      if (++climbs > kMostClimbs || broken) return kDamaged;
    } while (NumStats(mc) == numMasked);
    numStats = NumStats(mc);
    if (numStats < numMasked || numStats > kSymbols) return kDamaged;
    minContext = mc;
    const std::uint32_t stats = Stats(mc);
    // The loops below read the memory directly, so the whole run of states is checked once here.
    if (!Fits(stats, numStats * kStateSize)) return kDamaged;
    std::uint32_t hiCnt = 0;
    for (unsigned i = 0; i < numStats; ++i) {
      const std::uint32_t s = stats + i * kStateSize;
      hiCnt += base[s + 1] & mask[base[s]];
    }
    std::uint32_t freqSum;
    See* escapeSee = MakeEscFreq(numMasked, freqSum);
    freqSum += hiCnt;
    const std::uint32_t count = coder.Threshold(freqSum);
    if (count < hiCnt) {
      std::uint32_t s = stats;
      std::uint32_t low = 0;
      unsigned i = 0;
      for (; i < numStats; ++i, s += kStateSize) {
        const std::uint32_t freq = base[s + 1] & mask[base[s]];
        if (low + freq > count) break;
        low += freq;
      }
      if (i == numStats) return kDamaged;
      // The unmasked frequency is right here: a masked state adds nothing to low and so cannot be
      // the one that passes count.
      const std::uint32_t freq = base[s + 1];
      coder.Decode(low, freq);
      UpdateSee(escapeSee);
      foundState = s;
      const unsigned symbol = base[s];
      UpdateAfterEscape();
      return Finish(static_cast<int>(symbol));
    }
    if (count >= freqSum) return kDamaged;
    coder.Decode(hiCnt, freqSum - hiCnt);
    escapeSee->summ = static_cast<std::uint16_t>(escapeSee->summ + freqSum);
    for (unsigned i = 0; i < numStats; ++i) mask[base[stats + i * kStateSize]] = 0;
  }
  return kDamaged;
}

ModelH::ModelH() : impl_(std::make_unique<Impl>()) {}
ModelH::~ModelH() = default;

// A refused size leaves the present block as it is, but a failed allocation has already freed it.
// The padding makes the end of the block a multiple of 4: a size of 2049 gets 3 bytes in front,
// 2052 in all.
bool ModelH::Allocate(std::uint32_t memorySize) {
  if (memorySize < kMinMemory || memorySize > kMaxMemory) return false;
  std::free(impl_->base);
  const std::uint32_t align = (4 - memorySize) & 3;
  // Zeroed, so that nothing the allocator looks at was never written.
  impl_->base = static_cast<std::uint8_t*>(std::calloc(std::size_t{align} + memorySize, 1));
  impl_->blockSize = impl_->base != nullptr ? align + memorySize : 0;
  impl_->memorySize = memorySize;
  impl_->alignOffset = align;
  return impl_->base != nullptr;
}

void ModelH::Restart(unsigned maxOrder) {
  impl_->maxOrder = std::clamp(maxOrder, kMinOrder, kMaxOrder);
  // Without memory the model starts out broken, so decoding yields kDamaged.
  impl_->broken = impl_->base == nullptr;
  if (impl_->base != nullptr) impl_->RestartModel();
}

int ModelH::DecodeSymbol(RangeSource& coder) {
  return impl_->Decode(coder);
}

}  // namespace ppmd

namespace {

constexpr std::size_t kInputBlock = 64 * 1024;
constexpr std::size_t kOutputBlock = 64 * 1024;
constexpr std::uint32_t kRangeTop = 1u << 24;
constexpr std::size_t kPropertiesSize = 5;

}  // namespace

// 7z's range decoder: 32-bit code and range, a byte at a time whenever the
// range falls under 2^24.
struct PpmdH7zDecoder::Coder final : ppmd::RangeSource {
  explicit Coder(PackedInput& input)
      : in(input), buffer(std::make_unique<std::uint8_t[]>(kInputBlock)) {}

  // Past the end it gives zeros. That alone is no fault, since the coder reads ahead of what it
  // has decided; starved is set when a further decision is asked for.
  std::uint8_t Next() {
    if (at == size) {
      size = pastEnd ? 0 : in.Read(buffer.get(), kInputBlock);
      at = 0;
      if (size == 0) {
        pastEnd = true;
        return 0;
      }
    }
    return buffer[at++];
  }
  // The stream starts with a zero byte; a code of all ones cannot be.
  bool Init() {
    code = 0;
    range = 0xFFFFFFFFu;
    const bool zeroFirst = Next() == 0;
    for (int i = 0; i < 4; ++i) code = (code << 8) | Next();
    return zeroFirst && code != 0xFFFFFFFFu;
  }
  void Normalize() {
    // Two bytes are enough: a range of at least 2^24 divided by a total of up to 2^16 leaves at
    // least 2^8, and two shifts bring that back to 2^24. The bound also ends the loop for a range
    // of 0.
    for (int i = 0; i < 2 && range < kRangeTop; ++i) {
      code = (code << 8) | Next();
      range <<= 8;
    }
  }
  // Leaves range divided by total, and Decode relies on that, so the two must be called in turn.
  std::uint32_t Threshold(std::uint32_t total) override {
    if (pastEnd) starved = true;
    range /= total;
    if (range == 0) {
      failed = true;
      // The largest count lies beyond any total, so the model takes its damage path, while failed
      // tells Read the cause.
      return 0xFFFFFFFFu;
    }
    return code / range;
  }
  void Decode(std::uint32_t start, std::uint32_t size0) override {
    code -= start * range;
    range *= size0;
    Normalize();
  }
  bool DecodeBinary(std::uint32_t size0) override {
    if (pastEnd) starved = true;
    // The chance is given in parts of 2^14. The division is done here, so no Threshold call comes
    // before this one.
    const std::uint32_t bound = (range >> 14) * size0;
    const bool first = code < bound;
    if (first) {
      range = bound;
    } else {
      code -= bound;
      range -= bound;
    }
    Normalize();
    return first;
  }

  PackedInput& in;
  std::unique_ptr<std::uint8_t[]> buffer;
  std::size_t at = 0;
  std::size_t size = 0;
  bool pastEnd = false;
  bool starved = false;  // a decision was taken on bytes past the end
  bool failed = false;   // a total over the range
  std::uint32_t code = 0;
  std::uint32_t range = 0;
};

PpmdH7zDecoder::PpmdH7zDecoder(PackedInput& in, unsigned order)
    : coder_(std::make_unique<Coder>(in)), order_(order) {}

PpmdH7zDecoder::~PpmdH7zDecoder() = default;

std::unique_ptr<PpmdH7zDecoder> PpmdH7zDecoder::Open(std::span<const std::uint8_t> properties,
                                                     PackedInput& in, const Limits& limits,
                                                     Outcome& refusal) {
  // A null return comes with the reason in refusal. Nothing is read from the input yet; that waits
  // for the first Read.
  refusal = Outcome{};
  if (properties.size() < kPropertiesSize) {
    refusal = Outcome{Result::Damaged, "PPMd properties of the wrong size", 0};
    return nullptr;
  }
  const unsigned order = properties[0];
  // The memory size is stored low byte first. The top byte is widened to unsigned before its
  // shift, which could overflow an int.
  const std::uint32_t memory = properties[1] | (properties[2] << 8) | (properties[3] << 16) |
                               (std::uint32_t{properties[4]} << 24);
  if (order < ppmd::kMinOrder || order > ppmd::kMaxOrder || memory < ppmd::kMinMemory ||
      memory > ppmd::kMaxMemory) {
    refusal = Outcome{Result::Damaged, "PPMd properties out of range", 0};
    return nullptr;
  }
  // Tested before allocating, so a stream cannot claim more memory than the limits grant.
  if (memory > limits.maxDictionary) {
    refusal = Outcome{Result::OverLimit,
                      "a PPMd model of " + std::to_string((memory + (1u << 20) - 1) >> 20) +
                          " MiB, over the limit",
                      0};
    return nullptr;
  }
  std::unique_ptr<PpmdH7zDecoder> decoder(new PpmdH7zDecoder(in, order));
  if (!decoder->model_.Allocate(memory)) {
    refusal = Outcome{Result::OverLimit, "no memory for the PPMd model", 0};
    return nullptr;
  }
  return decoder;
}

bool PpmdH7zDecoder::Start() {
  started_ = true;
  model_.Restart(order_);
  if (coder_->Init()) return true;
  fault_.result = coder_->pastEnd ? Result::CutShort : Result::Damaged;
  fault_.detail = coder_->pastEnd ? "the PPMd data ends early" : "damaged PPMd data";
  return false;
}

// Returns fewer bytes than asked just at the end mark or at a fault, and 0 on later calls, as both
// are remembered. Bytes made before a fault are still handed over.
std::size_t PpmdH7zDecoder::Read(std::uint8_t* buffer, std::size_t count) {
  if (fault_.result != Result::Ok || endMark_ || count == 0) return 0;
  if (!started_ && !Start()) return 0;
  std::size_t made = 0;
  while (made < count) {
    const int symbol = model_.DecodeSymbol(*coder_);
    // Tested before the symbol is looked at, because a symbol or end mark decided on made-up zeros
    // means nothing.
    if (coder_->starved) {
      fault_ = Outcome{Result::CutShort, "the PPMd data ends early", 0};
      break;
    }
    if (symbol == ppmd::ModelH::kEndMark && !coder_->failed) {
      endMark_ = true;
      break;
    }
    if (symbol < 0 || coder_->failed) {
      fault_ = Outcome{Result::Damaged, "damaged PPMd data", 0};
      break;
    }
    buffer[made++] = static_cast<std::uint8_t>(symbol);
  }
  return made;
}

Outcome DecodePpmdH7z(std::span<const std::uint8_t> properties, PackedInput& in, Output& out,
                      const Limits& limits) {
  Outcome refusal;
  std::unique_ptr<PpmdH7zDecoder> decoder = PpmdH7zDecoder::Open(properties, in, limits, refusal);
  if (!decoder) return refusal;
  auto block = std::make_unique<std::uint8_t[]>(kOutputBlock);
  while (!out.Done()) {
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.Remaining(), kOutputBlock));
    // A short read is handed on before the loop ends, so the output keeps what was decoded before
    // a fault.
    const std::size_t got = decoder->Read(block.get(), want);
    if (got > 0 && !out.Put(std::span<const std::uint8_t>(block.get(), got))) break;
    if (got < want) break;
  }
  // Once the wanted size is written the result is Ok, and what follows in the stream, an end mark
  // included, is not examined.
  if (out.Done()) return Outcome{Result::Ok, {}, out.Written()};
  // The output's own reason for stopping goes first, then the decoder's fault. If neither has one,
  // the end mark came too early.
  Outcome outcome = out.Stop();
  if (outcome.result == Result::Ok) {
    outcome = decoder->Fault();
    if (outcome.result == Result::Ok)
      outcome = Outcome{Result::Damaged, "the PPMd data ends at its end mark before its size", 0};
  }
  outcome.written = out.Written();
  return outcome;
}

}  // namespace sb::decode
