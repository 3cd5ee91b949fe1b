// RAR 2.9 (3.x and 4.x): LZ77 over four Huffman tables, with filters over
// blocks of the output sent as programs of RAR's virtual machine. The
// programs that RAR itself sends are a few fixed ones, known here by their
// code's CRC and run as the transforms they are; any other program is not
// run. A block may instead be PPMd (variant H, the model 7z's PPMd coder
// uses) over RAR's own range decoder, whose escape byte leads the codes that
// end the block or the member, send a filter, or copy a match.
#include <optional>
#include <string>
#include <vector>

#include "decode/ppmd_range.h"
#include "decode/rar_lz.h"

namespace sb::decode::rar {

namespace {

constexpr unsigned Literals = 256;
constexpr unsigned EndOfBlock = 256;
constexpr unsigned FilterCode = 257;
constexpr unsigned RepeatLast = 258;
constexpr unsigned FirstRecent = 259;
constexpr unsigned FirstShort = 263;
constexpr unsigned FirstLength = 271;
constexpr std::size_t LiteralCodes = 299;
constexpr std::size_t LowDistanceCodes = 17;
constexpr std::size_t RepeatCodes = 28;
constexpr std::uint32_t MinMatch = 3;
constexpr std::uint32_t MinRecentMatch = 2;
constexpr std::uint32_t ShortMatch = 2;
constexpr std::uint32_t MidDistance = 0x2000;
constexpr std::uint32_t FarDistanceAt = 0x40000;
// Distances of slots past this one send their low four bits in a code.
constexpr unsigned LastPlainSlot = 9;
constexpr unsigned LowBits = 4;
constexpr unsigned LowRepeat = 16;
constexpr unsigned LowRepeatCount = 15;

// A filter's fields: the first byte's flags, and the limits on its parts.
constexpr unsigned FilterNumbered = 0x80;
constexpr unsigned FilterStartFar = 0x40;
constexpr std::uint32_t FarStart = 258;
constexpr unsigned FilterHasLength = 0x20;
constexpr unsigned FilterHasRegisters = 0x10;
constexpr unsigned FilterHasData = 0x08;
constexpr unsigned FilterShortLength = 7;
constexpr unsigned FilterMediumLength = 8;
constexpr unsigned Registers = 7;
constexpr unsigned LengthRegister = 4;
constexpr std::uint32_t MaxCode = 0x10000;
constexpr std::uint32_t MaxUserData = 0x2000 - 0x40;

// The programs RAR sends, by their length and CRC-32.
struct KnownProgram {
  std::size_t length;
  std::uint32_t crc;
  FilterKind kind;
};
constexpr std::array<KnownProgram, 6> KnownPrograms = {{
    {53, 0xAD576887u, FilterKind::E8},
    {57, 0x3CD7E57Eu, FilterKind::E8E9},
    {120, 0x3769893Fu, FilterKind::Itanium},
    {29, 0x0E06077Du, FilterKind::Delta},
    {149, 0x1C2C5DC8u, FilterKind::Rgb},
    {216, 0xBC85E701u, FilterKind::Audio},
}};

// The bytes of a filter's fields, high bit first.
class FieldBits {
 public:
  explicit FieldBits(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint32_t Take(unsigned count) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i, ++at_) {
      const std::size_t byte = at_ / 8;
      if (byte >= bytes_.size()) {
        overrun_ = true;
        value <<= 1;
        continue;
      }
      value = value << 1 | ((bytes_[byte] >> (7 - at_ % 8)) & 1u);
    }
    return value;
  }
  // The VM's numbers: 4, 8 (or a negative 8), 16 or 32 bits after a 2-bit
  // tag.
  std::uint32_t Number() {
    switch (Take(2)) {
      case 0:
        return Take(4);
      case 1: {
        const std::uint32_t value = Take(8);
        if ((value >> 4) != 0) return value;
        return 0xFFFFFF00u | (value & 0xF) << 4 | Take(4);
      }
      case 2:
        return Take(16);
      default:
        return Take(32);
    }
  }
  bool Overrun() const { return overrun_; }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
  bool overrun_ = false;
};

struct Fault {
  Result result;
  std::string_view why;
};

// A PPMd block header's first byte (its top bit is the PPMd flag): the
// order in its low five bits, and whether the model starts afresh (with a
// byte of memory size after it) and a new escape byte follows.
constexpr unsigned PpmdOrderMask = 0x1F;
constexpr unsigned PpmdRestart = 0x20;
constexpr unsigned PpmdNewEscape = 0x40;
constexpr unsigned PpmdFlagBits = 7;
constexpr unsigned PpmdLinearOrders = 16;  // orders above this step by three
constexpr unsigned PpmdOrderStep = 3;
// What follows the escape byte.
constexpr int PpmdNewBlock = 0;
constexpr int PpmdEndOfMember = 2;
constexpr int PpmdFilter = 3;
constexpr int PpmdMatch = 4;
constexpr int PpmdRun = 5;
constexpr std::uint32_t PpmdMatchDistanceBias = 2;
constexpr std::uint32_t PpmdMatchLengthBias = 32;
constexpr std::uint32_t PpmdRunLengthBias = 4;

// The packed bytes of a PPMd block: those after its header in the member's
// bits, so that an LZ block after it starts where its last byte was taken.
class BlockBytes {
 public:
  explicit BlockBytes(Bits& bits) : bits_(bits) {}
  std::uint8_t Next() { return static_cast<std::uint8_t>(bits_.Take(8)); }
  bool PastEnd() const { return bits_.Overrun(); }

