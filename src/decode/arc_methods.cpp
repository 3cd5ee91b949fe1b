#include "decode/arc_methods.h"

#include <array>
#include <memory>
#include <string>

#include "decode/cpm_methods.h"
#include "decode/lha_methods.h"
#include "decode/lzw_codes.h"
#include "decode/pak_methods.h"
#include "decode/rle90.h"
#include "decode/zip_input.h"

namespace sb::decode {

namespace {

enum ArcMethod : unsigned {
  OldStored = 1,
  Stored = 2,
  Packed = 3,
  Squeezed = 4,
  Crunched = 5,
  CrunchedPacked = 6,
  CrunchedFast = 7,
  CrunchedLzw = 8,
  Squashed = 9,
  Crushed = 10,
  Distilled = 11,
};

std::string MethodName(unsigned method) {
  switch (method) {
    case OldStored:
    case Stored:
      return "ARC stored";
    case Packed:
      return "ARC packed";
    case Squeezed:
      return "ARC squeezed";
    case Crunched:
    case CrunchedPacked:
    case CrunchedFast:
    case CrunchedLzw:
      return "ARC crunched (method " + std::to_string(method) + ")";
    case Squashed:
      return "ARC squashed";
    case Crushed:
      return "Crushed";
    case Distilled:
      return "Distilled";
    default:
      return "ARC method " + std::to_string(method);
  }
}

// Stored and packed members: the bytes as they come, through the stage.
Outcome CopyBytes(PackedInput& in, RunStage& stage) {
  std::array<std::uint8_t, 16384> buffer{};
  while (stage.Wanted()) {
    const std::size_t got = in.Read(buffer.data(), buffer.size());
    if (got == 0) break;
    if (!stage.Put(std::span<const std::uint8_t>(buffer.data(), got))) break;
  }
  return stage.Finish();
}

// --- Methods 5 to 7: 12-bit codes placed by a hash ----------------------

constexpr unsigned FixedBits = 12;
constexpr unsigned FixedCodes = 1u << FixedBits;
constexpr unsigned FixedMask = FixedCodes - 1;
// Where a hash meets a taken code, the packer looks this far on, and then
// at each code after it.
constexpr unsigned CollisionStep = 101;
// The parent that the single bytes are entered under.
constexpr unsigned NoPredecessor = 0xFFFF;
// The faster hash of method 7 multiplies by this.
constexpr unsigned FastMultiplier = 15073;
// The older hash squares its sum with this bit set, and keeps the middle
// twelve bits of the square.
constexpr unsigned MidSquareBit = 0x0800;
constexpr unsigned MidSquareShift = 6;

class HashedCodes {
 public:
  // endCode: code 0 is taken from the start, so that no string lands on it
  // and it can end the codes (CRUNCH 1.x).
  HashedCodes(bool fast, bool endCode) : fast_(fast), strings_(FixedCodes) {
    if (endCode) {
      strings_.SetByte(0, 0);
      ++entered_;
    }
    for (unsigned byte = 0; byte < 256; ++byte)
      Enter(NoPredecessor, static_cast<std::uint8_t>(byte));
  }
  const LzwStrings& Strings() const { return strings_; }
  bool Full() const { return entered_ == FixedCodes; }

  // The code that the string of predecessor and byte takes: where its hash
  // falls, or, where that is taken, a free code past the end of the chain of
  // collisions there (chainEnd then tells that end).
  unsigned Place(unsigned predecessor, std::uint8_t byte, unsigned* chainEnd = nullptr) const {
    const unsigned sum = (predecessor + byte) & 0xFFFF;
    unsigned code;
    if (fast_) {
      code = (sum * FastMultiplier) & FixedMask;
    } else {
      const std::uint32_t mid = sum | MidSquareBit;
      code = ((mid * mid) >> MidSquareShift) & FixedMask;
    }
    if (!strings_.Defined(code)) return code;
    // Each link leads to a code entered later, so the walk ends.
    while (chain_[code] != 0) code = chain_[code];
    if (chainEnd != nullptr) *chainEnd = code;
    unsigned free = (code + CollisionStep) & FixedMask;
    while (strings_.Defined(free)) free = (free + 1) & FixedMask;
    return free;
  }
  // Enters the string (not when the table is full: then nothing is).
  void Enter(unsigned predecessor, std::uint8_t byte) {
    if (Full()) return;
    unsigned chainEnd = FixedCodes;
    const unsigned code = Place(predecessor, byte, &chainEnd);
    if (chainEnd != FixedCodes) chain_[chainEnd] = static_cast<std::uint16_t>(code);
    if (predecessor == NoPredecessor) {
      strings_.SetByte(code, byte);
    } else {
      strings_.Set(code, predecessor, byte);
    }
    ++entered_;
  }

