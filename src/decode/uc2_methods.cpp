#include "decode/uc2_methods.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace sb::decode {

namespace {

// --- The fixed tables of the method --------------------------------------

constexpr unsigned LongestCode = 13;
constexpr std::size_t LookupSize = std::size_t{1} << LongestCode;
constexpr std::size_t ByteSymbols = 256;
constexpr std::size_t DistanceSymbols = 60;
constexpr std::size_t LengthSymbols = 28;
constexpr std::size_t MainSymbols = ByteSymbols + DistanceSymbols;
constexpr std::size_t AllSymbols = MainSymbols + LengthSymbols;  // 344 code lengths a block

// The code of the code lengths: 14 change values and one repeat, 3 bits each.
constexpr std::size_t ChangeSymbols = 15;
constexpr unsigned RepeatSymbol = 14;
constexpr unsigned ShortestRepeat = 5;  // the repeat's count symbol plus this
constexpr unsigned ChangeLengthBits = 3;
// A code length, 0 (unused) counting as the longest of all.
constexpr unsigned LengthValues = 14;

// The window and the distance that marks a block's end.
constexpr std::size_t WindowSize = 65536;
constexpr std::size_t WindowMask = WindowSize - 1;
constexpr std::uint32_t EndOfBlock = 125 * 512 + 1;

// The distances: four groups of fifteen, the k-th (1 to 15) of group g
// being k << 4g with 4g more bits below it.
constexpr unsigned DistanceGroup = 15;
constexpr unsigned DistanceGroupShift = 4;

// The lengths: 3 to 10 alone, then eight of 1 more bit from 11, eight of 3
// from 27, and four long ones.
struct LengthCode {
  std::uint16_t base;
  std::uint8_t extraBits;
};
constexpr std::array<LengthCode, LengthSymbols> LengthCodes = [] {
  std::array<LengthCode, LengthSymbols> codes{};
  for (unsigned i = 0; i < 8; ++i) {
    codes[i] = {static_cast<std::uint16_t>(3 + i), 0};
    codes[8 + i] = {static_cast<std::uint16_t>(11 + 2 * i), 1};
    codes[16 + i] = {static_cast<std::uint16_t>(27 + 8 * i), 3};
  }
  codes[24] = {91, 6};
  codes[25] = {155, 9};
  codes[26] = {667, 11};
  codes[27] = {2715, 15};
  return codes;
}();

// The code lengths of a block that sends none: runs of (count, length)
// over the bytes, the distances and the lengths in turn.
struct LengthRun {
  std::uint16_t count;
  std::uint8_t length;
};
constexpr LengthRun FixedRuns[] = {
    {10, 9}, {1, 7},  {1, 9},  {1, 7},  {19, 9},  {1, 7},  {13, 8},
    {1, 7},  {11, 8}, {1, 7},  {33, 8}, {1, 7},   {35, 8}, {128, 10},  // the 256 bytes
    {16, 6}, {12, 7}, {6, 8},  {10, 9}, {16, 10},                      // the 60 distances
    {9, 4},  {9, 5},  {10, 6},                                         // the 28 lengths
};

using CodeLengths = std::array<std::uint8_t, AllSymbols>;

constexpr std::size_t RunTotal(std::span<const LengthRun> runs) {
  std::size_t total = 0;
  for (const LengthRun& run : runs) total += run.count;
  return total;
}
static_assert(RunTotal(FixedRuns) == AllSymbols);

constexpr CodeLengths FixedLengths = [] {
  CodeLengths lengths{};
  std::size_t at = 0;
  for (const LengthRun& run : FixedRuns)
    for (unsigned i = 0; i < run.count; ++i) lengths[at++] = run.length;
  return lengths;
}();

// A block sends the lengths of some symbols only, by one of four layouts:
// runs of symbols sent (the high bit) or left unused. The control bytes
// but tab, line feed, form feed and carriage return, and the bytes from
// 80h up, are sent where the layout's bits (1 and 2) say.
constexpr std::uint16_t Sent = 0x200;
constexpr std::array<std::array<std::uint16_t, 8>, 4> Layouts = {{
    {9, Sent | 2, 1, Sent | 2, 18, Sent | 96, 128, Sent | 88},
    {Sent | 128, 128, Sent | 88},
    {9, Sent | 2, 1, Sent | 2, 18, Sent | 312},
    {Sent | 344},
}};
constexpr bool LayoutsCoverAll() {
  for (const auto& layout : Layouts) {
    std::size_t total = 0;
    for (std::uint16_t run : layout) total += run & 0x1FFu;
    if (total != AllSymbols) return false;
  }
  return true;
}
static_assert(LayoutsCoverAll());
constexpr std::size_t LowControls = 28;
constexpr std::size_t HighBytes = 128;

// A sent value v changes the symbol's length from its last: the v-th
// length in the order of nearness to the last, the shorter first where two
// are as near, unused counting as 14.
constexpr std::array<std::array<std::uint8_t, LengthValues>, LengthValues> Changes = [] {
  std::array<std::array<std::uint8_t, LengthValues>, LengthValues> table{};
  for (unsigned last = 0; last < LengthValues; ++last) {
    const int from = last == 0 ? static_cast<int>(LengthValues) : static_cast<int>(last);
    std::size_t at = 0;
    table[last][at++] = static_cast<std::uint8_t>(last);
    for (int step = 1; step < static_cast<int>(LengthValues); ++step) {
      for (int value : {from - step, from + step}) {
        if (value < 1 || value > static_cast<int>(LengthValues)) continue;
        table[last][at++] =
            static_cast<std::uint8_t>(value == static_cast<int>(LengthValues) ? 0 : value);
      }
    }
  }
  return table;
}();

// --- Reading the packed bits ---------------------------------------------

// 16-bit little-endian words, each high bit first. The packer's last word
// may end in a code's first bits only: the reader looks past the packed
// bytes at zeros, and the input is cut short only where a symbol takes them.
class BitReader {
 public:
  explicit BitReader(PackedInput& in) : in_(in) {}

