#include "decode/cpm_methods.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "decode/lha_methods.h"
#include "decode/lzw_codes.h"

namespace sb::decode {

namespace {

// --- SQ's Huffman stage ---------------------------------------------------

// 257 leaves (the bytes and the end) need 256 inner nodes at most.
constexpr unsigned MaxNodes = 256;
constexpr int EndLeaf = -257;
constexpr unsigned EndValue = 256;

// --- The headers ------------------------------------------------------------

constexpr std::uint8_t CpmMark = 0x76;
constexpr std::uint8_t SqueezedMark = 0xFF;
constexpr std::uint8_t CrunchedMark = 0xFE;
constexpr std::uint8_t CrLzhMark = 0xFD;
// SQ2 starts FA FF; its text fields end at a ^Z.
constexpr std::uint8_t Sq2Mark = 0xFA;
constexpr std::uint8_t TextEnd = 0x1A;
// A name field longer than this is no file of these programs.
constexpr unsigned NameFieldMax = 256;
// SQ2 keeps a DOS date and time after its checksum.
constexpr unsigned Sq2StampBytes = 4;

// The bytes of a file that no header counts: whatever the limits allow.
constexpr std::uint64_t UnknownSize = ~std::uint64_t{0};

// Sums what passes, as SQ and CRUNCH check their files.
class SumSink final : public Sink {
 public:
  explicit SumSink(Sink& next) : next_(next) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    for (std::uint8_t byte : bytes) sum_ = static_cast<std::uint16_t>(sum_ + byte);
    return next_.Write(bytes);
  }
  std::uint16_t Sum() const { return sum_; }

 private:
  Sink& next_;
  std::uint16_t sum_ = 0;
};

// Passes a NUL-ended field (or, for SQ2, the fields up to a ^Z) by; false
// where the bytes end first or it runs longer than any name.
template <typename TakeByte>
bool SkipField(TakeByte take, std::uint8_t end) {
  for (unsigned i = 0; i <= NameFieldMax; ++i) {
    int byte = take();
    if (byte < 0) return false;
    if (byte == end) return true;
  }
  return false;
}

Outcome Refused(Result result, std::string detail) {
  return {result, std::move(detail), 0};
}

Outcome CheckSum(Outcome outcome, const SumSink& summed, std::uint16_t expected,
                 std::string_view name) {
  if (outcome.result == Result::Ok && summed.Sum() != expected) {
    outcome.result = Result::BadCrc;
    outcome.detail = MethodDetail(name, "the checksum differs");
  }
  return outcome;
}

Outcome DecodeSqFile(zip::BitReader& bits, bool sq2, Sink& sink, std::uint64_t packedSize,
                     const Limits& limits) {
  constexpr std::string_view name = "SQ";
  auto take = [&]() -> int {
    const unsigned byte = bits.Bits(8);
    return bits.Exhausted() ? -1 : static_cast<int>(byte);
  };
  std::uint16_t checksum = 0;
  if (sq2) {
    // The name, its date in text and a remark, then the ^Z that stops a
    // TYPE of the file, then the checksum and a DOS time.
    if (!SkipField(take, TextEnd)) return Refused(Result::CutShort, "SQ2: a header cut short");
    checksum = static_cast<std::uint16_t>(bits.Bits(16));
    for (unsigned i = 0; i < Sq2StampBytes; ++i) take();
  } else {
    checksum = static_cast<std::uint16_t>(bits.Bits(16));
    if (!SkipField(take, 0)) return Refused(Result::CutShort, "SQ: a header cut short");
  }
  if (bits.Exhausted()) return Refused(Result::CutShort, "SQ: a header cut short");
  SumSink summed(sink);
  Output out(summed, UnknownSize, packedSize, limits);
  RunStage stage(out, RunStage::Runs::Arc);
  return CheckSum(DecodeSqueezed(bits, stage, name), summed, checksum, name);
}

// --- CRUNCH 1.x -------------------------------------------------------------
// ARC's hashed LZW (method 5's), code 0 ending the codes, over the runs of
// 0x90.

constexpr HashedLzwShape OldCrunchShape{false, true, "Crunch 1.x"};

// --- CRUNCH 2.x -------------------------------------------------------------
// Codes of 9 to 12 bits; new strings take the next free code; once the
// table is full, a new string takes an old code that no code has named yet,
// among those of its own hash.

constexpr std::string_view NewCrunchName = "Crunch 2.x";
constexpr unsigned NewCodes = 4096;
constexpr unsigned NewFirstWidth = 9;
constexpr unsigned NewLastWidth = 12;
constexpr unsigned EndCode = 0x100;
constexpr unsigned ResetCode = 0x101;
constexpr unsigned FillerCode = 0x102;
constexpr unsigned SpareCode = 0x103;
constexpr unsigned FirstStringCode = 0x104;
// The predecessors that the hash is given for the single bytes and for the
// four codes above.
constexpr unsigned NoPredecessor = 0x3FFF;
constexpr unsigned ReservedPredecessor = 0x7FFF;
// The hash's table of codes: a prime, larger than the codes.
constexpr unsigned HashSlots = 5003;
constexpr std::uint16_t EmptySlot = 0xFFFF;

class NewCrunchTable {
 public:
  NewCrunchTable() : strings_(NewCodes) {
    slots_.fill(EmptySlot);
    for (unsigned byte = 0; byte < 256; ++byte)
      Enter(NoPredecessor, static_cast<std::uint8_t>(byte));
    while (entries_ < FirstStringCode) Enter(ReservedPredecessor, 0);
  }

