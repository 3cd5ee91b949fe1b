// RAR 1.5: LZ77 whose codes adapt as they go. Fixed prefix codes are picked
// by running averages of what came before; the bytes, the high bits of the
// distances and the flag bytes that tell literals from matches are sent as
// ranks in tables that move each value up as it is used; and the weights of
// literals against matches decide which of the two the shorter flag means.
// A run of literals switches to a mode that sends them plainly.
#include <string>
#include <string_view>

#include "decode/rar_lz.h"

namespace sb::decode::rar {

namespace {

// The counts of each array must add up to the symbols of its code: 256 for the two length codes,
// 257 for the five byte codes. BuildRuns trusts these sums and checks no bound.
struct Run {
  std::uint8_t length;
  std::uint16_t count;
};

// The fixed codes, as runs of code lengths in symbol order.
constexpr std::array<Run, 10> LengthRunsA = {
    {{2, 2}, {3, 1}, {4, 2}, {5, 2}, {6, 4}, {7, 5}, {8, 4}, {9, 4}, {10, 8}, {12, 224}}};
constexpr std::array<Run, 10> LengthRunsB = {
    {{3, 5}, {4, 2}, {5, 2}, {6, 4}, {7, 5}, {8, 4}, {9, 4}, {10, 8}, {11, 2}, {12, 220}}};
constexpr std::array<Run, 5> ByteRuns0 = {{{4, 8}, {5, 8}, {6, 8}, {7, 9}, {12, 224}}};
constexpr std::array<Run, 7> ByteRuns1 = {
    {{5, 4}, {6, 40}, {7, 16}, {8, 16}, {9, 4}, {11, 47}, {12, 130}}};
constexpr std::array<Run, 6> ByteRuns2 = {{{5, 2}, {6, 5}, {7, 46}, {8, 64}, {9, 116}, {10, 24}}};
constexpr std::array<Run, 5> ByteRuns3 = {{{6, 2}, {7, 14}, {8, 202}, {9, 33}, {10, 6}}};
constexpr std::array<Run, 2> ByteRuns4 = {{{8, 255}, {9, 2}}};
constexpr unsigned ByteCodes = 5;
constexpr unsigned ByteSymbols = 257;
// The 257th symbol. It lies past the end of a ranking of 256 values, so each user of a byte code
// has to refuse it, fold it to 0 or, in the plain mode, shift it down by one.
constexpr unsigned NoByte = 256;

// The selectors of a short match, in four given codes: the second pair
// after the stream has toggled its alternative, the first of each pair
// while the selectors' average is low.
struct ShortCode {
  // The bits as a number, the first one read on top: 0x05 with length 3 is 101.
  std::uint8_t code;
  std::uint8_t length;  // 0: no such selector
};
using ShortTable = std::array<ShortCode, 15>;
using ShortHead = std::array<ShortCode, 9>;
// Selectors 0 to 8 differ from code to code; 9 to 13 are the same in all,
// and 14 is in the alternatives only.
constexpr std::array<ShortCode, 5> ShortTail = {
    {{0x0C, 4}, {0x08, 4}, {0x12, 5}, {0x26, 6}, {0x27, 6}}};
constexpr ShortCode FarCode = {0x0B, 4};

// Without the alternative, entry 14 keeps length 0. ShortSelector looks for lengths from 1 up, so
// that entry is never matched.
constexpr ShortTable ShortCodes(const ShortHead& head, bool alternative) {
  ShortTable table{};
  for (std::size_t i = 0; i < head.size(); ++i) table[i] = head[i];
  for (std::size_t i = 0; i < ShortTail.size(); ++i) table[head.size() + i] = ShortTail[i];
  if (alternative) table.back() = FarCode;
  return table;
}

constexpr ShortHead LowAltHead = {{{0x00, 1},
                                   {0x0A, 4},
                                   {0x0D, 4},
                                   {0x0E, 4},
                                   {0x1E, 5},
                                   {0x3E, 6},
                                   {0x7E, 7},
                                   {0xFE, 8},
                                   {0xFF, 8}}};
constexpr ShortHead HighAltHead = {{{0x00, 2},
                                    {0x02, 3},
                                    {0x03, 3},
                                    {0x0A, 4},
                                    {0x0D, 4},
                                    {0x0E, 4},
                                    {0x1E, 5},
                                    {0x3E, 6},
                                    {0x3F, 6}}};
// The first codes take a selector of 3 bits where the alternatives have
// one of 4.
constexpr ShortHead WithShort(ShortHead head, std::size_t at) {
  // 101 is the beginning of both 1010, the selector it replaces, and 1011, which is FarCode. The
  // code stays free of prefixes only because the tables built with it leave FarCode out. The place
  // given must be that of 0x0A: 1 in the low head, 3 in the high one.
  head[at] = {0x05, 3};
  return head;
}
constexpr ShortTable ShortLowAlt = ShortCodes(LowAltHead, true);
constexpr ShortTable ShortLow = ShortCodes(WithShort(LowAltHead, 1), false);
constexpr ShortTable ShortHighAlt = ShortCodes(HighAltHead, true);
constexpr ShortTable ShortHigh = ShortCodes(WithShort(HighAltHead, 3), false);
constexpr unsigned LongestShortCode = 8;

// The selectors: 0 to 8 a near distance from the short-offset table, 9 the
// last match again, 10 to 13 a recent distance, 14 a far one.
constexpr unsigned NearSelectors = 9;
constexpr unsigned RepeatSelector = 9;
constexpr unsigned FarSelector = 14;
constexpr unsigned ToggleSelector = 10;
// Symbol 255 of length code A, plus 2. With selector 10 it is no match but switches the short
// codes.
constexpr std::uint32_t ToggleLength = 0x101;
constexpr unsigned RepeatsBeforeAsking = 2;
constexpr unsigned FarBits = 15;
constexpr std::uint32_t FarBase = 0x8000;

// The running averages' starts and the points where they change a code.
constexpr unsigned LiteralStart = 0x3500;
// Literal counts how many of these steps the average has reached, so four steps pick among five
// codes. The starting average of 0x3500 lies between the first two and picks code 1.
constexpr std::array<unsigned, 4> LiteralSteps = {0xE00, 0x3600, 0x5E00, 0x7600};
// Two steps, so LongMatch uses only byte codes 0 to 2 for the high part of a distance.
constexpr std::array<unsigned, 2> OffsetSteps = {0x700, 0x2900};
constexpr unsigned LengthByCodeB = 122;
constexpr unsigned LengthByCodeA = 64;
constexpr unsigned SelectorHigh = 37;
constexpr unsigned UnaryLengths = 8;
constexpr unsigned NearShift = 7;
constexpr unsigned PlainDistanceShift = 5;
constexpr std::uint32_t NearLimitLow = 0x2001;
constexpr std::uint32_t NearLimitHigh = 0x7F00;
constexpr unsigned NearAverageHigh = 0xB0;
constexpr unsigned LiteralAverageHigh = 0x2A00;
constexpr std::uint32_t ShortDistance = 256;
constexpr unsigned WeightStart = 0x80;
constexpr unsigned WeightStep = 16;
constexpr unsigned WeightTop = 0xFF;
constexpr unsigned WeightAfterTop = 0x90;
constexpr unsigned PlainAfterLiterals = 16;
// The limits of the use counts before a table is ranked afresh.
constexpr unsigned FlagLimit = 0xFF;
// A limit may be at most 0xFF: the use count fills the low 8 bits of an entry, and one more use
// would carry into the value above it.
constexpr unsigned LiteralLimit = 0xA1;
constexpr unsigned OffsetLimit = 0xFF;
constexpr unsigned RankGroups = 8;
constexpr unsigned RankGroupSize = 32;

struct FixedCodes {
  Code lengthA, lengthB;
  std::array<Code, ByteCodes> bytes;
};

// Spreads the runs into one code length per symbol; the symbols they cover, 256 or 257, become the
// size of the code.
template <std::size_t N>
void BuildRuns(Code& code, const std::array<Run, N>& runs) {
  std::array<std::uint8_t, ByteSymbols> lengths{};
  std::size_t at = 0;
  for (const Run& run : runs) {
    for (unsigned i = 0; i < run.count; ++i) lengths[at++] = run.length;
  }
  code.Build(lengths.data(), at);
}

// Built on the first call and shared by all decoders from then on, which only read it.
const FixedCodes& Fixed() {
  static const FixedCodes codes = [] {
    FixedCodes built;
    BuildRuns(built.lengthA, LengthRunsA);
    BuildRuns(built.lengthB, LengthRunsB);
    BuildRuns(built.bytes[0], ByteRuns0);
    BuildRuns(built.bytes[1], ByteRuns1);
    BuildRuns(built.bytes[2], ByteRuns2);
    BuildRuns(built.bytes[3], ByteRuns3);
    BuildRuns(built.bytes[4], ByteRuns4);
    return built;
  }();
  return codes;
}

// Keeps the order of the values but grades their use counts anew: the first 32 entries get 7, the
// next 32 get 6, down to 0 for the last. start[n] is the index of the first entry with count n, so
// start[7] is 0, start[6] is 32 and start[0] is 224. Lookup relies on the counts never rising
// along the table.
void Rerank(Rar15Context::Ranking& ranking) {
  for (unsigned group = 0; group < RankGroups; ++group) {
    for (unsigned i = 0; i < RankGroupSize; ++i) {
      unsigned& entry = ranking.table[group * RankGroupSize + i];
      entry = (entry & ~0xFFu) | (RankGroups - 1 - group);
    }
  }
  ranking.start.fill(0);
  for (unsigned count = 0; count + 1 < RankGroups; ++count) {
    ranking.start[count] = (RankGroups - 1 - count) * RankGroupSize;
  }
}

// The value at rank index, which moves to the front of those used as often
// as it: false where the table has lost its order (never in RAR's own).
bool Lookup(Rar15Context::Ranking& ranking, unsigned limit, unsigned index, unsigned& value) {
  unsigned entry = ranking.table[index];
  // The counts are at most 7 after ranking afresh, so once is enough. The entry has to be read
  // again, as its count has changed.
  if ((entry & 0xFF) >= limit) {
    Rerank(ranking);
    entry = ranking.table[index];
  }
  // The entry changes places with the first of its count and goes up by one, which puts it at the
  // end of the group above; start moves on past it. Just after Rerank, index 40 has count 6: it
  // goes to index 32 with count 7, and start[6] becomes 33.
  const unsigned to = ranking.start[entry & 0xFF]++;
  if (to > index) return false;
  ranking.table[index] = ranking.table[to];
  ranking.table[to] = entry + 1;
  value = entry >> 8;
  return true;
}

// Literals and offsets begin in plain order, flags counting down: rank 0 is 0, rank 1 is 255, rank
// 2 is 254. Only the offsets get graded counts here; the other two tables begin with all counts at
// 0.
void Start(Rar15Context& c) {
  for (unsigned i = 0; i < 256; ++i) {
    c.flags.table[i] = ((0u - i) & 0xFF) << 8;
    c.literals.table[i] = i << 8;
    c.offsets.table[i] = i << 8;
    c.shortOffsets[i] = i;
  }
  Rerank(c.offsets);
  c.literalAverage = LiteralStart;
  c.nearLimit = NearLimitLow;
  c.literalWeight = c.matchWeight = WeightStart;
  c.started = true;
}

// A decaying sum that settles near the mean value times 2^shift. With shift 8, 0x3500 stands for
// ranks of about 53; adding rank 10 gives 13578, less 53, so 13525. The value goes in before the
// decay, and swapping the two would change the result.
void Average(unsigned& average, unsigned value, unsigned shift) {
  average += value;
  average -= average >> shift;
}

// One weight up, and the other halved when it tops out.
void Weigh(unsigned& up, unsigned& other) {
  // From 0x80, the eighth step in a row reaches 0x100: this weight falls back to 0x90 and the
  // other is halved, so the one in use stays ahead.
  up += WeightStep;
  if (up > WeightTop) {
    up = WeightAfterTop;
    other >>= 1;
  }
}

class Decoder {
 public:
  Decoder(Member& m, Bits& bits) : m_(m), bits_(bits), c_(m.State().rar15), fixed_(Fixed()) {}

