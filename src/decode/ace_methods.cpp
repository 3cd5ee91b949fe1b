#include "decode/ace_methods.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "decode/lha_methods.h"

namespace sb::decode {

namespace {

constexpr unsigned MethodStored = 0;
constexpr unsigned MethodLz77 = 1;
constexpr unsigned MethodBlocked = 2;

constexpr std::string_view CutShortDetail = "the packed bytes end before the stored size";

// The dictionary: the header's four bits say 2^10 to 2^25 bytes, but no
// distance reaches past 2^22, so no window is made larger.
constexpr unsigned DictionaryBitsBase = 10;
constexpr unsigned DictionaryBitsMask = 15;
constexpr unsigned MaxWindowBits = 22;

// --- The bits --------------------------------------------------------------

// ACE packs its bits into 32-bit little-endian words, taking each word from
// its high bit down: the bytes of every word reversed are a stream that the
// high-bit-first reader takes as it is. A last word cut short is no word.
class WordSwapInput final : public PackedInput {
 public:
  explicit WordSwapInput(PackedInput& in) : in_(in) {}

  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    count -= count % WordBytes;
    if (count == 0) return 0;
    std::size_t got = carried_;
    std::memcpy(buffer, carry_.data(), carried_);
    while (got < count && !ended_) {
      const std::size_t n = in_.Read(buffer + got, count - got);
      if (n == 0) ended_ = true;
      got += n;
    }
    const std::size_t whole = got - got % WordBytes;
    carried_ = got - whole;
    std::memcpy(carry_.data(), buffer + whole, carried_);
    for (std::size_t at = 0; at < whole; at += WordBytes) {
      std::swap(buffer[at], buffer[at + 3]);
      std::swap(buffer[at + 1], buffer[at + 2]);
    }
    return whole;
  }

 private:
  static constexpr std::size_t WordBytes = 4;
  PackedInput& in_;
  std::array<std::uint8_t, WordBytes> carry_{};
  std::size_t carried_ = 0;
  bool ended_ = false;
};

// --- The Huffman codes -------------------------------------------------------

// The most symbols a code of ACE has, with the one past the end that a
// header may give a width to.
constexpr unsigned MaxSymbols = 290;

// A code as ACE's packer lays it out: the symbols sorted by width, widest
// first, by a quicksort that is not stable, so that the order of the
// symbols of one width (and with it their codes) is the one that sort
// leaves. The codes are then dealt from the narrowest up, each symbol
// taking 2^(maxWidth - width) consecutive entries of a table read with
// maxWidth bits of lookahead.
class AceCode {
 public:
  static constexpr unsigned Invalid = 0xFFFF;

  // False where the widths are no code: one is over maxWidth, or they
  // claim more entries than the table has.
  bool Build(const std::uint8_t* widths, unsigned count, unsigned maxWidth);

  unsigned Decode(BitReader& bits) const {
    const std::uint32_t peek = bits.Peek(maxWidth_);
    if (peek >= filled_) {
      bits.Skip(1);  // so that a code cut by the end shows as an overrun
      return Invalid;
    }
    const unsigned symbol = table_[peek];
    bits.Skip(widths_[symbol]);
    return symbol;
  }