  // Back to the table of the single bytes and the four codes, which every
  // start makes alike: only the strings made since go, so that a stream of
  // reset codes costs no more than its bits.
  void Reset() {
    for (unsigned code = FirstStringCode; code < entries_; ++code) {
      slots_[slotOf_[code]] = EmptySlot;
      named_[code] = false;
      strings_.Forget(code);
    }
    entries_ = FirstStringCode;
    width_ = NewFirstWidth;
    fullness_ = 0;
  }

  unsigned Width() const { return width_; }
  unsigned Entries() const { return entries_; }
  // Every code is taken (the count of codes went past its last width
  // twice: at the last free code but one, and at the last): new strings
  // then reuse codes.
  bool Full() const { return fullness_ == 2; }
  const LzwStrings& Strings() const { return strings_; }
  void Name(unsigned code) { named_[code] = true; }

  // The string of predecessor and byte at the next free code. The decoder
  // reads one code ahead of the packer, so the codes widen one code early:
  // where one free code of the width is left.
  void Enter(unsigned predecessor, std::uint8_t byte) {
    const unsigned code = entries_++;
    slotOf_[code] = static_cast<std::uint16_t>(FreeSlot(predecessor, byte));
    slots_[slotOf_[code]] = static_cast<std::uint16_t>(code);
    if (predecessor == NoPredecessor) {
      strings_.SetByte(code, byte);
      named_[code] = true;
    } else if (predecessor == ReservedPredecessor) {
      named_[code] = true;
    } else {
      strings_.Set(code, predecessor, byte);
    }
    if (entries_ >= (1u << width_) - 1) {
      if (width_ < NewLastWidth) {
        ++width_;
      } else {
        ++fullness_;
      }
    }
  }

  // Gives the string to the first code along its hash's chain that no code
  // has named since it was made; none where every one has been.
  void Reassign(unsigned predecessor, std::uint8_t byte) {
    if (predecessor >= NewCodes) return;
    const unsigned step = Step(predecessor, byte);
    for (unsigned slot = step, tries = 0; slots_[slot] != EmptySlot && tries < HashSlots;
         slot = (slot + step) % HashSlots, ++tries) {
      const unsigned code = slots_[slot];
      if (named_[code]) continue;
      strings_.Set(code, predecessor, byte);
      return;
    }
  }

 private:
  static unsigned Step(unsigned predecessor, std::uint8_t byte) {
    return ((((predecessor >> 4) & 0xFF) ^ byte) | (predecessor & 0x0F) << 8) + 1;
  }
  // The hash's chain: from the slot of the step, on by the step.
  unsigned FreeSlot(unsigned predecessor, std::uint8_t byte) const {
    const unsigned step = Step(predecessor, byte);
    unsigned slot = step;
    // The slots outnumber the codes, so a free one comes.
    while (slots_[slot] != EmptySlot) slot = (slot + step) % HashSlots;
    return slot;
  }

