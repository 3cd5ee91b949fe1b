// RAR 5: LZ77 over four Huffman tables in blocks that each say how long
// they are and whether new tables open them, with fixed filters (delta, x86
// calls, ARM branches) over blocks of the output. RAR 7 keeps the layout
// and sends more distance slots, for its larger dictionaries.
#include <string>

#include "decode/rar_lz.h"

namespace sb::decode::rar {

namespace {

constexpr unsigned Literals = 256;
constexpr unsigned FilterCode = 256;
constexpr unsigned RepeatLast = 257;
constexpr unsigned FirstRecent = 258;
constexpr unsigned FirstLength = 262;
constexpr std::size_t LiteralCodes = 306;
constexpr std::size_t DistanceCodes50 = 64;
constexpr std::size_t DistanceCodes70 = 80;
constexpr std::size_t LowDistanceCodes = 16;
constexpr std::size_t RepeatCodes = 44;
constexpr std::size_t MostCodes = LiteralCodes + DistanceCodes70 + LowDistanceCodes + RepeatCodes;
constexpr unsigned LowBits = 4;
constexpr std::uint64_t NearDistance = 0x100;
constexpr std::uint64_t MidDistance = 0x2000;
constexpr std::uint64_t FarDistanceAt = 0x40000;

// A block header: flags, a check byte, and the block's size in 1 to 3 bytes.
constexpr unsigned SizeBytesShift = 3;
constexpr unsigned LastBlock = 0x40;
constexpr unsigned TablesFollow = 0x80;
constexpr unsigned CheckSeed = 0x5A;
constexpr unsigned MaxSizeBytes = 3;

// A filter: its start and length in 1 to 4 bytes each, and its type.
constexpr std::uint32_t MaxFilterLength = 0x400000;
constexpr unsigned DeltaType = 0;
constexpr unsigned E8Type = 1;
constexpr unsigned E8E9Type = 2;
constexpr unsigned ArmType = 3;
constexpr unsigned ChannelBits = 5;

struct Block {
  std::uint64_t end = 0;  // the bit after its last
  bool last = false;
};

// Nothing, or why the header is wrong.
std::string_view ReadBlockHeader(Bits& bits, Block& block, bool& tables) {
  bits.AlignToByte();
  const unsigned flags = bits.Take(8);
  const unsigned check = bits.Take(8);
  const unsigned sizeBytes = ((flags >> SizeBytesShift) & 3) + 1;
  if (sizeBytes > MaxSizeBytes) return "a block header of a size in four bytes";
  std::uint64_t size = 0;
  unsigned sum = CheckSeed ^ flags;
  for (unsigned i = 0; i < sizeBytes; ++i) {
    const unsigned byte = bits.Take(8);
    size |= std::uint64_t{byte} << (8 * i);
    sum ^= byte;
  }
  // The seed, the flags and the size bytes xored together must give the check byte. This is tested
  // before the size is used to place the block's end.
  if ((sum & 0xFF) != check) return "a block header whose check byte differs";
  const unsigned lastBits = (flags & 7) + 1;
  // The size counts bytes after the header, and the low three flag bits say how many bits of the
  // last byte belong to the block. Size 10 with flag bits 3 gives 9 * 8 + 4 = 76 bits. Size 0 ends
  // the block at once and keeps size - 1 from wrapping.
  block.end = bits.Consumed() + (size == 0 ? 0 : (size - 1) * 8 + lastBits);
  block.last = (flags & LastBlock) != 0;
  tables = (flags & TablesFollow) != 0;
  return {};
}

Result ReadTables(Rar50Context& c, Bits& bits, std::size_t distanceCodes, std::string& why) {
  std::array<std::uint8_t, MostCodes> lengths{};
  const std::size_t count = LiteralCodes + distanceCodes + LowDistanceCodes + RepeatCodes;
  // Cleared first, so a failed read leaves no half-built set for a later block that brings no
  // tables of its own.
  c.tablesRead = false;
  const Result result = ReadCodeLengths(bits, LengthRuns::Rar50, lengths.data(), count, why);
  if (result != Result::Ok) return result;
  // One array holds the four tables in order: literals, distances, low distances, repeats. The
  // last two move with distanceCodes.
  const std::uint8_t* low = lengths.data() + LiteralCodes + distanceCodes;
  if (!c.literals.Build(lengths.data(), LiteralCodes) ||
      !c.distances.Build(lengths.data() + LiteralCodes, distanceCodes) ||
      !c.lowDistances.Build(low, LowDistanceCodes) ||
      !c.repeats.Build(low + LowDistanceCodes, RepeatCodes)) {
    why = BadTable;
    return Result::Damaged;
  }
  c.tablesRead = true;
  return Result::Ok;
}

// Turns a slot into a length. Slots 0 to 7 are lengths 2 to 9; after them the span of a slot
// doubles with every fourth one. Slot 13 has 13 / 4 - 1 = 2 extra bits and covers 2 + (5 << 2) =
// 22 up to 25.
std::uint32_t SlotLength(Bits& bits, unsigned slot) {
  constexpr unsigned PlainSlots = 8;
  constexpr std::uint32_t Shortest = 2;
  if (slot < PlainSlots) return Shortest + slot;
  const unsigned extra = slot / 4 - 1;
  return Shortest + ((4 | (slot & 3)) << extra) + bits.Take(extra);
}

std::uint32_t FilterNumber(Bits& bits) {
  const unsigned bytes = bits.Take(2) + 1;
  std::uint32_t value = 0;
  for (unsigned i = 0; i < bytes; ++i) value |= bits.Take(8) << (8 * i);
  return value;
}

// Nothing, or why the filter cannot be.
std::string_view ReadFilter(Member& m, Bits& bits) {
  const std::uint32_t start = FilterNumber(bits);
  const std::uint32_t length = FilterNumber(bits);
  const unsigned type = bits.Take(3);
  Filter filter;
  // The start is sent as a distance ahead of the current position, and is made absolute here so
  // that it can be compared with what is written.
  filter.start = m.Position() + start;
  filter.length = length;
  filter.rar5 = true;
  switch (type) {
    case DeltaType:
      filter.kind = FilterKind::Delta;
      filter.channels = bits.Take(ChannelBits) + 1;
      break;
    case E8Type:
      filter.kind = FilterKind::E8;
      break;
    case E8E9Type:
      filter.kind = FilterKind::E8E9;
      break;
    case ArmType:
      filter.kind = FilterKind::Arm;
      break;
    default:
      return "a filter of an unknown type";
  }
  // Member::Apply holds twice the block in memory, so this limit bounds that buffer too.
  if (length > MaxFilterLength) return "a filter's block is over 4 MiB";
  if (!m.AddFilter(filter)) return "too many filters at once";
  return {};
}

}  // namespace

// Runs block by block until the stored size is made, the last block ends or something stops it.
// Tables, recent distances and the last length live in the solid state's context, so they outlast
// a block and, in a solid archive, the member.
Outcome DecodeRar50(Member& m, Bits& bits, bool rar7) {
  Rar50Context& c = m.State().rar50;
  const std::size_t distanceCodes = rar7 ? DistanceCodes70 : DistanceCodes50;
  std::string why;
  // Overrun is asked at the moment of failure, so a bad code read past the end of the data is
  // reported as cut short and not as damage.
  auto fail = [&](Result result, std::string_view what) {
    return m.Fail(result, what, bits.Overrun());
  };
  const std::uint64_t size = m.Out().StoredSize();
  Block block;
  // Reads the next block's header (and tables); false on a fault, with the
  // outcome in failed.
  Outcome failed;
  auto nextBlock = [&]() {
    bool tables = false;
    if (const std::string_view wrong = ReadBlockHeader(bits, block, tables); !wrong.empty()) {
      failed = fail(Result::Damaged, wrong);
      return false;
    }
    if (tables) {
      if (const Result result = ReadTables(c, bits, distanceCodes, why); result != Result::Ok) {
        failed = fail(result, why);
        return false;
      }
    }
    // A block may go on with earlier tables, but the first one in a fresh context must bring its
    // own.
    if (!c.tablesRead) {
      failed = fail(Result::Damaged, "a block without code tables before it");
      return false;
    }
    return true;
  };
  if (!nextBlock()) return failed;
  while (m.Made() < size) {
    // Every step reads bits: past the end of them nothing goes on.
    if (bits.Overrun()) return fail(Result::CutShort, {});
    // Tested before each symbol, and again after a new header, so an empty block is passed over
    // without decoding from it.
    if (bits.Consumed() >= block.end) {
      if (block.last) break;
      if (!nextBlock()) return failed;
      continue;
    }
    if (const Member::Flow flow = m.MakeRoom(); flow != Member::Flow::Go) {
      if (flow == Member::Flow::Stop) break;
      return fail(Result::Damaged, m.Why());
    }
    const unsigned symbol = c.literals.Decode(bits);
    if (symbol == Code::Invalid) return fail(Result::Damaged, UnknownCode);
    if (symbol < Literals) {
      // A symbol decoded past the end is made of bits that were not there, so it must not reach
      // the window.
      if (bits.Overrun()) return fail(Result::CutShort, {});
      m.Literal(static_cast<std::uint8_t>(symbol));
      continue;
    }
    std::uint32_t length = 0;
    std::uint64_t distance = 0;
    if (symbol >= FirstLength) {
      length = SlotLength(bits, symbol - FirstLength);
      const unsigned slot = c.distances.Decode(bits);
      if (slot == Code::Invalid) return fail(Result::Damaged, UnknownCode);
      distance = 1;
      if (slot < 4) {
        distance += slot;
      } else {
        // Slot 13 has 5 extra bits and a base of 1 + (3 << 5) = 97. The upper bit is read plain
        // and the low four come from their own table, which reaches 97 to 128. With fewer than
        // four extra bits they are all plain.
        const unsigned extra = slot / 2 - 1;
        distance += std::uint64_t{2 | (slot & 1u)} << extra;
        if (extra >= LowBits) {
          distance += bits.TakeLong(extra - LowBits) << LowBits;
          const unsigned low = c.lowDistances.Decode(bits);
          if (low == Code::Invalid) return fail(Result::Damaged, UnknownCode);
          distance += low;
        } else {
          distance += bits.Take(extra);
        }
      }
      // Far matches are sent shorter than they are: a distance of 0x2001 adds 2 in all and one of
      // 0x40001 adds 3. Distances taken from the recent ones get no such addition.
      if (distance > NearDistance) ++length;
      if (distance > MidDistance) ++length;
      if (distance > FarDistanceAt) ++length;
      for (std::size_t i = c.oldDistances.size() - 1; i > 0; --i)
        c.oldDistances[i] = c.oldDistances[i - 1];
      c.oldDistances[0] = distance;
    } else if (symbol == FilterCode) {
      if (const std::string_view wrong = ReadFilter(m, bits); !wrong.empty())
        return fail(Result::Damaged, wrong);
      continue;
    } else if (symbol == RepeatLast) {
      // With no earlier length there is nothing to repeat, and the symbol makes no output.
      if (c.lastLength == 0) continue;
      length = c.lastLength;
      distance = c.oldDistances[0];
    } else {
      const unsigned which = symbol - FirstRecent;
      distance = c.oldDistances[which];
      // Moves the chosen distance to the front: from A B C D, choice 2 gives C A B D.
      for (unsigned i = which; i > 0; --i) c.oldDistances[i] = c.oldDistances[i - 1];
      c.oldDistances[0] = distance;
      const unsigned slot = c.repeats.Decode(bits);
      if (slot == Code::Invalid) return fail(Result::Damaged, UnknownCode);
      length = SlotLength(bits, slot);
    }
    if (bits.Overrun()) return fail(Result::CutShort, {});
    c.lastLength = length;
    if (!m.Copy(distance, length)) return fail(Result::Damaged, FarDistance);
  }
  return m.Finish();
}

}  // namespace sb::decode::rar