 private:
  std::array<std::uint8_t, MaxSymbols> widths_{};
  std::vector<std::uint16_t> table_;
  std::uint32_t filled_ = 0;
  unsigned maxWidth_ = 1;
};

// The packer's sort: widest first, partitioning around the last key of a
// range; a part of two left over from a partition is put in order by one
// compare (the whole never is). The ranges wait on a stack rather than in
// recursion, taken in the same order (the left one wholly before the right
// one: the two may share a key, so the order tells).
void SortWidestFirst(std::uint8_t* keys, std::uint16_t* symbols, int count) {
  struct Range {
    int left;
    int right;
    bool pair;  // two left over, put in order by one compare
  };
  if (count < 2) return;
  std::array<Range, 2 * MaxSymbols> pending{};
  std::size_t waiting = 0;
  pending[waiting++] = {0, count - 1, false};
  auto swapAt = [&](int a, int b) {
    std::swap(keys[a], keys[b]);
    std::swap(symbols[a], symbols[b]);
  };
  auto orderPair = [&](int a, int b) {
    if (keys[a] < keys[b]) swapAt(a, b);
  };
  while (waiting > 0) {
    const Range range = pending[--waiting];
    if (range.pair) {
      orderPair(range.left, range.right);
      continue;
    }
    int i = range.left;
    int j = range.right;
    const std::uint8_t pivot = keys[range.right];
    for (;;) {
      while (i < range.right && keys[i] > pivot) ++i;
      while (j > range.left && keys[j] < pivot) --j;
      if (i <= j) {
        swapAt(i, j);
        ++i;
        --j;
      }
      if (i >= j) break;
    }
    // The left part is done before the right one is touched: so the right
    // one waits on the stack under the left one.
    const bool leftPart = range.left < j;
    const bool rightPart = range.right > i;
    if (rightPart && waiting < pending.size())
      pending[waiting++] = {i, range.right, i == range.right - 1};
    if (leftPart && range.left == j - 1)
      orderPair(range.left, j);
    else if (leftPart && waiting < pending.size())
      pending[waiting++] = {range.left, j, false};
  }
}

bool AceCode::Build(const std::uint8_t* widths, unsigned count, unsigned maxWidth) {
  count = std::min(count, MaxSymbols);
  maxWidth_ = maxWidth;
  std::array<std::uint8_t, MaxSymbols> sortedWidths{};
  std::array<std::uint16_t, MaxSymbols> sortedSymbols{};
  widths_.fill(0);
  for (unsigned i = 0; i < count; ++i) {
    widths_[i] = widths[i];
    sortedWidths[i] = widths[i];
    sortedSymbols[i] = static_cast<std::uint16_t>(i);
  }
  SortWidestFirst(sortedWidths.data(), sortedSymbols.data(), static_cast<int>(count));
  unsigned used = 0;
  while (used < count && sortedWidths[used] != 0) ++used;
  // A code of one symbol (or of none) gives the first in the sort a one-bit
  // code; its entries in the table stay as its own width deals them.
  if (used < 2) {
    widths_[sortedSymbols[0]] = 1;
    used = std::max(used, 1u);
  }
  const std::uint32_t entries = std::uint32_t{1} << maxWidth;
  table_.assign(entries, 0);
  filled_ = 0;
  for (unsigned k = used; k-- > 0;) {
    const unsigned width = sortedWidths[k];
    if (width > maxWidth) return false;
    const std::uint32_t repeat = std::uint32_t{1} << (maxWidth - width);
    if (repeat > entries - filled_) return false;
    std::fill_n(table_.begin() + filled_, repeat, sortedSymbols[k]);
    filled_ += repeat;
  }
  return true;
}

// A code's widths in the packed bytes: how many, a base added to every
// width that is not zero, and a bound; then the widths, as the differences
// (modulo the bound) from the one before, through a small code of their
// own whose last symbol is a run of zeros.
constexpr unsigned WidthCountBits = 9;
constexpr unsigned WidthBaseBits = 4;
constexpr unsigned WidthBoundBits = 4;
constexpr unsigned WidthWidthBits = 3;
constexpr unsigned WidthCodeMaxWidth = 7;
constexpr unsigned ZeroRunBits = 4;
constexpr unsigned ZeroRunBase = 4;

enum class TreeResult { Ok, CutShort, Damaged };

TreeResult ReadCode(BitReader& bits, AceCode& code, unsigned maxWidth, unsigned symbols) {
  unsigned count = bits.Take(WidthCountBits) + 1;
  count = std::min(count, symbols + 1);
  const unsigned base = bits.Take(WidthBaseBits);
  const unsigned bound = bits.Take(WidthBoundBits);
  std::array<std::uint8_t, (1u << WidthBoundBits) + 1> widthWidths{};
  for (unsigned i = 0; i <= bound; ++i)
    widthWidths[i] = static_cast<std::uint8_t>(bits.Take(WidthWidthBits));
  if (bits.Overrun()) return TreeResult::CutShort;
  AceCode widthCode;
  if (!widthCode.Build(widthWidths.data(), bound + 1, WidthCodeMaxWidth))
    return TreeResult::Damaged;
  std::array<std::uint8_t, MaxSymbols> widths{};
  unsigned have = 0;
  while (have < count) {
    const unsigned symbol = widthCode.Decode(bits);
    if (bits.Overrun()) return TreeResult::CutShort;
    if (symbol == AceCode::Invalid) return TreeResult::Damaged;
    if (symbol < bound) {
      widths[have++] = static_cast<std::uint8_t>(symbol);
    } else {
      const unsigned run = std::min(bits.Take(ZeroRunBits) + ZeroRunBase, count - have);
      have += run;  // the widths are zero already
    }
  }
  if (bits.Overrun()) return TreeResult::CutShort;
  if (bound > 0) {
    for (unsigned i = 1; i < count; ++i)
      widths[i] = static_cast<std::uint8_t>((widths[i] + widths[i - 1]) % bound);
  }
  for (unsigned i = 0; i < count; ++i) {
    if (widths[i] != 0) widths[i] = static_cast<std::uint8_t>(widths[i] + base);
  }
  return code.Build(widths.data(), count, maxWidth) ? TreeResult::Ok : TreeResult::Damaged;
}

// --- LZ77 ------------------------------------------------------------------

// The main code: literals, four codes that repeat a recent distance, 23 that
// give a distance's bit count (its top bit left out), and the mode change.
constexpr unsigned Lz77MaxWidth = 11;
constexpr unsigned RepeatFirst = 256;
constexpr unsigned RepeatLast = 259;
constexpr unsigned DistanceFirst = 260;
constexpr unsigned MaxDistanceBits = 22;
constexpr unsigned TypeCode = DistanceFirst + MaxDistanceBits + 1;  // 283
constexpr unsigned MainSymbols = TypeCode + 1;
constexpr unsigned LengthSymbols = 255;
constexpr unsigned BlockCountBits = 15;
constexpr unsigned RecentDistances = 4;
// A new distance's length starts at 2, 3 or 4 by how far it reaches; a
// repeated one at 2 for the last two distances and 3 for the two before.
constexpr std::uint32_t MaxDistanceForTwo = 255;
constexpr std::uint32_t MaxDistanceForThree = 8191;

// --- The modes of ACE 2 ------------------------------------------------------

enum class ModeKind : std::uint8_t {
  Lz77 = 0,
  Delta = 1,
  Exe = 2,
  Sound8 = 3,
  Sound16 = 4,
  Sound32A = 5,
  Sound32B = 6,
  Picture = 7,
};
constexpr unsigned ModeBits = 8;
constexpr unsigned DeltaDistanceBits = 8;
constexpr unsigned DeltaLengthBits = 17;
constexpr unsigned ExeModeBits = 8;

struct Mode {
  ModeKind kind = ModeKind::Lz77;
  unsigned deltaDistance = 0;
  unsigned deltaLength = 0;
  unsigned exeMode = 0;  // 0: calls take 16-bit targets, else 32-bit ones
};

bool IsSound(ModeKind kind) {
  return kind >= ModeKind::Sound8 && kind <= ModeKind::Sound32B;
}

constexpr std::uint8_t CallOpcode = 0xE8;
constexpr std::uint8_t JumpOpcode = 0xE9;
// An opcode is rewritten only with four bytes after it in its run.
constexpr std::size_t OpcodeReach = 4;

// The sound mode: up to three channels, each with three codes, the bytes of
// a group of four going to channels by the mode.
constexpr unsigned SoundMaxWidth = 10;
constexpr unsigned SoundRunCodes = 32;
constexpr unsigned SoundTypeCode = 256 + SoundRunCodes;
constexpr unsigned SoundSymbols = SoundTypeCode + 1;
constexpr unsigned ModelsPerChannel = 3;
constexpr unsigned MaxChannels = 3;
constexpr std::array<unsigned, 4> SoundChannelCounts = {1, 2, 3, 3};
constexpr std::array<std::array<std::uint8_t, 4>, 4> SoundChannelOf = {{
    {0, 0, 0, 0},
    {0, 1, 0, 1},
    {0, 1, 0, 2},
    {1, 0, 2, 0},
}};
constexpr unsigned AdaptThreshold = 40;
constexpr unsigned CoefficientPeriodMask = 0x1F;
constexpr unsigned CountPeriodMask = 0xFF;
constexpr int CoefficientBound = 16;

// The picture mode: rows of a width, planes interleaved in them, each pixel
// a Rice-coded error from one of four predictors that its context chooses.
constexpr unsigned PictureWidthBits = 12;
constexpr unsigned PicturePlaneBits = 2;
constexpr unsigned PlaneKindBits = 2;
constexpr unsigned PictureContexts = 365;
constexpr unsigned PictureUseLimit = 128;
constexpr unsigned ErrorCountLimit = 0x7F;
// Bounds no real picture comes near, which keep a row's memory small.
constexpr std::uint32_t MaxPictureWidth = std::uint32_t{1} << 20;
constexpr std::uint32_t MaxPicturePlanes = 256;
// A Rice code's value past this is no pixel's error nor any width.
constexpr std::uint32_t MaxRiceValue = std::uint32_t{1} << 24;

constexpr std::array<std::uint8_t, 256> SoundQuantizer = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 1; i <= 128; ++i) {
    table[i] = static_cast<std::uint8_t>(std::bit_width(i));
    table[(256 - i) & 0xFF] = static_cast<std::uint8_t>(std::bit_width(i));
  }
  return table;
}();