  Outcome Run();

 private:
  // Each step: nothing, or why the stream is wrong.
  std::string_view Literal();
  std::string_view LongMatch();
  std::string_view ShortMatch();
  bool FlagBit(std::string_view& why);
  unsigned Symbol(const Code& code) { return code.Decode(bits_); }
  unsigned ShortSelector(const ShortTable& table);
  // What a match leaves for the ones after it.
  enum class Keep { Nothing, Last, Recent };
  std::string_view Match(std::uint32_t distance, std::uint32_t length, Keep keep);

  Member& m_;
  Bits& bits_;
  Rar15Context& c_;
  const FixedCodes& fixed_;
  // What starts afresh with each member.
  unsigned flagByte_ = 0;
  // Bits of flagByte_ still unread, taken from the top down.
  unsigned flagBits_ = 0;
  bool plain_ = false;
  // Touched by short matches alone: literals and long matches in between do not reset it.
  unsigned lastRepeats_ = 0;
};

// Reads bit by bit and compares with the codes of that length. No code begins another, so the
// first hit is the right one.
unsigned Decoder::ShortSelector(const ShortTable& table) {
  unsigned code = 0;
  for (unsigned length = 1; length <= LongestShortCode; ++length) {
    code = code << 1 | bits_.Take(1);
    for (unsigned value = 0; value < table.size(); ++value) {
      if (table[value].length == length && table[value].code == code) return value;
    }
  }
  return Code::Invalid;
}

std::string_view Decoder::Match(std::uint32_t distance, std::uint32_t length, Keep keep) {
  // A ring of the last four distances; oldAt is the next place to write.
  if (keep == Keep::Recent) c_.oldDistances[c_.oldAt++ & 3] = distance;
  if (keep != Keep::Nothing) {
    c_.lastDistance = distance;
    c_.lastLength = length;
  }
  // Bits past the end make the distance meaningless, so nothing is copied. Run sees the overrun
  // itself and reports it, hence the empty reason.
  if (bits_.Overrun()) return {};
  return m_.Copy(distance, length) ? std::string_view{} : FarDistance;
}

// False means either a 0 bit or a failure, so callers must look at why before they act on it.
bool Decoder::FlagBit(std::string_view& why) {
  if (flagBits_ == 0) {
    const unsigned index = Symbol(fixed_.bytes[2]);
    if (index == Code::Invalid || index == NoByte ||
        !Lookup(c_.flags, FlagLimit, index, flagByte_)) {
      why = UnknownCode;
      return false;
    }
    flagBits_ = 8;
  }
  --flagBits_;
  return (flagByte_ >> flagBits_) & 1;
}

std::string_view Decoder::Literal() {
  unsigned pick = 0;
  while (pick < LiteralSteps.size() && c_.literalAverage >= LiteralSteps[pick]) ++pick;
  unsigned index = Symbol(fixed_.bytes[pick]);
  if (index == Code::Invalid) return UnknownCode;
  // In the plain mode symbol 0 is an escape and symbols 1 to 256 are ranks 0 to 255. Elsewhere
  // symbols 0 to 255 are the ranks themselves and 256 folds to 0.
  if (plain_) {
    if (index == 0) {
      // After the escape, a 1 ends the mode and a 0 brings a short match of 3 or 4 bytes. Neither
      // touches the averages, the weights or the remembered distances.
      if (bits_.Take(1) != 0) {
        plain_ = false;
        c_.literalRun = 0;
        return {};
      }
      const std::uint32_t length = bits_.Take(1) != 0 ? 4 : 3;
      const unsigned high = Symbol(fixed_.bytes[2]);
      if (high == Code::Invalid) return UnknownCode;
      const std::uint32_t distance = high << PlainDistanceShift | bits_.Take(PlainDistanceShift);
      return Match(distance, length, Keep::Nothing);
    }
    --index;
  } else {
    index &= 0xFF;
    // The count is tested before it goes up, so the 17th literal in a row is the first that can
    // switch. It must also have used the last bit of the flag byte, because plain literals read no
    // flags.
    if (c_.literalRun++ >= PlainAfterLiterals && flagBits_ == 0) plain_ = true;
  }
  // The average follows the rank, not the byte it stands for, so it must be fed before Lookup
  // turns one into the other.
  Average(c_.literalAverage, index, 8);
  Weigh(c_.literalWeight, c_.matchWeight);
  unsigned byte = 0;
  if (!Lookup(c_.literals, LiteralLimit, index, byte)) return UnknownCode;
  if (!bits_.Overrun()) m_.Literal(static_cast<std::uint8_t>(byte));
  return {};
}

std::string_view Decoder::LongMatch() {
  c_.literalRun = 0;
  Weigh(c_.matchWeight, c_.literalWeight);
  unsigned raw = 0;
  // The average uses shift 5, so the limits 122 and 64 mean raw lengths of about 4 and 2. Below
  // them the length is the number of 0 bits before a 1: 0001 gives 3. Eight zeros mean that 8
  // plain bits follow.
  if (c_.lengthAverage >= LengthByCodeB) {
    raw = Symbol(fixed_.lengthB);
  } else if (c_.lengthAverage >= LengthByCodeA) {
    raw = Symbol(fixed_.lengthA);
  } else {
    while (raw < UnaryLengths && bits_.Take(1) == 0 && !bits_.Overrun()) ++raw;
    if (raw == UnaryLengths) raw = bits_.Take(8);
  }
  if (raw == Code::Invalid) return UnknownCode;
  unsigned pick = 0;
  while (pick < OffsetSteps.size() && c_.offsetAverage >= OffsetSteps[pick]) ++pick;
  const unsigned index = Symbol(fixed_.bytes[pick]);
  if (index == Code::Invalid || index == NoByte) return UnknownCode;
  unsigned high = 0;
  if (!Lookup(c_.offsets, OffsetLimit, index, high)) return UnknownCode;
  const std::uint32_t distance = high << NearShift | bits_.Take(NearShift);
  // With raw 0, distance 100 gives 3 + 8 = 11, distance 0x1000 gives 3, and distance 0x2001 gives
  // 4 while the limit is low.
  std::uint32_t length = raw + 3;
  if (distance >= c_.nearLimit) ++length;
  if (distance <= ShortDistance) length += 8;
  // The limit for the next match is set from the averages as they were before this one, while the
  // test on raw 0 below still needs the limit this match was read under. Moving these steps puts
  // the decoder out of step with the stream.
  const unsigned oldLimit = c_.nearLimit;
  const bool far = c_.nearAverage > NearAverageHigh ||
                   (c_.literalAverage >= LiteralAverageHigh && c_.lengthAverage < LengthByCodeA);
  c_.nearLimit = far ? NearLimitHigh : NearLimitLow;
  Average(c_.lengthAverage, raw, 5);
  Average(c_.offsetAverage, index, 8);
  if (raw == 0 && distance <= oldLimit) {
    // Up to 255 the decay takes nothing away, so this adds 1; at 255 it stays there. Raw lengths 1
    // and 4 leave the average alone.
    Average(c_.nearAverage, 1, 8);
  } else if (raw != 1 && raw != 4 && c_.nearAverage > 0) {
    --c_.nearAverage;
  }
  return Match(distance, length, Keep::Recent);
}

std::string_view Decoder::ShortMatch() {
  c_.literalRun = 0;
  // After two repeats one bit asks for another. A 1 leaves the counter at 2, so the next short
  // match asks again; a 0 clears it and a selector follows.
  if (lastRepeats_ == RepeatsBeforeAsking) {
    if (bits_.Take(1) != 0) return Match(c_.lastDistance, c_.lastLength, Keep::Nothing);
    lastRepeats_ = 0;
  }
  const bool high = c_.selectorAverage >= SelectorHigh;
  const ShortTable& table = high ? (c_.altShortCodes ? ShortHighAlt : ShortHigh)
                                 : (c_.altShortCodes ? ShortLowAlt : ShortLow);
  const unsigned selector = ShortSelector(table);
  if (selector == Code::Invalid) return UnknownCode;
  if (selector < NearSelectors) {
    lastRepeats_ = 0;
    // Only the near selectors feed this average, and the table for this match was chosen before
    // the update.
    Average(c_.selectorAverage, selector, 4);
    const unsigned symbol = Symbol(fixed_.bytes[2]);
    if (symbol == Code::Invalid) return UnknownCode;
    const unsigned index = symbol & 0xFF;
    const std::uint32_t distance = c_.shortOffsets[index];
    // A used offset moves up a single place, not to the front as in the rankings. Offsets are
    // stored less one, so 0 to 255 stand for distances 1 to 256.
    if (index != 0) {
      c_.shortOffsets[index] = c_.shortOffsets[index - 1];
      c_.shortOffsets[index - 1] = distance;
    }
    return Match(distance + 1, selector + 2, Keep::Recent);
  }
  if (selector == RepeatSelector) {
    ++lastRepeats_;
    return Match(c_.lastDistance, c_.lastLength, Keep::Nothing);
  }
  lastRepeats_ = 0;
  if (selector < FarSelector) {
    // Selector 10 takes the newest distance in the ring and 13 the oldest of the four.
    const std::uint32_t distance = c_.oldDistances[(c_.oldAt - (selector - RepeatSelector)) & 3];
    const unsigned symbol = Symbol(fixed_.lengthA);
    if (symbol == Code::Invalid) return UnknownCode;
    std::uint32_t length = symbol + 2;
    // This has to be tested before the additions for distance, which could otherwise turn another
    // length into 0x101 or hide this one.
    if (length == ToggleLength && selector == ToggleSelector) {
      c_.altShortCodes = !c_.altShortCodes;
      return {};
    }
    if (distance > ShortDistance) ++length;
    if (distance >= c_.nearLimit) ++length;
    return Match(distance, length, Keep::Recent);
  }
  const unsigned symbol = Symbol(fixed_.lengthB);
  if (symbol == Code::Invalid) return UnknownCode;
  // Distances 32768 to 65535, just beyond what LongMatch can express with its 8 + 7 bits. They
  // become the last match but do not enter the ring.
  const std::uint32_t distance = bits_.Take(FarBits) + FarBase;
  return Match(distance, symbol + 5, Keep::Last);
}

Outcome Decoder::Run() {
  // The tables and averages outlive this decoder in the member's state, so they are set up only
  // where that has not been done yet.
  if (!c_.started) Start(c_);
  const std::uint64_t size = m_.Out().StoredSize();
  while (m_.Made() < size) {
    if (m_.MakeRoom() != Member::Flow::Go) break;
    std::string_view why;
    if (plain_) {
      why = Literal();
    } else {
      // A flag of 1 means the kind with the greater weight, 01 the other kind and 00 a short
      // match. Equal weights, as at the start, make the literal the short one. The weights are
      // compared before the flags are read, and short matches leave them unchanged.
      const bool expectMatch = c_.matchWeight > c_.literalWeight;
      if (FlagBit(why)) {
        why = expectMatch ? LongMatch() : Literal();
      } else if (why.empty() && FlagBit(why)) {
        why = expectMatch ? Literal() : LongMatch();
      } else if (why.empty()) {
        why = ShortMatch();
      }
    }
    // Tested before why, since reading past the end can also produce a bad code, and that would be
    // reported as damage.
    if (bits_.Overrun()) return m_.Fail(Result::CutShort, {}, true);
    if (!why.empty()) return m_.Fail(Result::Damaged, why, false);
  }
  return m_.Finish();
}

}  // namespace

Outcome DecodeRar15(Member& member, Bits& bits) {
  Decoder decoder(member, bits);
  return decoder.Run();
}

}  // namespace sb::decode::rar