  LzwStrings strings_;
  std::array<std::uint16_t, HashSlots> slots_{};
  std::array<std::uint16_t, NewCodes> slotOf_{};
  std::array<bool, NewCodes> named_{};
  unsigned entries_ = 0;
  unsigned width_ = NewFirstWidth;
  unsigned fullness_ = 0;
};

Outcome DecodeNewCrunch(BitReader& bits, RunStage& stage) {
  auto table = std::make_unique<NewCrunchTable>();
  std::vector<std::uint8_t> text;
  text.reserve(NewCodes);
  unsigned previous = NoPredecessor;
  bool first = true;
  auto damaged = [&](std::string_view what) {
    return stage.Fail(Result::Damaged, MethodDetail(NewCrunchName, what));
  };
  while (stage.Wanted()) {
    const unsigned code = bits.Take(table->Width());
    if (bits.Overrun()) return stage.Finish();
    if (code == EndCode) return stage.Finish(true);
    if (code == ResetCode) {
      table->Reset();
      previous = NoPredecessor;
      first = true;
      continue;
    }
    if (code == FillerCode || code == SpareCode) continue;
    const LzwStrings& strings = table->Strings();
    if (table->Full()) {
      if (!strings.Spell(code, text)) return damaged("a code that spells no string");
      table->Name(code);
      table->Reassign(previous, text.front());
    } else if (code >= table->Entries()) {
      // The string about to be made: the previous one and its own first
      // byte, at the next free code.
      if (code != table->Entries() || previous == NoPredecessor) {
        return damaged("a code not yet defined");
      }
      if (!strings.Spell(previous, text)) return damaged("a code that spells no string");
      text.push_back(text.front());
      table->Enter(previous, text.front());
      table->Name(code);
      first = false;
    } else {
      if (!strings.Spell(code, text)) return damaged("a code that spells no string");
      table->Name(code);
      if (!first) table->Enter(previous, text.front());
      first = false;
    }
    if (!stage.Put(text)) break;
    previous = code;
  }
  return stage.Finish();
}

// --- CrLZH ------------------------------------------------------------------
// LZHUF as -lh1- has it, with an end mark: 256 ends the codes, 257 to 314
// are the lengths 3 to 60. Version 1.x keeps six low bits of a position as
// they are, 2.x five (a window of 2 KB) under the same six upper bits.

constexpr unsigned CrLzhChars = 256 + 1 + 58;
constexpr unsigned CrLzhEnd = 256;
constexpr unsigned CrLzhLengthBias = 254;
constexpr std::size_t CrLzhWindow = 4096;

Outcome DecodeCrLzh(BitReader& bits, Output& out, bool old) {
  const std::string_view name = old ? "CrLZH 1.x" : "CrLZH 2.x";
  const unsigned lowBits = old ? 6 : 5;
  Window window(out, CrLzhWindow);
  window.Preset(' ', 0);
  auto tree = std::make_unique<AdaptiveHuffman>(CrLzhChars);
  auto positions = std::make_unique<HuffmanTable>();
  BuildLh1PositionCode(*positions);
  while (window.Wanted()) {
    const unsigned symbol = tree->Decode(bits);
    if (bits.Overrun())
      return window.Fail(Result::CutShort, MethodDetail(name, "the codes are cut short"));
    if (symbol < 256) {
      if (!window.Literal(static_cast<std::uint8_t>(symbol))) break;
      continue;
    }
    if (symbol == CrLzhEnd) return window.Finish(true);
    const unsigned high = positions->Decode(bits);
    if (high == HuffmanTable::Invalid)
      return window.Fail(Result::Damaged, MethodDetail(name, "a position code out of the code"));
    const std::size_t distance = (high << lowBits | bits.Take(lowBits)) + 1;
    if (bits.Overrun())
      return window.Fail(Result::CutShort, MethodDetail(name, "the codes are cut short"));
    if (!window.Copy(distance, symbol - CrLzhLengthBias)) break;
  }
  return window.Finish();
}

// --- The crunched files -----------------------------------------------------

// After the name: the reference revision (of the program that made the
// file), the significant one (that it needs: 1x the old method, 2x the new
// one), the error detection (0: the sum follows the codes) and a spare.
constexpr unsigned CrunchInfoBytes = 4;
constexpr unsigned SumFollows = 0;

Outcome DecodeCrunchedFile(PackedInput& in, bool lzh, Sink& sink, std::uint64_t packedSize,
                           const Limits& limits) {
  BitReader bits(in);
  auto take = [&]() -> int {
    const unsigned byte = bits.Take(8);
    return bits.Overrun() ? -1 : static_cast<int>(byte);
  };
  const std::string_view kind = lzh ? "CrLZH" : "Crunch";
  if (!SkipField(take, 0))
    return Refused(Result::CutShort, std::string(kind) + ": a header cut short");
  std::array<int, CrunchInfoBytes> info{};
  for (int& byte : info) byte = take();
  if (bits.Overrun()) return Refused(Result::CutShort, std::string(kind) + ": a header cut short");
  const bool old = (info[1] & 0xF0) == 0x10;
  SumSink summed(sink);
  Output out(summed, UnknownSize, packedSize, limits);
  Outcome outcome;
  if (lzh) {
    outcome = DecodeCrLzh(bits, out, old);
  } else {
    RunStage stage(out, RunStage::Runs::Crunch);
    outcome = old ? DecodeHashedLzw(bits, stage, OldCrunchShape) : DecodeNewCrunch(bits, stage);
  }
  // Ok with the output still open: the end code came, and the sum may
  // follow it from the next whole byte, low byte first.
  if (outcome.result != Result::Ok || out.Done() || info[2] != SumFollows) return outcome;
  bits.AlignToByte();
  const unsigned low = bits.Take(8);
  const unsigned expected = low | bits.Take(8) << 8;
  if (bits.Overrun()) {
    outcome.result = Result::CutShort;
    outcome.detail = MethodDetail(kind, "the checksum after the codes is cut off");
    return outcome;
  }
  return CheckSum(std::move(outcome), summed, static_cast<std::uint16_t>(expected), kind);
}

}  // namespace