// Bits that an error of a byte (modulo 256) costs: 2e for e >= 0, -2e-1 below.
constexpr std::array<std::uint8_t, 256> ErrorBitWidth = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 128; ++i) table[i] = static_cast<std::uint8_t>(std::bit_width(2 * i));
  for (unsigned i = 128; i < 256; ++i)
    table[i] = static_cast<std::uint8_t>(std::bit_width(2 * (256 - i) - 1));
  return table;
}();

// The steps that the differences of neighbouring pixels fall in, -4 to 4.
constexpr int PixelStep(int difference) {
  const int magnitude = difference < 0 ? -difference : difference;
  const int step = magnitude == 0    ? 0
                   : magnitude <= 2  ? 1
                   : magnitude <= 6  ? 2
                   : magnitude <= 20 ? 3
                                     : 4;
  return difference < 0 ? -step : step;
}

int SignedByte(int value) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace

// One member's decoding: the bits, the shared window, the mode, and the
// stage that the window's new bytes pass through on their way out.
class AceStream {
 public:
  AceStream(AceSolidState& state, PackedInput& in, Output& out, std::string_view name)
      : words_(in), bits_(words_), state_(state), out_(out), name_(name) {}

  static void Grow(AceSolidState& state, std::size_t size);
  static void Break(AceSolidState& state) { state.broken_ = true; }

  Outcome Stored(PackedInput& in);
  Outcome Lz77();
  Outcome Blocked();

 private:
  enum class Stage { Plain, Exe, Delta };

  struct SoundChannel {
    std::array<int, 2> predictionCounts{};
    std::array<int, 2> lastPredictionCounts{};
    std::array<int, 4> deltas{};
    std::array<int, 4> coefficients{};
    std::array<unsigned, 9> differences{};
    std::uint32_t byteCount = 0;
    int lastSample = 0;
    unsigned adaptCount = 0;
    unsigned adaptUse = 0;
    unsigned state = 0;  // 0 a value, 1 a value after a run, 2 in a run
    unsigned code = 0;
  };

  struct PictureContext {
    unsigned used = 0;
    unsigned predictor = 0;
    std::uint32_t average = 4;
    std::array<unsigned, 4> errors{};
  };

  struct Pixels {
    int a = 0, b = 0, c = 0, d = 0, x = 0;
  };

  // False when the decoding must stop: a fault (fault_ says which) or an
  // output that takes no more.
  bool Fault(Result result, std::string_view why) {
    if (!fault_) {
      fault_ = bits_.Overrun() ? Result::CutShort : result;
      why_ = bits_.Overrun() ? CutShortDetail : why;
    }
    return false;
  }
  bool CheckBits() { return !bits_.Overrun() || Fault(Result::CutShort, CutShortDetail); }
  bool Going() const { return !fault_ && !stopped_; }
  Outcome Finish();

  std::size_t WindowSize() const { return state_.window_.size(); }
  std::size_t Mask() const { return state_.window_.size() - 1; }
  void Put(std::uint8_t byte) { state_.window_[state_.made_++ & Mask()] = byte; }
  bool DrainIfFull() { return state_.made_ - emitted_ < WindowSize() / 2 || Drain(); }
  bool Drain();
  void Emit(std::span<const std::uint8_t> bytes);
  void Pass(std::span<const std::uint8_t> bytes);

