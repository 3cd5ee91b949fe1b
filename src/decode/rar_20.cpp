// RAR 2.0: LZ77 over three Huffman tables (literals and lengths, distances,
// lengths after a recent distance), or in audio mode one table a channel of
// deltas from an adaptive predictor; the tables change inside a member, and
// a solid member may go on with the tables of the one before.
#include <string>

#include "decode/rar_lz.h"

namespace sb::decode::rar {

namespace {

// DecodeRar20 makes one member's bytes, a symbol a turn, until the stored size is reached. What
// must outlast a table change or a member sits in Rar20Context: code lengths, built tables,
// predictors, the ring of recent distances and the last match. ReadTables has to succeed before a
// symbol is decoded, and picks by one bit whether the turns after it go through DecodeAudio or the
// match branches.
constexpr unsigned Literals = 256;
constexpr unsigned RepeatLast = 256;
// Symbols 257 to 260 pick one of four recent distances, and 261 to 268 are short matches.
constexpr unsigned FirstShort = 261;
constexpr unsigned NewTables = 269;
// Length symbols run from 270 to 297, so their 28 slots index LengthSlots just as the 28 repeat
// codes do.
constexpr unsigned FirstLength = 270;
constexpr unsigned AudioNewTables = 256;
constexpr std::size_t LiteralCodes = 298;
constexpr std::size_t RepeatCodes = 28;
constexpr std::size_t TableCodes = LiteralCodes + DistanceSlots20 + RepeatCodes;
constexpr std::uint32_t MinMatch = 3;
constexpr std::uint32_t MinRecentMatch = 2;
constexpr std::uint32_t ShortMatch = 2;
// Far matches are longer by one for each of these distances they reach.
constexpr std::uint32_t NearDistance = 0x101;
constexpr std::uint32_t MidDistance = 0x2000;
constexpr std::uint32_t FarDistanceAt = 0x40000;
constexpr unsigned AudioTaps = 5;
// A last table code is looked for only where this many bytes are left.
constexpr std::uint64_t LastTablesRoom = 5;

Result ReadTables(Rar20Context& c, Bits& bits, std::string& why) {
  c.audioBlock = bits.Take(1) != 0;
  // A 1 bit keeps the lengths of the tables before in the array handed to ReadCodeLengths.
  if (bits.Take(1) == 0) c.oldLengths.fill(0);
  std::size_t count = TableCodes;
  if (c.audioBlock) {
    c.channels = bits.Take(2) + 1;
    // New tables may bring fewer channels: going from four to two with channel at 3 would index a
    // table not built here.
    if (c.channel >= c.channels) c.channel = 0;
    count = Rar20Context::AudioSymbols * c.channels;
  }
  // Stays false until every table is built, so after a failure a later solid member reads its own
  // tables.
  c.tablesRead = false;
  const Result result = ReadCodeLengths(bits, LengthRuns::Rar20, c.oldLengths.data(), count, why);
  if (result != Result::Ok) return result;
  const std::uint8_t* lengths = c.oldLengths.data();
  bool built = true;
  if (c.audioBlock) {
    for (unsigned i = 0; i < c.channels; ++i) {
      built = built && c.audio[i].Build(lengths + i * Rar20Context::AudioSymbols,
                                        Rar20Context::AudioSymbols);
    }
  } else {
    built = c.literals.Build(lengths, LiteralCodes) &&
            c.distances.Build(lengths + LiteralCodes, DistanceSlots20) &&
            c.repeats.Build(lengths + LiteralCodes + DistanceSlots20, RepeatCodes);
  }
  if (!built) {
    why = BadTable;
    return Result::Damaged;
  }
  c.tablesRead = true;
  return Result::Ok;
}

// The symbol is the prediction minus the byte, modulo 256: with 100 predicted, 3 gives 97 and 250
// gives 106.
std::uint8_t DecodeAudio(Rar20Context& c, unsigned delta) {
  Rar20Context::Predictor& p = c.predictors[c.channel];
  ++p.count;
  // Shifts from the oldest down, since each line needs the value the next one overwrites. With
  // lastDelta 5 and d[0] 2, d[1] becomes 3 and d[0] 5.
  p.d[3] = p.d[2];
  p.d[2] = p.d[1];
  p.d[1] = p.lastDelta - p.d[0];
  p.d[0] = p.lastDelta;
  // channelDelta is shared by the channels, so this tap carries the change of the channel decoded
  // just before.
  const std::array<int, AudioTaps> taps = {p.d[0], p.d[1], p.d[2], p.d[3], c.channelDelta};
  const int byte =
      (p.weights.Predict(p.lastByte, taps.data(), AudioTaps) - static_cast<int>(delta)) & 0xFF;
  p.weights.Learn(static_cast<std::int8_t>(delta) * 8, taps.data(), AudioTaps,
                  (p.count & 0x1F) == 0);
  // Must come before lastByte is replaced. The cast wraps the change: from 250 to 4 is 10, not
  // -246.
  c.channelDelta = p.lastDelta = static_cast<std::int8_t>(byte - p.lastByte);
  p.lastByte = byte;
  return static_cast<std::uint8_t>(byte);
}

std::uint32_t SlotValue(Bits& bits, std::uint32_t base, unsigned extra) {
  return base + bits.Take(extra);
}

}  // namespace

Outcome DecodeRar20(Member& m, Bits& bits, std::uint64_t packedSize) {
  Rar20Context& c = m.State().rar20;
  std::string why;
  auto fail = [&](Result result, std::string_view what) {
    return m.Fail(result, what, bits.Overrun());
  };
  const std::uint64_t size = m.Out().StoredSize();
  if (!m.Solid() || !c.tablesRead) {
    if (const Result result = ReadTables(c, bits, why); result != Result::Ok)
      return fail(result, why);
  }
  auto copy = [&](std::uint32_t length, std::uint32_t distance) {
    // oldAt names the next slot to fill, so the newest distance is at oldAt - 1. Repeats pass here
    // too and push out the oldest.
    c.lastDistance = c.oldDistances[c.oldAt++ & 3] = distance;
    c.lastLength = length;
    return m.Copy(distance, length);
  };
  while (m.Made() < size) {
    // Every step reads bits: past the end of them nothing goes on.
    if (bits.Overrun()) return fail(Result::CutShort, {});
    // Leaving here keeps Made() below size, so the look for closing tables is skipped too.
    if (m.MakeRoom() != Member::Flow::Go) break;
    if (c.audioBlock) {
      const unsigned symbol = c.audio[c.channel].Decode(bits);
      // Tested before the symbol, so running out of bits is told as CutShort even where they form
      // no code.
      if (bits.Overrun()) return fail(Result::CutShort, {});
      if (symbol == Code::Invalid) return fail(Result::Damaged, UnknownCode);
      if (symbol == AudioNewTables) {
        if (const Result result = ReadTables(c, bits, why); result != Result::Ok)
          return fail(result, why);
        continue;
      }
      m.Literal(DecodeAudio(c, symbol));
      if (++c.channel == c.channels) c.channel = 0;
      continue;
    }
    const unsigned symbol = c.literals.Decode(bits);
    if (symbol == Code::Invalid) return fail(Result::Damaged, UnknownCode);
    if (symbol < Literals) {
      if (bits.Overrun()) return fail(Result::CutShort, {});
      m.Literal(static_cast<std::uint8_t>(symbol));
      continue;
    }
    bool copied = true;
    if (symbol >= FirstLength) {
      const unsigned slot = symbol - FirstLength;
      std::uint32_t length =
          SlotValue(bits, LengthSlots.base[slot] + MinMatch, LengthSlots.bits[slot]);
      const unsigned distanceSlot = c.distances.Decode(bits);
      if (distanceSlot == Code::Invalid) return fail(Result::Damaged, UnknownCode);
      const std::uint32_t distance =
          SlotValue(bits, DistanceSlots.base[distanceSlot] + 1, DistanceSlots.bits[distanceSlot]);
      // A distance of 0x2000 adds one to the length, and 0x40000 adds two.
      if (distance >= MidDistance) ++length;
      if (distance >= FarDistanceAt) ++length;
      if (bits.Overrun()) return fail(Result::CutShort, {});
      copied = copy(length, distance);
    } else if (symbol == NewTables) {
      if (const Result result = ReadTables(c, bits, why); result != Result::Ok)
        return fail(result, why);
    } else if (symbol == RepeatLast) {
      if (bits.Overrun()) return fail(Result::CutShort, {});
      // A zero lastLength means there is no match to repeat, and the symbol then makes no bytes.
      if (c.lastLength != 0) copied = copy(c.lastLength, c.lastDistance);
    } else if (symbol < FirstShort) {
      // Symbol 257 is the newest distance and 260 the oldest: with oldAt 6, 258 reads slot 0,
      // filled when oldAt was 4.
      const std::uint32_t distance = c.oldDistances[(c.oldAt - (symbol - RepeatLast)) & 3];
      const unsigned slot = c.repeats.Decode(bits);
      if (slot == Code::Invalid) return fail(Result::Damaged, UnknownCode);
      std::uint32_t length =
          SlotValue(bits, LengthSlots.base[slot] + MinRecentMatch, LengthSlots.bits[slot]);
      // Recent matches start one shorter and have one step more: the shortest, 2, becomes 5 at
      // 0x40000.
      if (distance >= NearDistance) ++length;
      if (distance >= MidDistance) ++length;
      if (distance >= FarDistanceAt) ++length;
      if (bits.Overrun()) return fail(Result::CutShort, {});
      copied = copy(length, distance);
    } else {
      const unsigned slot = symbol - FirstShort;
      const std::uint32_t distance =
          SlotValue(bits, ShortSlots.base[slot] + 1, ShortSlots.bits[slot]);
      if (bits.Overrun()) return fail(Result::CutShort, {});
      copied = copy(ShortMatch, distance);
    }
    // Still true after a table change or an empty repeat, which copy nothing.
    if (!copied) return fail(Result::Damaged, FarDistance);
  }
  // The tables of the next member of a solid archive may follow the last
  // byte of this one.
  if (m.Made() >= size && bits.Consumed() / 8 + LastTablesRoom <= packedSize) {
    const unsigned symbol =
        c.audioBlock ? c.audio[c.channel].Decode(bits) : c.literals.Decode(bits);
    const unsigned newTables = c.audioBlock ? AudioNewTables : NewTables;
    // Bad tables here do not fail this member, whose bytes are all made; the next one just cannot
    // go on from them.
    if (!bits.Overrun() && symbol == newTables && ReadTables(c, bits, why) != Result::Ok)
      c.tablesRead = false;
  }
  return m.Finish();
}

}  // namespace sb::decode::rar