  // The next count bits (at most 16) without taking them.
  unsigned Peek(unsigned count) {
    while (held_ < count) Refill();
    return static_cast<unsigned>(bits_ >> (held_ - count)) & ((1u << count) - 1);
  }
  void Skip(unsigned count) {
    while (held_ < count) Refill();
    held_ -= count;
    bits_ &= (std::uint64_t{1} << held_) - 1;
    if (zeros_ > held_) cutShort_ = true;
  }
  unsigned Take(unsigned count) {
    if (count == 0) return 0;
    unsigned value = Peek(count);
    Skip(count);
    return value;
  }
  // A symbol took bits past the packed bytes.
  bool CutShort() const { return cutShort_; }

 private:
  void Refill() {
    if (at_ + 2 > got_) {
      // A last odd byte is no word: it is left unread, as the packer writes
      // none.
      std::size_t left = got_ - at_;
      std::copy_n(buffer_.data() + at_, left, buffer_.data());
      got_ = left;
      at_ = 0;
      while (!ended_ && got_ < 2) {
        std::size_t read = in_.Read(buffer_.data() + got_, buffer_.size() - got_);
        if (read == 0) ended_ = true;
        got_ += read;
      }
    }
    std::uint64_t word = 0;
    if (at_ + 2 <= got_) {
      word = buffer_[at_] | unsigned{buffer_[at_ + 1]} << 8;
      at_ += 2;
    } else {
      zeros_ += 16;
    }
    bits_ = bits_ << 16 | word;
    held_ += 16;
  }

  PackedInput& in_;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t at_ = 0;
  std::size_t got_ = 0;
  bool ended_ = false;
  std::uint64_t bits_ = 0;
  unsigned held_ = 0;
  unsigned zeros_ = 0;  // of the bits held, the last that lie past the packed bytes
  bool cutShort_ = false;
};

// --- Huffman codes -------------------------------------------------------

// A canonical code of at most 13 bits, decoded by one table look-up: the
// shorter codes first, and among one length the lower symbols.
class HuffmanCode {
 public:
  HuffmanCode() : table_(LookupSize, 0) {}

  // False where the lengths claim more codes than 13 bits hold. A code
  // that claims fewer leaves look-ups that no symbol answers.
  bool Build(std::span<const std::uint8_t> lengths) {
    std::fill(table_.begin(), table_.end(), std::uint16_t{0});
    std::size_t at = 0;
    for (unsigned length = 1; length <= LongestCode; ++length) {
      const std::size_t span = std::size_t{1} << (LongestCode - length);
      for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        if (lengths[symbol] != length) continue;
        if (at + span > LookupSize) return false;
        std::fill_n(table_.begin() + static_cast<std::ptrdiff_t>(at), span,
                    static_cast<std::uint16_t>(length << 12 | symbol));
        at += span;
      }
    }
    return true;
  }