  bool ReadMode(Mode& mode);
  // Decodes LZ77 until want bytes are made or a mode change comes (into
  // next, where allowed).
  bool Lz77Read(std::uint64_t want, bool modesAllowed, std::optional<Mode>& next);
  std::uint32_t KnownWidth(unsigned width);

  void ExeFeed(std::span<const std::uint8_t> bytes);
  void ExeEnd(bool nextIsExe);
  // One block; a mode change in it comes out in next.
  bool DeltaBlock(const Mode& mode, std::optional<Mode>& next);

  void SoundReset(ModeKind kind);
  bool SoundSegment(std::optional<Mode>& next);
  // A channel's next value, or false with a mode change in next.
  bool SoundValue(SoundChannel& channel, unsigned index, int& value, std::optional<Mode>& next);
  static int SoundPrediction(const SoundChannel& channel);
  static void SoundAdjust(SoundChannel& channel, int sample);

  bool PictureReset();
  bool PictureSegment(std::optional<Mode>& next);
  bool PictureRow();
  bool Rice(unsigned remainderBits, std::uint32_t& value);
  bool PictureError(Pixels& pixels, PictureContext& context);

  WordSwapInput words_;
  BitReader bits_;
  AceSolidState& state_;
  Output& out_;
  std::string_view name_;

  std::uint64_t emitted_ = 0;  // where the window's bytes not yet passed on begin
  std::uint64_t outPos_ = 0;   // bytes of the member passed on to the output
  Stage stage_ = Stage::Plain;
  bool stopped_ = false;
  std::optional<Result> fault_;
  std::string_view why_;

  // LZ77
  AceCode main_;
  AceCode lengths_;
  std::int64_t blockLeft_ = 0;  // a block of no symbols never ends
  std::array<std::uint32_t, RecentDistances> recent_{};

  // The filters
  unsigned exeMode_ = 0;
  std::vector<std::uint8_t> exeHeld_;
  std::size_t exeScan_ = 0;
  std::vector<std::uint8_t> deltaBlock_;
  std::vector<std::uint8_t> deltaOut_;
  std::uint8_t lastDelta_ = 0;

  // Sound
  unsigned soundMode_ = 0;
  unsigned soundChannels_ = 0;
  std::array<SoundChannel, MaxChannels> channels_{};
  std::array<AceCode, MaxChannels * ModelsPerChannel> soundCodes_;
  std::int64_t soundLeft_ = 0;

  // Picture
  std::uint32_t pictureWidth_ = 0;
  std::uint32_t picturePlanes_ = 0;
  std::vector<PictureContext> firstPlane_;
  std::vector<PictureContext> otherPlanes_;
  std::vector<std::uint8_t> previousRow_;
  std::vector<std::uint8_t> row_;
};

void AceStream::Grow(AceSolidState& state, std::size_t size) {
  if (state.window_.size() >= size) return;
  std::vector<std::uint8_t> grown(size);
  const std::size_t oldSize = state.window_.size();
  const std::uint64_t keep = std::min<std::uint64_t>(state.made_, oldSize);
  for (std::uint64_t at = state.made_ - keep; at < state.made_; ++at)
    grown[at & (size - 1)] = state.window_[at & (oldSize - 1)];
  state.window_ = std::move(grown);
}

Outcome AceStream::Finish() {
  if (fault_) {
    std::string detail(name_);
    detail += ": ";
    detail += why_;
    return {*fault_, std::move(detail), out_.Written()};
  }
  if (stopped_ && !out_.Done()) return out_.Stop();
  return {Result::Ok, {}, out_.Written()};
}

void AceStream::Emit(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || stopped_) return;
  outPos_ += bytes.size();
  if (!out_.Put(bytes)) stopped_ = true;
}

void AceStream::Pass(std::span<const std::uint8_t> bytes) {
  switch (stage_) {
    case Stage::Plain:
      Emit(bytes);
      break;
    case Stage::Exe:
      ExeFeed(bytes);
      break;
    case Stage::Delta:
      deltaBlock_.insert(deltaBlock_.end(), bytes.begin(), bytes.end());
      break;
  }
}

bool AceStream::Drain() {
  const std::uint8_t* ring = state_.window_.data();
  while (emitted_ < state_.made_ && !stopped_) {
    const std::size_t from = emitted_ & Mask();
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::uint64_t>(state_.made_ - emitted_, WindowSize() - from));
    Pass(std::span<const std::uint8_t>(ring + from, count));
    emitted_ += count;
  }
  return Going();
}

Outcome AceStream::Stored(PackedInput& in) {
  std::array<std::uint8_t, 16384> buffer{};
  while (!out_.Done() && !stopped_) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), out_.Remaining()));
    const std::size_t got = in.Read(buffer.data(), want);
    if (got == 0) {
      Fault(Result::CutShort, CutShortDetail);
      break;
    }
    // The window keeps them for the member after, in a solid archive.
    for (std::size_t i = 0; i < got; ++i) Put(buffer[i]);
    emitted_ = state_.made_;
    Emit(std::span<const std::uint8_t>(buffer.data(), got));
  }
  return Finish();
}

std::uint32_t AceStream::KnownWidth(unsigned width) {
  if (width < 2) return width;
  return bits_.Take(width - 1) | (std::uint32_t{1} << (width - 1));
}

bool AceStream::ReadMode(Mode& mode) {
  const unsigned kind = bits_.Take(ModeBits);
  if (kind > static_cast<unsigned>(ModeKind::Picture))
    return Fault(Result::Damaged, "an unknown mode");
  mode = Mode{};
  mode.kind = static_cast<ModeKind>(kind);
  if (mode.kind == ModeKind::Delta) {
    mode.deltaDistance = bits_.Take(DeltaDistanceBits);
    mode.deltaLength = bits_.Take(DeltaLengthBits);
    // A block is read as planes of length / distance bytes, each byte of it
    // in one: the planes must share it out whole.
    const unsigned plane = mode.deltaDistance == 0 ? 0 : mode.deltaLength / mode.deltaDistance;
    if (plane == 0 || mode.deltaLength % plane != 0)
      return Fault(Result::Damaged, "a delta block that does not split into its planes");
  } else if (mode.kind == ModeKind::Exe) {
    mode.exeMode = bits_.Take(ExeModeBits);
  }
  return CheckBits();
}