 private:
  Bits& bits_;
};

// RAR's range decoder is the carry-less one of PPMd variant I.
using RarRange = ppmd::CarrylessRange<BlockBytes>;

std::optional<Fault> ReadPpmdHeader(Context& context, Bits& bits, std::uint64_t maxModel) {
  Rar29Context& c = context.rar29;
  const unsigned flags = bits.Take(PpmdFlagBits);
  unsigned memoryMiB = 0;
  if (flags & PpmdRestart) {
    memoryMiB = bits.Take(8) + 1;
  } else if (!c.ppmdStarted) {
    return Fault{Result::Damaged, "a PPMd block that goes on from no model"};
  }
  if (flags & PpmdNewEscape) c.ppmdEscape = bits.Take(8);
  BlockBytes bytes(bits);
  RarRange(c.range, bytes).Init();
  if (bits.Overrun()) return Fault{Result::CutShort, {}};
  c.ppmdBlock = true;
  if ((flags & PpmdRestart) == 0) return std::nullopt;
  unsigned order = (flags & PpmdOrderMask) + 1;
  if (order > PpmdLinearOrders)
    order = PpmdLinearOrders + (order - PpmdLinearOrders) * PpmdOrderStep;
  c.ppmdStarted = false;
  if (order < ppmd::kMinOrder) return Fault{Result::Damaged, "a PPMd order of 1"};
  const std::uint32_t memory = memoryMiB << 20;
  if (memory > maxModel) return Fault{Result::OverLimit, "a PPMd model larger than the limit"};
  if (context.ppmdMemory != memory) {
    context.ppmdMemory = 0;
    if (!context.ppmd.Allocate(memory))
      return Fault{Result::OverLimit, "no memory for the PPMd model"};
    context.ppmdMemory = memory;
  }
  context.ppmd.Restart(order);
  c.ppmdStarted = true;
  return std::nullopt;
}

std::optional<Fault> ReadTables(Context& context, Bits& bits, std::string& why,
                                std::uint64_t maxModel) {
  Rar29Context& c = context.rar29;
  bits.AlignToByte();
  c.tablesRead = false;
  c.ppmdBlock = false;
  if (bits.Take(1) != 0) return ReadPpmdHeader(context, bits, maxModel);
  // The repeats of low distances belong to the tables they were sent with.
  c.prevLowDistance = 0;
  c.lowDistanceRepeats = 0;
  if (bits.Take(1) == 0) c.oldLengths.fill(0);
  const Result result =
      ReadCodeLengths(bits, LengthRuns::Rar29, c.oldLengths.data(), c.oldLengths.size(), why);
  if (result != Result::Ok) return Fault{result, why};
  const std::uint8_t* lengths = c.oldLengths.data();
  const std::uint8_t* lowLengths = lengths + LiteralCodes + DistanceSlots29;
  if (!c.literals.Build(lengths, LiteralCodes) ||
      !c.distances.Build(lengths + LiteralCodes, DistanceSlots29) ||
      !c.lowDistances.Build(lowLengths, LowDistanceCodes) ||
      !c.repeats.Build(lowLengths + LowDistanceCodes, RepeatCodes)) {
    return Fault{Result::Damaged, BadTable};
  }
  c.tablesRead = true;
  return std::nullopt;
}

std::optional<FilterKind> KnownKind(const std::vector<std::uint8_t>& code) {
  NullSink none;
  CrcSink crc(CrcSink::Kind::Crc32, none);
  crc.Write(code);
  for (const KnownProgram& known : KnownPrograms) {
    if (known.length == code.size() && known.crc == crc.Value()) return known.kind;
  }
  return std::nullopt;
}

std::optional<Fault> AddFilter(Member& m, Rar29Context& c, unsigned first,
                               const std::vector<std::uint8_t>& fields) {
  FieldBits in(fields);
  std::size_t index = c.lastProgram;
  if (first & FilterNumbered) {
    const std::uint32_t number = in.Number();
    if (number == 0) {
      c.programs.clear();
      m.DropFilters();
      index = 0;
    } else {
      index = number - 1;
    }
  }
  if (index > c.programs.size() || index >= MaxFilters)
    return Fault{Result::Damaged, "a filter that names no program"};
  c.lastProgram = index;
  const bool fresh = index == c.programs.size();
  if (fresh) {
    c.programs.emplace_back();
  } else {
    ++c.programs[index].uses;
  }
  Rar29Context::Program& program = c.programs[index];
  std::uint32_t start = in.Number();
  if (first & FilterStartFar) start += FarStart;
  if (first & FilterHasLength) program.lastLength = in.Number();
  std::array<std::uint32_t, Registers> registers{};
  registers[LengthRegister] = program.lastLength;
  if (first & FilterHasRegisters) {
    const std::uint32_t mask = in.Take(Registers);
    for (unsigned i = 0; i < Registers; ++i) {
      if (mask & (1u << i)) registers[i] = in.Number();
    }
  }
  if (fresh) {
    const std::uint32_t size = in.Number();
    if (size == 0 || size >= MaxCode) return Fault{Result::Damaged, "a filter of no code"};
    std::vector<std::uint8_t> code(size);
    for (std::uint8_t& byte : code) byte = static_cast<std::uint8_t>(in.Take(8));
    if (in.Overrun()) return Fault{Result::Damaged, "a filter's code runs past its bytes"};
    const std::optional<FilterKind> kind = KnownKind(code);
    if (!kind) {
      c.programs.pop_back();
      return Fault{Result::Unsupported, "RAR VM filter"};
    }
    program.kind = *kind;
  }
  if (first & FilterHasData) {
    const std::uint32_t size = in.Number();
    if (size > MaxUserData) return Fault{Result::Damaged, "a filter's data is too large"};
    for (std::uint32_t i = 0; i < size; ++i) in.Take(8);
  }
  if (in.Overrun()) return Fault{Result::Damaged, "a filter's fields run past their bytes"};
  if (registers[LengthRegister] != program.lastLength)
    return Fault{Result::Damaged, "a filter whose length differs from its block's"};
  Filter filter;
  filter.start = m.Position() + start;
  filter.length = program.lastLength;
  filter.kind = program.kind;
  filter.channels = registers[0];
  filter.width = registers[0];
  filter.redAt = registers[1];
  if (!m.AddFilter(filter)) return Fault{Result::Damaged, "too many filters at once"};
  return std::nullopt;
}

// A filter's first byte, the length of its fields and the fields, each
// byte from next (a byte, or -1 where it cannot be had).
template <typename NextByte>
std::optional<Fault> ReadFilterWith(Member& m, Rar29Context& c, NextByte next, Fault cut) {
  const int first = next();
  if (first < 0) return cut;
  unsigned length = (static_cast<unsigned>(first) & 7) + 1;
  if (length == FilterShortLength) {
    const int more = next();
    if (more < 0) return cut;
    length = static_cast<unsigned>(more) + FilterShortLength;
  } else if (length == FilterMediumLength) {
    const int high = next();
    const int low = high < 0 ? -1 : next();
    if (low < 0) return cut;
    length = static_cast<unsigned>(high) << 8 | static_cast<unsigned>(low);
  }
  if (length == 0) return Fault{Result::Damaged, "a filter of no bytes"};
  std::vector<std::uint8_t> fields(length);
  for (std::uint8_t& byte : fields) {
    const int value = next();
    if (value < 0) return cut;
    byte = static_cast<std::uint8_t>(value);
  }
  return AddFilter(m, c, static_cast<unsigned>(first), fields);
}

std::optional<Fault> ReadFilter(Member& m, Rar29Context& c, Bits& bits) {
  auto next = [&bits]() -> int {
    const auto byte = static_cast<int>(bits.Take(8));
    return bits.Overrun() ? -1 : byte;
  };
  return ReadFilterWith(m, c, next, Fault{Result::CutShort, {}});
}

constexpr std::string_view DamagedPpmd = "damaged PPMd data";

// One step of a PPMd block: a byte, or an escape and what it leads.
std::optional<Fault> DecodePpmdStep(Member& m, Context& context, RarRange& range, Bits& bits,
                                    std::string& why, std::uint64_t maxModel) {
  Rar29Context& c = context.rar29;
  Fault fault{Result::Damaged, DamagedPpmd};
  auto next = [&]() -> int {
    const int symbol = context.ppmd.DecodeSymbol(range);
    if (range.Starved()) {
      fault = Fault{Result::CutShort, {}};
      return -1;
    }
    return range.Failed() || symbol < 0 ? -1 : symbol;
  };
  const int symbol = next();
  if (symbol < 0) return fault;
  if (static_cast<unsigned>(symbol) != c.ppmdEscape) {
    m.Literal(static_cast<std::uint8_t>(symbol));
    return std::nullopt;
  }
  const int code = next();
  if (code < 0) return fault;
  switch (code) {
    case PpmdNewBlock:
      return ReadTables(context, bits, why, maxModel);
    case PpmdEndOfMember:
      return Fault{Result::Damaged, "the PPMd data ends the member before its size"};
    case PpmdFilter: {
      std::optional<Fault> filterFault = ReadFilterWith(m, c, next, fault);
      // The fault of a byte that could not be had is known once it is met.
      if (filterFault && filterFault->why == DamagedPpmd) return fault;
      return filterFault;
    }
    case PpmdMatch: {
      std::uint32_t distance = 0;
      for (int i = 0; i < 3; ++i) {
        const int byte = next();
        if (byte < 0) return fault;
        distance = distance << 8 | static_cast<std::uint32_t>(byte);
      }
      const int length = next();
      if (length < 0) return fault;
      if (!m.Copy(distance + PpmdMatchDistanceBias,
                  static_cast<std::uint32_t>(length) + PpmdMatchLengthBias))
        return Fault{Result::Damaged, FarDistance};
      return std::nullopt;
    }
    case PpmdRun: {
      const int length = next();
      if (length < 0) return fault;
      if (!m.Copy(1, static_cast<std::uint32_t>(length) + PpmdRunLengthBias))
        return Fault{Result::Damaged, FarDistance};
      return std::nullopt;
    }
    default:  // the escape byte itself
      m.Literal(static_cast<std::uint8_t>(c.ppmdEscape));
      return std::nullopt;
  }
}

void InsertOld(Rar29Context& c, std::uint32_t distance) {
  for (std::size_t i = c.oldDistances.size() - 1; i > 0; --i)
    c.oldDistances[i] = c.oldDistances[i - 1];
  c.oldDistances[0] = distance;
}

}  // namespace