  // The next symbol; false where the bits start no code.
  bool Decode(BitReader& bits, unsigned& symbol) const {
    const std::uint16_t entry = table_[bits.Peek(LongestCode)];
    const unsigned length = entry >> 12;
    if (length == 0) return false;
    bits.Skip(length);
    symbol = entry & 0x0FFFu;
    return true;
  }

 private:
  // The code's length in the top four bits, the symbol below; 0: no code.
  std::vector<std::uint16_t> table_;
};

// --- The decoder ---------------------------------------------------------

class Uc2Decoder {
 public:
  Uc2Decoder(PackedInput& in, std::span<const std::uint8_t> master, bool sizeKnown, Output& out)
      : bits_(in), sizeKnown_(sizeKnown), out_(out), window_(WindowSize, 0) {
    // The master fills the window from its start; the stream goes on after
    // it, and reaches back past the master's start into the zeros at the
    // window's end.
    const std::size_t kept = std::min(master.size(), WindowSize - 1);
    std::copy_n(master.begin(), kept, window_.begin());
    at_ = kept;
  }

  Outcome Run() {
    while (true) {
      if (Made()) return Finished();
      const unsigned more = bits_.Take(1);
      if (bits_.CutShort()) return CutShort("a block's mark");
      if (more == 0) break;
      if (!ReadLengths()) return fault_;
      if (!main_.Build(std::span<const std::uint8_t>(lengths_).first(MainSymbols)) ||
          !length_.Build(std::span<const std::uint8_t>(lengths_).subspan(MainSymbols)))
        return Damaged("a block's code lengths claim more codes than there are");
      if (!Block()) return fault_;
    }
    if (Made()) return Finished();
    Flush();
    if (!sizeKnown_) return {Result::Ok, {}, out_.Written()};
    return {Result::Damaged, "UC2: the stream ends before the stored size is made", out_.Written()};
  }

 private:
  Outcome Finished() {
    Flush();
    Outcome stop = out_.Stop();
    if (out_.Done()) stop.result = Result::Ok;
    stop.written = out_.Written();
    return stop;
  }
  Outcome Damaged(std::string_view what) {
    Flush();
    return {Result::Damaged, "UC2: " + std::string(what), out_.Written()};
  }
  Outcome CutShort(std::string_view where) {
    Flush();
    return {Result::CutShort, "UC2: the packed bytes end inside " + std::string(where),
            out_.Written()};
  }
  bool Fail(Outcome outcome) {
    fault_ = std::move(outcome);
    return false;
  }

  // The block's code lengths: the fixed ones, or changes from the last
  // block's in one of the four layouts.
  bool ReadLengths() {
    const unsigned sends = bits_.Take(1);
    if (bits_.CutShort()) return Fail(CutShort("a block's code lengths"));
    if (sends == 0) {
      lengths_ = FixedLengths;
      return true;
    }
    const unsigned layout = bits_.Take(2);
    std::array<std::uint8_t, ChangeSymbols> changeLengths{};
    for (std::uint8_t& length : changeLengths)
      length = static_cast<std::uint8_t>(bits_.Take(ChangeLengthBits));
    if (bits_.CutShort()) return Fail(CutShort("a block's code lengths"));
    HuffmanCode changeCode;
    if (!changeCode.Build(changeLengths))
      return Fail(Damaged("the code of the code lengths claims more codes than there are"));
    const std::size_t count = AllSymbols - LowControls - HighBytes +
                              ((layout & 1) ? LowControls : 0) + ((layout & 2) ? HighBytes : 0);
    std::array<std::uint8_t, AllSymbols> sent{};
    std::size_t made = 0;
    std::uint8_t last = 0;
    while (made < count) {
      unsigned symbol = 0;
      if (!changeCode.Decode(bits_, symbol))
        return Fail(Damaged("a code length's bits start no code"));
      if (symbol == RepeatSymbol) {
        unsigned times = 0;
        if (!changeCode.Decode(bits_, times))
          return Fail(Damaged("a code length's bits start no code"));
        times += ShortestRepeat;
        // A repeat that runs past the lengths sent is cut where they end.
        for (unsigned i = 0; i < times && made < count; ++i) sent[made++] = last;
      } else {
        last = static_cast<std::uint8_t>(symbol);
        sent[made++] = last;
      }
      if (bits_.CutShort()) return Fail(CutShort("a block's code lengths"));
    }
    std::size_t symbol = 0;
    std::size_t next = 0;
    for (std::uint16_t run : Layouts[layout]) {
      for (unsigned i = 0; i < (run & 0x1FFu); ++i, ++symbol) {
        lengths_[symbol] = (run & Sent) ? Changes[lengths_[symbol]][sent[next++]] : 0;
      }
    }
    return true;
  }