bool AceStream::Lz77Read(std::uint64_t want, bool modesAllowed, std::optional<Mode>& next) {
  std::uint64_t have = 0;
  while (have < want) {
    if (blockLeft_ == 0) {
      for (auto [code, symbols] :
           {std::pair{&main_, MainSymbols}, std::pair{&lengths_, LengthSymbols}}) {
        const TreeResult read = ReadCode(bits_, *code, Lz77MaxWidth, symbols);
        if (read == TreeResult::CutShort) return Fault(Result::CutShort, CutShortDetail);
        if (read == TreeResult::Damaged)
          return Fault(Result::Damaged, "a Huffman code that is no code");
      }
      blockLeft_ = bits_.Take(BlockCountBits);
      if (!CheckBits()) return false;
    }
    --blockLeft_;
    const unsigned symbol = main_.Decode(bits_);
    if (symbol < RepeatFirst) {
      if (!CheckBits()) return false;
      Put(static_cast<std::uint8_t>(symbol));
      ++have;
    } else if (symbol < TypeCode) {
      std::uint32_t distance;
      unsigned length;
      if (symbol <= RepeatLast) {
        length = lengths_.Decode(bits_);
        const unsigned back = symbol - RepeatFirst;
        // The distance used moves to the newest place.
        const std::size_t at = RecentDistances - 1 - back;
        distance = recent_[at];
        std::rotate(recent_.begin() + static_cast<std::ptrdiff_t>(at),
                    recent_.begin() + static_cast<std::ptrdiff_t>(at) + 1, recent_.end());
        recent_.back() = distance;
        length += back > 1 ? 3 : 2;
      } else {
        distance = KnownWidth(symbol - DistanceFirst);
        length = lengths_.Decode(bits_);
        std::rotate(recent_.begin(), recent_.begin() + 1, recent_.end());
        recent_.back() = distance;
        length += distance <= MaxDistanceForTwo ? 2 : distance <= MaxDistanceForThree ? 3 : 4;
      }
      if (!CheckBits()) return false;
      if (length > LengthSymbols + 4)
        return Fault(Result::Damaged, "a length code outside the code");
      ++distance;
      if (length > want - have) return Fault(Result::Damaged, "a match past the end of its run");
      if (distance > WindowSize() || distance > state_.made_)
        return Fault(Result::Damaged, "a distance before the start of the window");
      for (unsigned i = 0; i < length; ++i) Put(state_.window_[(state_.made_ - distance) & Mask()]);
      have += length;
    } else if (symbol == TypeCode) {
      if (!CheckBits()) return false;
      if (!modesAllowed) return Fault(Result::Damaged, "a mode change in an ACE 1 member");
      Mode mode;
      if (!ReadMode(mode)) return false;
      next = mode;
      break;
    } else {
      if (!CheckBits()) return false;
      return Fault(Result::Damaged, "a code outside the main code");
    }
    if (!DrainIfFull()) return false;
  }
  return Drain();
}

Outcome AceStream::Lz77() {
  std::optional<Mode> next;
  Lz77Read(out_.StoredSize(), false, next);
  return Finish();
}

// --- The call and jump filter --------------------------------------------------
//
// The packer made the targets of x86 calls and jumps absolute (position
// added), so that calls to one place pack alike: each E8 (with a 16- or
// 32-bit target by the mode) and E9 (16-bit) has its position taken off
// again. The bytes of a run are held until four follow them; at the end
// of a run, an opcode among the last three bytes but one goes on with the
// run after, when that is of this filter too.

void AceStream::ExeFeed(std::span<const std::uint8_t> bytes) {
  exeHeld_.insert(exeHeld_.end(), bytes.begin(), bytes.end());
  std::size_t scan = exeScan_;
  while (scan + OpcodeReach < exeHeld_.size()) {
    const std::uint8_t opcode = exeHeld_[scan];
    const std::uint64_t position = outPos_ + scan;
    std::uint8_t* target = exeHeld_.data() + scan + 1;
    if ((opcode == CallOpcode && exeMode_ == 0) || opcode == JumpOpcode) {
      const std::uint32_t value =
          (target[0] | (target[1] << 8)) - static_cast<std::uint32_t>(position);
      target[0] = static_cast<std::uint8_t>(value);
      target[1] = static_cast<std::uint8_t>(value >> 8);
      scan += 3;
    } else if (opcode == CallOpcode) {
      const std::uint32_t value =
          (std::uint32_t{target[0]} | (std::uint32_t{target[1]} << 8) |
           (std::uint32_t{target[2]} << 16) | (std::uint32_t{target[3]} << 24)) -
          static_cast<std::uint32_t>(position);
      for (int i = 0; i < 4; ++i) target[i] = static_cast<std::uint8_t>(value >> (8 * i));
      scan += 5;
    } else {
      ++scan;
    }
  }
  const std::size_t ready = scan;
  if (ready > 0) {
    std::vector<std::uint8_t> out(exeHeld_.begin(),
                                  exeHeld_.begin() + static_cast<std::ptrdiff_t>(ready));
    exeHeld_.erase(exeHeld_.begin(), exeHeld_.begin() + static_cast<std::ptrdiff_t>(ready));
    exeScan_ = 0;
    Emit(out);
  }
}