Outcome DecodeRar29(Member& m, Bits& bits, std::uint64_t maxModel) {
  Context& context = m.State();
  Rar29Context& c = context.rar29;
  std::string why;
  auto fail = [&](const Fault& fault) { return m.Fail(fault.result, fault.why, bits.Overrun()); };
  const std::uint64_t size = m.Out().StoredSize();
  if (!m.Solid() || !c.tablesRead) {
    if (const auto fault = ReadTables(context, bits, why, maxModel)) return fail(*fault);
  }
  BlockBytes bytes(bits);
  RarRange range(c.range, bytes);
  const Fault unknown{Result::Damaged, UnknownCode};
  while (m.Made() < size) {
    // Every step reads bits: past the end of them nothing goes on.
    if (bits.Overrun()) return fail({Result::CutShort, {}});
    if (const Member::Flow flow = m.MakeRoom(); flow != Member::Flow::Go) {
      if (flow == Member::Flow::Stop) break;
      return fail({Result::Damaged, m.Why()});
    }
    if (c.ppmdBlock) {
      if (const auto fault = DecodePpmdStep(m, context, range, bits, why, maxModel))
        return fail(*fault);
      continue;
    }
    const unsigned symbol = c.literals.Decode(bits);
    if (symbol == Code::Invalid) return fail(unknown);
    if (symbol < Literals) {
      if (bits.Overrun()) return fail({Result::CutShort, {}});
      m.Literal(static_cast<std::uint8_t>(symbol));
      continue;
    }
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
    if (symbol >= FirstLength) {
      const unsigned slot = symbol - FirstLength;
      length = LengthSlots.base[slot] + MinMatch + bits.Take(LengthSlots.bits[slot]);
      const unsigned distanceSlot = c.distances.Decode(bits);
      if (distanceSlot == Code::Invalid) return fail(unknown);
      distance = DistanceSlots.base[distanceSlot] + 1;
      const unsigned extra = DistanceSlots.bits[distanceSlot];
      if (distanceSlot <= LastPlainSlot) {
        distance += bits.Take(extra);
      } else {
        if (extra > LowBits) distance += bits.Take(extra - LowBits) << LowBits;
        if (c.lowDistanceRepeats > 0) {
          --c.lowDistanceRepeats;
          distance += c.prevLowDistance;
        } else {
          const unsigned low = c.lowDistances.Decode(bits);
          if (low == Code::Invalid) return fail(unknown);
          if (low == LowRepeat) {
            c.lowDistanceRepeats = LowRepeatCount;
            distance += c.prevLowDistance;
          } else {
            distance += low;
            c.prevLowDistance = low;
          }
        }
      }
      if (distance >= MidDistance) ++length;
      if (distance >= FarDistanceAt) ++length;
      InsertOld(c, distance);
    } else if (symbol == EndOfBlock) {
      if (bits.Take(1) == 0) {
        // The member's end: the next member starts with tables or not.
        c.tablesRead = bits.Take(1) == 0;
        if (bits.Overrun()) return fail({Result::CutShort, {}});
        return m.Finish();
      }
      if (const auto fault = ReadTables(context, bits, why, maxModel)) return fail(*fault);
      continue;
    } else if (symbol == FilterCode) {
      if (const auto fault = ReadFilter(m, c, bits)) return fail(*fault);
      continue;
    } else if (symbol == RepeatLast) {
      if (c.lastLength == 0) continue;
      length = c.lastLength;
      distance = c.oldDistances[0];
    } else if (symbol < FirstShort) {
      const unsigned which = symbol - FirstRecent;
      distance = c.oldDistances[which];
      for (unsigned i = which; i > 0; --i) c.oldDistances[i] = c.oldDistances[i - 1];
      c.oldDistances[0] = distance;
      const unsigned slot = c.repeats.Decode(bits);
      if (slot == Code::Invalid) return fail(unknown);
      length = LengthSlots.base[slot] + MinRecentMatch + bits.Take(LengthSlots.bits[slot]);
    } else {
      const unsigned slot = symbol - FirstShort;
      distance = ShortSlots.base[slot] + 1 + bits.Take(ShortSlots.bits[slot]);
      length = ShortMatch;
      InsertOld(c, distance);
    }
    if (bits.Overrun()) return fail({Result::CutShort, {}});
    c.lastLength = length;
    if (!m.Copy(distance, length)) return fail({Result::Damaged, FarDistance});
  }
  // The mark that ends the member follows its last byte, and tells whether
  // the next member of a solid archive brings new tables. In a PPMd block
  // it is the escape and its end code, which a solid member after it may
  // go on from.
  if (m.Made() >= size && c.ppmdBlock) {
    if (context.ppmd.DecodeSymbol(range) == static_cast<int>(c.ppmdEscape))
      context.ppmd.DecodeSymbol(range);
  } else if (m.Made() >= size && c.literals.Decode(bits) == EndOfBlock && bits.Take(1) == 0) {
    const bool newTables = bits.Take(1) != 0;
    if (!bits.Overrun()) c.tablesRead = !newTables;
  }
  return m.Finish();
}

}  // namespace sb::decode::rar