  // Literals and matches up to the block's end mark.
  bool Block() {
    while (true) {
      if (Made()) return true;
      unsigned symbol = 0;
      if (!main_.Decode(bits_, symbol)) return Fail(Damaged("a symbol's bits start no code"));
      if (bits_.CutShort()) return Fail(CutShort("a symbol"));
      if (symbol < ByteSymbols) {
        if (!Put(static_cast<std::uint8_t>(symbol))) return Fail(Finished());
        continue;
      }
      const unsigned code = static_cast<unsigned>(symbol - ByteSymbols);
      const unsigned group = code / DistanceGroup;
      const unsigned shift = group * DistanceGroupShift;
      const std::uint32_t distance = ((code % DistanceGroup + 1u) << shift) + bits_.Take(shift);
      unsigned lengthSymbol = 0;
      if (!length_.Decode(bits_, lengthSymbol))
        return Fail(Damaged("a length's bits start no code"));
      if (bits_.CutShort()) return Fail(CutShort("a match"));
      if (distance == EndOfBlock) return true;
      const LengthCode& lengthCode = LengthCodes[lengthSymbol];
      const unsigned length = lengthCode.base + bits_.Take(lengthCode.extraBits);
      if (bits_.CutShort()) return Fail(CutShort("a match"));
      std::size_t from = (at_ - distance) & WindowMask;
      for (unsigned i = 0; i < length; ++i) {
        const std::uint8_t byte = window_[from];
        from = (from + 1) & WindowMask;
        if (!Put(byte)) return Fail(Finished());
      }
    }
  }

  // The stored size is made, counting the bytes not yet handed on.
  bool Made() const { return sizeKnown_ && out_.Written() + pendingCount_ >= out_.StoredSize(); }

  // False when the output takes no more.
  bool Put(std::uint8_t byte) {
    window_[at_] = byte;
    at_ = (at_ + 1) & WindowMask;
    pending_[pendingCount_++] = byte;
    if (pendingCount_ < pending_.size() && !Made()) return true;
    return Flush() && !Made();
  }
  bool Flush() {
    const std::size_t count = pendingCount_;
    pendingCount_ = 0;
    if (count == 0) return !out_.Done();
    return out_.Put(std::span<const std::uint8_t>(pending_.data(), count));
  }

  BitReader bits_;
  bool sizeKnown_;
  Output& out_;
  std::vector<std::uint8_t> window_;
  std::size_t at_ = 0;
  CodeLengths lengths_ = FixedLengths;
  HuffmanCode main_;
  HuffmanCode length_;
  std::array<std::uint8_t, 4096> pending_{};
  std::size_t pendingCount_ = 0;
  Outcome fault_;
};

}  // namespace

void Uc2Check::Update(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    value_ = static_cast<std::uint16_t>(value_ ^ (odd_ ? unsigned{byte} << 8 : byte));
    odd_ = !odd_;
  }
}

Outcome DecodeUc2(PackedInput& in, std::span<const std::uint8_t> master, bool sizeKnown,
                  Output& out) {
  if (sizeKnown && out.StoredSize() == 0) return {};
  return Uc2Decoder(in, master, sizeKnown, out).Run();
}

namespace {

class CheckSink final : public Sink {
 public:
  explicit CheckSink(Sink& next) : next_(next) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    check_.Update(bytes);
    return next_.Write(bytes);
  }
  std::uint16_t Value() const { return check_.Value(); }

 private:
  Sink& next_;
  Uc2Check check_;
};

}  // namespace

Outcome DecodeUc2Member(PackedInput& in, std::span<const std::uint8_t> master,
                        std::uint64_t storedSize, std::uint64_t packedSize, std::uint16_t check,
                        Sink& sink, const Limits& limits) {
  CheckSink checked(sink);
  Output out(checked, storedSize, packedSize, limits);
  Outcome outcome = DecodeUc2(in, master, true, out);
  if (outcome.result == Result::Ok && out.Written() == storedSize && checked.Value() != check) {
    outcome.result = Result::BadCrc;
    outcome.detail = "the check value differs";
  }
  return outcome;
}

}  // namespace sb::decode