void AceStream::ExeEnd(bool nextIsExe) {
  std::size_t carry = exeHeld_.size();
  if (nextIsExe) {
    // The byte where the scan stopped is not looked at again.
    for (std::size_t at = exeScan_ + 1; at < exeHeld_.size(); ++at) {
      if (exeHeld_[at] == CallOpcode || exeHeld_[at] == JumpOpcode) {
        carry = at;
        break;
      }
    }
  }
  std::vector<std::uint8_t> out(exeHeld_.begin(),
                                exeHeld_.begin() + static_cast<std::ptrdiff_t>(carry));
  exeHeld_.erase(exeHeld_.begin(), exeHeld_.begin() + static_cast<std::ptrdiff_t>(carry));
  exeScan_ = 0;
  Emit(out);
}

// --- The delta filter ----------------------------------------------------------
//
// A block of the given length is packed as the differences of its bytes
// (running on from the block before), and its bytes regrouped: every
// (length / distance)-th byte, from each start in turn.

bool AceStream::DeltaBlock(const Mode& mode, std::optional<Mode>& next) {
  deltaBlock_.clear();
  deltaBlock_.reserve(mode.deltaLength);
  std::optional<Mode> after;
  while (deltaBlock_.size() < mode.deltaLength) {
    std::optional<Mode> change;
    if (!Lz77Read(mode.deltaLength - deltaBlock_.size(), true, change)) return false;
    if (change) {
      // A mode change inside the block takes effect after it.
      if (after) return Fault(Result::Damaged, "two mode changes in one delta block");
      after = change;
      if (deltaBlock_.empty()) break;
    }
  }
  if (!deltaBlock_.empty()) {
    for (std::uint8_t& byte : deltaBlock_) {
      byte = static_cast<std::uint8_t>(byte + lastDelta_);
      lastDelta_ = byte;
    }
    const std::size_t plane = mode.deltaLength / mode.deltaDistance;
    const std::size_t planes = mode.deltaLength / plane;
    deltaOut_.resize(mode.deltaLength);
    std::size_t at = 0;
    for (std::size_t pos = 0; pos < plane; ++pos) {
      for (std::size_t p = 0; p < planes; ++p) deltaOut_[at++] = deltaBlock_[p * plane + pos];
    }
    Emit(deltaOut_);
  }
  next = after;
  return Going();
}

// --- The sound mode ------------------------------------------------------------

void AceStream::SoundReset(ModeKind kind) {
  soundMode_ = static_cast<unsigned>(kind) - static_cast<unsigned>(ModeKind::Sound8);
  soundChannels_ = SoundChannelCounts[soundMode_];
  channels_.fill(SoundChannel{});
  soundLeft_ = 0;
}

int AceStream::SoundPrediction(const SoundChannel& channel) {
  int sum = 8 * channel.lastSample;
  for (int i = 0; i < 4; ++i) sum += channel.coefficients[i] * channel.deltas[i];
  return (sum >> 3) & 0xFF;
}

void AceStream::SoundAdjust(SoundChannel& channel, int sample) {
  ++channel.byteCount;
  const int predicted = SoundPrediction(channel);
  const int error = SignedByte(predicted - sample) * 8;
  for (int i = 0; i < 4; ++i) {
    channel.differences[2 * i] += static_cast<unsigned>(std::abs(error - channel.deltas[i]));
    channel.differences[2 * i + 1] += static_cast<unsigned>(std::abs(error + channel.deltas[i]));
  }
  channel.differences[8] += static_cast<unsigned>(std::abs(error));
  const int lastDelta = SignedByte(sample - channel.lastSample);
  channel.predictionCounts[0] += SoundQuantizer[(error >> 3) & 0xFF];
  channel.predictionCounts[1] += SoundQuantizer[(channel.lastSample - sample) & 0xFF];
  channel.lastSample = sample;
  if ((channel.byteCount & CoefficientPeriodMask) == 0) {
    unsigned least = 0xFFFF;
    unsigned leastAt = 8;
    for (unsigned i = 9; i-- > 0;) {
      if (channel.differences[i] <= least) {
        least = channel.differences[i];
        leastAt = i;
      }
      channel.differences[i] = 0;
    }
    if (leastAt != 8) {
      int& coefficient = channel.coefficients[leastAt >> 1];
      if ((leastAt & 1) == 0) {
        if (coefficient >= -CoefficientBound) --coefficient;
      } else {
        if (coefficient <= CoefficientBound) ++coefficient;
      }
    }
    if ((channel.byteCount & CountPeriodMask) == 0) {
      for (int i = 0; i < 2; ++i) {
        channel.predictionCounts[i] -= channel.lastPredictionCounts[i];
        channel.lastPredictionCounts[i] = channel.predictionCounts[i];
      }
    }
  }
  channel.deltas[3] = channel.deltas[2];
  channel.deltas[2] = channel.deltas[1];
  channel.deltas[1] = lastDelta - channel.deltas[0];
  channel.deltas[0] = lastDelta;
}