 private:
  bool fast_;
  LzwStrings strings_;
  std::array<std::uint16_t, FixedCodes> chain_{};
  unsigned entered_ = 0;
};

}  // namespace

Outcome DecodeHashedLzw(BitReader& bits, RunStage& stage, const HashedLzwShape& shape) {
  const std::string_view name = shape.name;
  auto codes = std::make_unique<HashedCodes>(shape.fastHash, shape.endCode);
  std::vector<std::uint8_t> text;
  text.reserve(FixedCodes);
  unsigned previous = NoPredecessor;
  while (stage.Wanted()) {
    const unsigned code = bits.Take(FixedBits);
    if (bits.Overrun()) return stage.Finish();
    if (shape.endCode && code == 0) return stage.Finish(true);
    const LzwStrings& strings = codes->Strings();
    if (previous == NoPredecessor) {
      if (!strings.Defined(code)) {
        return stage.Fail(Result::Damaged, MethodDetail(name, "the codes start with no byte"));
      }
      strings.Spell(code, text);
    } else if (strings.Defined(code)) {
      strings.Spell(code, text);
      codes->Enter(previous, text.front());
    } else {
      // The string about to be defined: the previous one and its first
      // byte, which must be the code that string will take.
      const std::uint8_t first = strings.First(previous);
      if (codes->Full() || code != codes->Place(previous, first)) {
        return stage.Fail(Result::Damaged, MethodDetail(name, "a code not yet defined"));
      }
      codes->Enter(previous, first);
      strings.Spell(code, text);
    }
    if (!stage.Put(text)) break;
    previous = code;
  }
  return stage.Finish();
}

namespace {

// --- Method 8 ------------------------------------------------------------

// Its codes start with the widest code the packer used: always 12.
constexpr std::uint8_t CrunchBitsMark = 12;
constexpr GrowingLzwShape CrunchShape{12, false, true, "ARC crunched (method 8)"};
constexpr GrowingLzwShape SquashShape{13, false, true, "ARC squashed"};

Outcome DecodeCrunchedLzw(PackedInput& in, RunStage& stage) {
  zip::BitReader bits(in);
  const unsigned mark = bits.Bits(8);
  if (bits.Exhausted()) return stage.Finish();
  if (mark != CrunchBitsMark) {
    // arc -g garbles every byte, this one with the rest.
    return stage.Fail(Result::Encrypted,
                      MethodDetail(CrunchShape.name,
                                   "the codes do not start with their width: garbled with a "
                                   "password (or damaged)"));
  }
  return DecodeGrowingLzw(bits, stage, CrunchShape);
}

}  // namespace

Outcome DecodeArc(unsigned method, PackedInput& in, Output& out) {
  if (method == 0 || method > Distilled) return {Result::Unsupported, MethodName(method), 0};
  if (out.Done()) return {Result::Ok, {}, 0};
  const bool runs = method == Packed || method == Squeezed || method == CrunchedPacked ||
                    method == CrunchedFast || method == CrunchedLzw || method == Crushed;
  RunStage stage(out, runs ? RunStage::Runs::Arc : RunStage::Runs::None);
  const std::string name = MethodName(method);
  // The methods that mark their own end must still make the stored size.
  auto sized = [&](Outcome outcome) {
    if (outcome.result == Result::Ok && !out.Done() && stage.Wanted()) {
      return Outcome{Result::Damaged,
                     MethodDetail(name, "the end code comes before the stored size"),
                     out.Written()};
    }
    return outcome;
  };
  switch (method) {
    case Squeezed: {
      zip::BitReader bits(in);
      return sized(DecodeSqueezed(bits, stage, name));
    }
    case Crushed: {
      zip::BitReader bits(in);
      return sized(DecodeCrushed(bits, stage, name));
    }
    case Distilled: {
      zip::BitReader bits(in);
      return sized(DecodeDistilled(bits, stage, name));
    }
    case Crunched:
    case CrunchedPacked:
    case CrunchedFast: {
      BitReader bits(in);
      return DecodeHashedLzw(bits, stage, {method == CrunchedFast, false, name});
    }
    case CrunchedLzw:
      return DecodeCrunchedLzw(in, stage);
    case Squashed: {
      zip::BitReader bits(in);
      return DecodeGrowingLzw(bits, stage, SquashShape);
    }
    default:
      return CopyBytes(in, stage);
  }
}

Outcome DecodeWithCrc16(const std::function<Outcome(Output&)>& decode, std::string_view name,
                        std::uint64_t storedSize, std::uint64_t packedSize, std::uint16_t crc16,
                        Sink& sink, const Limits& limits) {
  CrcSink checked(CrcSink::Kind::Crc16, sink);
  Output out(checked, storedSize, packedSize, limits);
  Outcome outcome = decode(out);
  if (outcome.result == Result::Ok && out.Written() == storedSize && checked.Value() != crc16) {
    outcome.result = Result::BadCrc;
    outcome.detail = MethodDetail(name, "the CRC-16 differs");
  }
  return outcome;
}

Outcome DecodeArcMember(unsigned method, PackedInput& in, std::uint64_t storedSize,
                        std::uint64_t packedSize, std::uint16_t crc16, Sink& sink,
                        const Limits& limits) {
  return DecodeWithCrc16([&](Output& out) { return DecodeArc(method, in, out); },
                         MethodName(method), storedSize, packedSize, crc16, sink, limits);
}

}  // namespace sb::decode