Outcome DecodeSqueezed(zip::BitReader& bits, RunStage& stage, std::string_view name) {
  const unsigned count = bits.Bits(16);
  if (bits.Exhausted()) return stage.Finish();
  if (count > MaxNodes) {
    return stage.Fail(Result::Damaged, MethodDetail(name, "a tree of more nodes than 256"));
  }
  // An empty tree is an empty file: node 0 then holds the end on both sides.
  std::array<std::array<int, 2>, MaxNodes> nodes{};
  nodes[0] = {EndLeaf, EndLeaf};
  for (unsigned i = 0; i < count; ++i) {
    for (int& link : nodes[i]) {
      link = static_cast<std::int16_t>(bits.Bits(16));
      if (link < EndLeaf || link >= static_cast<int>(count)) {
        if (bits.Exhausted()) return stage.Finish();
        return stage.Fail(Result::Damaged, MethodDetail(name, "a tree node out of range"));
      }
    }
  }
  if (bits.Exhausted()) return stage.Finish();
  unsigned node = 0;
  std::array<std::uint8_t, 4096> block{};
  std::size_t held = 0;
  // Each turn takes a bit, and each leaf ends a byte: the loop runs on the
  // packed bytes and stops where they end.
  while (stage.Wanted()) {
    const int link = nodes[node][bits.Bits(1)];
    if (bits.Exhausted()) {
      stage.Put(std::span<const std::uint8_t>(block.data(), held));
      return stage.Finish();
    }
    if (link >= 0) {
      node = static_cast<unsigned>(link);
      continue;
    }
    node = 0;
    const unsigned value = static_cast<unsigned>(-(link + 1));
    if (value == EndValue) {
      stage.Put(std::span<const std::uint8_t>(block.data(), held));
      return stage.Finish(true);
    }
    block[held++] = static_cast<std::uint8_t>(value);
    if (held == block.size()) {
      if (!stage.Put(std::span<const std::uint8_t>(block.data(), held))) break;
      held = 0;
    }
  }
  stage.Put(std::span<const std::uint8_t>(block.data(), held));
  return stage.Finish();
}

Outcome DecodeCpmFile(PackedInput& in, std::uint64_t packedSize, Sink& sink, const Limits& limits) {
  // The two marks choose the reader: SQ's codes come low bit first,
  // CRUNCH's and CrLZH's high bit first.
  std::array<std::uint8_t, 2> mark{};
  if (in.Read(mark.data(), mark.size()) != mark.size()) {
    return Refused(Result::CutShort, "a CP/M header cut short");
  }
  const auto [first, second] = mark;
  if (second == SqueezedMark && (first == CpmMark || first == Sq2Mark)) {
    zip::BitReader bits(in);
    return DecodeSqFile(bits, first == Sq2Mark, sink, packedSize, limits);
  }
  if (first == CpmMark && (second == CrunchedMark || second == CrLzhMark)) {
    return DecodeCrunchedFile(in, second == CrLzhMark, sink, packedSize, limits);
  }
  return Refused(Result::Unsupported, "no SQ, CRUNCH or CrLZH header");
}

}  // namespace sb::decode