bool AceStream::SoundValue(SoundChannel& channel, unsigned index, int& value,
                           std::optional<Mode>& next) {
  if (channel.state != 2) {
    if (soundLeft_ == 0) {
      for (unsigned i = 0; i < soundChannels_ * ModelsPerChannel; ++i) {
        const TreeResult read = ReadCode(bits_, soundCodes_[i], SoundMaxWidth, SoundSymbols);
        if (read == TreeResult::CutShort) return Fault(Result::CutShort, CutShortDetail);
        if (read == TreeResult::Damaged)
          return Fault(Result::Damaged, "a Huffman code that is no code");
      }
      soundLeft_ = bits_.Take(BlockCountBits);
      if (!CheckBits()) return false;
    }
    --soundLeft_;
    unsigned model = channel.state << 1;
    if (model == 0) model += channel.adaptUse;
    channel.code = soundCodes_[index * ModelsPerChannel + model].Decode(bits_);
    if (!CheckBits()) return false;
    if (channel.code == AceCode::Invalid) return Fault(Result::Damaged, "a code outside the code");
    if (channel.code == SoundTypeCode) {
      Mode mode;
      if (!ReadMode(mode)) return false;
      next = mode;
      return false;
    }
    if (channel.code > SoundTypeCode) return Fault(Result::Damaged, "a code outside the code");
  }
  unsigned coded = 0;
  if (channel.state == 0) {
    if (channel.code >= SoundRunCodes) {
      coded = channel.code - SoundRunCodes;
      channel.adaptCount = ((channel.adaptCount * 7) >> 3) + coded;
      channel.adaptUse = channel.adaptCount > AdaptThreshold ? 1 : 0;
    } else {
      channel.state = 2;
    }
  } else if (channel.state == 1) {
    coded = channel.code;
    channel.state = 0;
  }
  if (channel.state == 2) {
    if (channel.code == 0)
      channel.state = 1;
    else
      --channel.code;
    coded = 0;
  }
  value = (coded & 1) ? 255 - static_cast<int>(coded >> 1) : static_cast<int>(coded >> 1);
  return true;
}

bool AceStream::SoundSegment(std::optional<Mode>& next) {
  while (outPos_ < out_.StoredSize()) {
    // Samples come in groups of four: a member whose end is not a group's
    // end leaves the sound mode before it.
    const std::uint64_t count = (out_.StoredSize() - outPos_) & ~std::uint64_t{3};
    if (count == 0) return Fault(Result::Damaged, "the sound mode at the end of a member");
    for (std::uint64_t i = 0; i < count; ++i) {
      const unsigned index = SoundChannelOf[soundMode_][i % 4];
      SoundChannel& channel = channels_[index];
      int value = 0;
      if (!SoundValue(channel, index, value, next)) return next ? Drain() : false;
      const int prediction = channel.predictionCounts[0] > channel.predictionCounts[1]
                                 ? channel.lastSample & 0xFF
                                 : SoundPrediction(channel);
      const std::uint8_t sample = static_cast<std::uint8_t>(value + prediction);
      Put(sample);
      SoundAdjust(channel, SignedByte(sample));
      if (!DrainIfFull()) return false;
    }
    if (!Drain()) return false;
  }
  return true;
}

// --- The picture mode ----------------------------------------------------------

bool AceStream::Rice(unsigned remainderBits, std::uint32_t& value) {
  value = remainderBits == 0 ? 0 : bits_.Take(remainderBits);
  while (bits_.Take(1) == 1) {
    value += std::uint32_t{1} << remainderBits;
    if (value > MaxRiceValue) return Fault(Result::Damaged, "a picture value out of range");
  }
  return CheckBits();
}

bool AceStream::PictureReset() {
  std::uint32_t width = 0;
  std::uint32_t planes = 0;
  if (!Rice(PictureWidthBits, width) || !Rice(PicturePlaneBits, planes)) return false;
  if (width == 0 || width > MaxPictureWidth || planes == 0 || planes > MaxPicturePlanes)
    return Fault(Result::Damaged, "a picture of no size");
  pictureWidth_ = width;
  picturePlanes_ = planes;
  firstPlane_.assign(PictureContexts, PictureContext{});
  otherPlanes_.assign(PictureContexts, PictureContext{});
  previousRow_.assign(width + planes, 0);
  return true;
}

namespace {

int Predict(const int a, const int b, const int c, unsigned predictor) {
  switch (predictor) {
    case 0:
      return a;
    case 1:
      return b;
    case 2:
      return (a + b) >> 1;
    default:
      return (a + b - c) & 0xFF;
  }
}

}  // namespace

bool AceStream::PictureError(Pixels& px, PictureContext& context) {
  ++context.used;
  const std::uint32_t ratio = context.average / context.used;
  std::uint32_t coded = 0;
  if (!Rice(static_cast<unsigned>(std::bit_width(ratio)), coded)) return false;
  const int error = (coded & 1) ? -static_cast<int>(coded >> 1) - 1 : static_cast<int>(coded >> 1);
  px.x = (Predict(px.a, px.b, px.c, context.predictor) + error) & 0xFF;
  context.average += static_cast<std::uint32_t>(std::abs(error));
  if (context.used == PictureUseLimit) {
    context.used >>= 1;
    context.average >>= 1;
  }
  unsigned best = 0;
  for (unsigned i = 0; i < 4; ++i) {
    context.errors[i] += ErrorBitWidth[(px.x - Predict(px.a, px.b, px.c, i)) & 0xFF];
    if (context.errors[i] < context.errors[best]) best = i;
  }
  context.predictor = best;
  if (std::any_of(context.errors.begin(), context.errors.end(),
                  [](unsigned e) { return e > ErrorCountLimit; })) {
    for (unsigned& e : context.errors) e >>= 1;
  }
  return true;
}

bool AceStream::PictureRow() {
  const std::size_t width = pictureWidth_;
  const std::size_t planes = picturePlanes_;
  row_.assign(width + planes, 0);
  for (std::size_t plane = 0; plane < planes; ++plane) {
    // The first plane is coded as it is; the others as the difference from
    // the plane before, whole or by 11/16.
    unsigned kind = 0;
    if (plane > 0) {
      kind = bits_.Take(PlaneKindBits);
      if (!CheckBits()) return false;
      if (kind > 2) return Fault(Result::Damaged, "an unknown plane kind");
    }
    std::vector<PictureContext>& contexts = plane == 0 ? firstPlane_ : otherPlanes_;
    auto reference = [kind](int value) { return kind == 1 ? value : (value * 11) >> 4; };
    auto above = [&](std::size_t at) {
      const int here = previousRow_[at];
      if (kind == 0) return here;
      return (128 + here - reference(previousRow_[at - 1])) & 0xFF;
    };
    Pixels px;
    if (kind != 0) px.a = px.b = px.c = px.x = 128;
    px.d = above(plane);
    for (std::size_t col = plane; col < width; col += planes) {
      px.c = px.a;
      px.a = px.d;
      px.b = px.x;
      px.d = above(col + planes);
      const int context = std::abs(81 * PixelStep(px.d - px.a) + 9 * PixelStep(px.a - px.c) +
                                   PixelStep(px.c - px.b));
      if (!PictureError(px, contexts[static_cast<std::size_t>(context)])) return false;
      const int left = col == 0 ? 0 : row_[col - 1];
      row_[col] =
          static_cast<std::uint8_t>(kind == 0 ? px.x : (px.x + reference(left) - 128) & 0xFF);
    }
  }
  previousRow_.swap(row_);
  return true;
}

bool AceStream::PictureSegment(std::optional<Mode>& next) {
  while (outPos_ < out_.StoredSize()) {
    const unsigned more = bits_.Take(1);
    if (!CheckBits()) return false;
    if (more == 0) {
      Mode mode;
      if (!ReadMode(mode)) return false;
      next = mode;
      return true;
    }
    if (!PictureRow()) return false;
    // A row past the member's end is cut there, and the window gets no more.
    const std::uint64_t room = out_.StoredSize() - outPos_;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(pictureWidth_, room));
    for (std::size_t i = 0; i < count; ++i) {
      Put(previousRow_[i]);
      if (!DrainIfFull()) return false;
    }
    if (!Drain()) return false;
  }
  return true;
}

// --- The blocked method --------------------------------------------------------

Outcome AceStream::Blocked() {
  Mode mode;
  std::optional<Mode> next;
  const std::uint64_t stored = out_.StoredSize();
  while (outPos_ + exeHeld_.size() < stored && Going()) {
    if (next) {
      if (next->kind != mode.kind) {
        if (IsSound(next->kind)) SoundReset(next->kind);
        if (next->kind == ModeKind::Picture && !PictureReset()) break;
      }
      mode = *next;
      next.reset();
    }
    switch (mode.kind) {
      case ModeKind::Lz77:
      case ModeKind::Exe: {
        stage_ = mode.kind == ModeKind::Exe ? Stage::Exe : Stage::Plain;
        exeMode_ = mode.exeMode;
        if (stage_ == Stage::Plain && !exeHeld_.empty()) ExeEnd(false);
        const std::uint64_t want = stored - outPos_ - exeHeld_.size();
        if (!Lz77Read(want, true, next)) break;
        if (stage_ == Stage::Exe) ExeEnd(next && next->kind == ModeKind::Exe);
        break;
      }
      case ModeKind::Delta:
        stage_ = Stage::Delta;
        DeltaBlock(mode, next);
        break;
      case ModeKind::Picture:
        stage_ = Stage::Plain;
        PictureSegment(next);
        break;
      default:
        stage_ = Stage::Plain;
        SoundSegment(next);
        break;
    }
  }
  if (Going() && !exeHeld_.empty()) {
    stage_ = Stage::Plain;
    ExeEnd(false);
  }
  return Finish();
}

// --- The entry -----------------------------------------------------------------

Outcome DecodeAceMember(AceSolidState& state, const AceMethodFields& fields, PackedInput& in,
                        std::uint64_t storedSize, std::uint64_t packedSize, std::uint32_t crc32,
                        Sink& sink, const Limits& limits) {
  auto refuse = [&state](Result result, std::string detail) {
    AceStream::Break(state);
    return Outcome{result, std::move(detail), 0};
  };
  if (fields.flags & AceFlagPassword) return refuse(Result::Encrypted, "ACE: encrypted");
  if ((fields.flags & (AceFlagContinuedFrom | AceFlagContinuedInto)) && !fields.partsChained)
    return refuse(Result::Unsupported, "ACE: continued in another volume");
  std::string_view name;
  if (fields.method == MethodStored)
    name = "ACE stored";
  else if (fields.method == MethodLz77)
    name = "ACE LZ77";
  else if (fields.method == MethodBlocked)
    name = "ACE 2 blocked";
  else
    return refuse(Result::Unsupported, "ACE method " + std::to_string(fields.method));
  const unsigned dictionaryBits = (fields.parameters & DictionaryBitsMask) + DictionaryBitsBase;
  if ((std::uint64_t{1} << dictionaryBits) > limits.maxDictionary)
    return refuse(Result::OverLimit, std::string(name) + ": a dictionary over the limit");
  AceStream::Grow(state, std::size_t{1} << std::min(dictionaryBits, MaxWindowBits));

  CrcSink crc(CrcSink::Kind::Crc32, sink);
  Output out(crc, storedSize, packedSize, limits);
  Outcome outcome;
  {
    AceStream stream(state, in, out, name);
    if (storedSize == 0)
      outcome = Outcome{};
    else if (fields.method == MethodStored)
      outcome = stream.Stored(in);
    else if (fields.method == MethodLz77)
      outcome = stream.Lz77();
    else
      outcome = stream.Blocked();
  }
  if (outcome.result == Result::Ok && out.Written() == storedSize &&
      AceCrc32Of(crc.Value()) != crc32) {
    outcome.result = Result::BadCrc;
    outcome.detail = std::string(name) + ": the CRC differs";
  }
  if (outcome.result != Result::Ok || out.Written() != storedSize) AceStream::Break(state);
  return outcome;
}

}  // namespace sb::decode
