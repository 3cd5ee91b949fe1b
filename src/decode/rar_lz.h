// What the RAR decoders share: the bits of the packed bytes, counted so that
// a byte boundary and the end of a RAR 5 block can be found; the prefix
// codes; the runs of code lengths that every version's tables are sent in;
// the window of one archive, through which a member's bytes pass (with the
// filters over them) to the output; and the state a solid archive carries
// from member to member.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode/decoder.h"
#include "decode/lha_methods.h"
#include "decode/ppmd_range.h"
#include "decode/rar_methods.h"

namespace sb::decode::rar {

// The packed bytes high bit first, as every RAR version takes them.
class Bits {
 public:
  explicit Bits(PackedInput& in) : bits_(in) {}

  std::uint32_t Take(unsigned count) {
    consumed_ += count;
    return bits_.Take(count);
  }
  // Up to 64 bits, for the long distances of RAR 7.
  std::uint64_t TakeLong(unsigned count) {
    if (count <= BitReader::MaxPeek) return Take(count);
    const std::uint64_t high = Take(count - BitReader::MaxPeek);
    return high << BitReader::MaxPeek | Take(BitReader::MaxPeek);
  }
  void AlignToByte() {
    if (const unsigned over = static_cast<unsigned>(consumed_ % 8); over != 0) Take(8 - over);
  }
  std::uint64_t Consumed() const { return consumed_; }
  bool Overrun() const { return bits_.Overrun(); }

 private:
  friend class Code;
  BitReader bits_;
  std::uint64_t consumed_ = 0;
};

// A prefix code, canonical as RAR builds them from its code lengths.
class Code {
 public:
  static constexpr std::size_t MaxSymbols = 512;
  static constexpr unsigned Invalid = HuffmanTable::Invalid;

  // False where the lengths are no prefix code; a code of no symbols is
  // kept, and every decoding in it is Invalid.
  bool Build(const std::uint8_t* lengths, std::size_t count);
  unsigned Decode(Bits& bits) const {
    const unsigned symbol = table_.Decode(bits.bits_);
    if (symbol != Invalid) bits.consumed_ += lengths_[symbol];
    return symbol;
  }

 private:
  HuffmanTable table_;
  std::array<std::uint8_t, MaxSymbols> lengths_{};
};

// How a version sends its tables' code lengths: RAR 2.0 with 19 lengths of
// the length code in 4 bits each and one repeat code; RAR 2.9 and 5 with 20,
// a 15 followed by a count of zeros, and two codes each for repeats and
// zeros. RAR 2.0 and 2.9 add each length to the one before it in the table.
enum class LengthRuns { Rar20, Rar29, Rar50 };

// Reads count lengths into lengths (which holds the table before for the
// versions that add to it). Damaged or CutShort with why set.
Result ReadCodeLengths(Bits& bits, LengthRuns runs, std::uint8_t* lengths, std::size_t count,
                       std::string& why);

// The slots of lengths and distances: each a base and the extra bits that
// count on from it, the bases following one another without a gap.
template <std::size_t N>
struct Slots {
  std::array<std::uint32_t, N> base{};
  std::array<std::uint8_t, N> bits{};
};

template <std::size_t N>
constexpr Slots<N> SlotsOf(const std::array<std::uint8_t, N>& bits) {
  Slots<N> slots;
  std::uint32_t base = 0;
  for (std::size_t i = 0; i < N; ++i) {
    slots.base[i] = base;
    slots.bits[i] = bits[i];
    base += std::uint32_t{1} << bits[i];
  }
  return slots;
}

// RAR 2.0's and 2.9's: 28 lengths, 8 short distances, and 48 distances up
// to 1 MiB (RAR 2.9 adds 12 of 18 bits, to 4 MiB).
inline constexpr auto LengthSlots = SlotsOf<28>(
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5});
inline constexpr auto ShortSlots = SlotsOf<8>({2, 2, 3, 4, 5, 6, 6, 6});
inline constexpr std::size_t DistanceSlots20 = 48;
inline constexpr std::size_t DistanceSlots29 = 60;
inline constexpr auto DistanceSlots = SlotsOf<DistanceSlots29>([] {
  std::array<std::uint8_t, DistanceSlots29> bits{};
  constexpr unsigned PairedSlots = 36;    // two slots of each width from 0 to 16 bits
  constexpr unsigned SixteenBitEnd = 48;  // then more of 16 bits
  constexpr std::uint8_t WidestBits = 18;
  for (unsigned i = 0; i < DistanceSlots29; ++i) {
    bits[i] = i < 4               ? 0
              : i < PairedSlots   ? static_cast<std::uint8_t>(i / 2 - 1)
              : i < SixteenBitEnd ? 16
                                  : WidestBits;
  }
  return bits;
}());

// The transforms that RAR 2.9's standard filters and RAR 5's fixed ones put
// over a block of the output.
enum class FilterKind : std::uint8_t { Delta, E8, E8E9, Arm, Itanium, Rgb, Audio };

struct Filter {
  std::uint64_t start = 0;  // in the window's bytes ever made
  std::uint32_t length = 0;
  FilterKind kind = FilterKind::Delta;
  std::uint32_t channels = 0;  // delta and audio
  std::uint32_t width = 0;     // rgb: the bytes of a line
  std::uint32_t redAt = 0;     // rgb: where the red byte sits, 0 to 2
  bool rar5 = false;           // E8's positions wrap at 16 MiB
};

// The most filters waiting at once, as RAR itself allows.
inline constexpr std::size_t MaxFilters = 8192;

// The adaptive predictor of RAR 2.0's audio mode and RAR 2.9's audio
// filter: a byte is foretold from the one before and a few taps (the recent
// deltas), whose weights move every 32 bytes towards the tap that would
// have erred least.
struct AudioWeights {
  static constexpr unsigned MaxTaps = 5;
  std::array<int, MaxTaps> k{};
  std::array<unsigned, 2 * MaxTaps + 1> dif{};

  int Predict(int last, const int* taps, unsigned count) const {
    int sum = 8 * last;
    for (unsigned j = 0; j < count; ++j) sum += k[j] * taps[j];
    return (sum >> 3) & 0xFF;
  }
  // d is the coded delta times eight.
  void Learn(int d, const int* taps, unsigned count, bool adapt);
};

// What RAR 1.5 keeps from member to member of a solid archive: its
// adaptive state, which moves with every symbol. Each table holds a byte
// value in its high bits and a use count in its low byte, kept sorted by
// count; start[c] is where the entries of count c begin.
struct Rar15Context {
  struct Ranking {
    std::array<unsigned, 256> table{};
    std::array<unsigned, 256> start{};
  };
  Ranking flags, literals, offsets;
  std::array<unsigned, 256> shortOffsets{};
  unsigned literalAverage = 0;
  unsigned selectorAverage = 0;
  unsigned lengthAverage = 0;
  unsigned offsetAverage = 0;
  unsigned nearAverage = 0;
  unsigned nearLimit = 0;
  unsigned literalWeight = 0;
  unsigned matchWeight = 0;
  unsigned literalRun = 0;
  bool altShortCodes = false;
  std::array<std::uint32_t, 4> oldDistances{};
  unsigned oldAt = 0;
  std::uint32_t lastDistance = 0;
  std::uint32_t lastLength = 0;
  bool started = false;  // set up for the first member
};

// What RAR 2.0 keeps from member to member of a solid archive.
struct Rar20Context {
  static constexpr std::size_t MaxChannels = 4;
  static constexpr std::size_t AudioSymbols = 257;
  struct Predictor {
    AudioWeights weights;
    std::array<int, 4> d{};
    int lastDelta = 0;
    unsigned count = 0;
    int lastByte = 0;
  };
  std::array<std::uint8_t, AudioSymbols * MaxChannels> oldLengths{};
  Code literals, distances, repeats;
  std::array<Code, MaxChannels> audio;
  std::array<Predictor, MaxChannels> predictors{};
  bool tablesRead = false;
  bool audioBlock = false;
  unsigned channels = 1;
  unsigned channel = 0;
  int channelDelta = 0;
  std::array<std::uint32_t, 4> oldDistances{};
  unsigned oldAt = 0;
  std::uint32_t lastDistance = 0;
  std::uint32_t lastLength = 0;
};

// What RAR 2.9 keeps: tables, distances, and the filter programs met so far.
struct Rar29Context {
  static constexpr std::size_t TableSize = 299 + 60 + 17 + 28;
  struct Program {
    FilterKind kind = FilterKind::E8;
    std::uint32_t lastLength = 0;  // the block length a later use may take over
    std::uint32_t uses = 0;
  };
  std::array<std::uint8_t, TableSize> oldLengths{};
  Code literals, distances, lowDistances, repeats;
  bool tablesRead = false;
  std::array<std::uint32_t, 4> oldDistances{};
  std::uint32_t lastLength = 0;
  unsigned prevLowDistance = 0;
  unsigned lowDistanceRepeats = 0;
  std::vector<Program> programs;
  std::size_t lastProgram = 0;
  // Where a block header switched to PPMd: the byte that escapes its
  // codes, whether a model was started (a later block may go on with it),
  // and the range decoder's registers, which a solid member whose first
  // block is no new header goes on with.
  bool ppmdBlock = false;
  bool ppmdStarted = false;
  unsigned ppmdEscape = 2;
  ppmd::CarrylessRegisters range;
};

struct Rar50Context {
  Code literals, distances, lowDistances, repeats;
  bool tablesRead = false;
  std::array<std::uint64_t, 4> oldDistances{};
  std::uint32_t lastLength = 0;
};

struct Context {
  unsigned family = 0;  // the version of the member before: 15, 20, 29 or 50
  Rar15Context rar15;
  Rar20Context rar20;
  Rar29Context rar29;
  Rar50Context rar50;
  // RAR 2.9's PPMd model, kept over the members of an archive so that its
  // memory is allocated anew only when a block header asks for another size.
  ppmd::ModelH ppmd;
  std::uint32_t ppmdMemory = 0;
};

// One member's decoding: the window of its archive, the filters waiting over
// it, and the output its bytes go to.
class Member {
 public:
  // Keeps what a match may still reach before the member only where it is
  // solid; ring is the window's size, already checked against the limits.
  Member(RarSolidState& state, Output& out, std::size_t ringSize, bool solid, unsigned family);

  Context& State() { return *state_.context_; }
  bool Solid() const { return solid_; }

  void Literal(std::uint8_t byte) { ring_[state_.made_++ & mask_] = byte; }
  // False for a distance of 0 or farther than the window.
  bool Copy(std::uint64_t distance, std::uint32_t length);
  // The bytes of this member made so far.
  std::uint64_t Made() const { return state_.made_ - start_; }
  std::uint64_t Position() const { return state_.made_; }

  // Adds a filter; false when too many wait.
  bool AddFilter(const Filter& filter);
  void DropFilters() { filters_.clear(); }

  enum class Flow { Go, Stop, Fault };
  // Before each symbol: passes the window on where it is nearly full. Fault
  // where a filter's block that is not yet whole holds it full.
  Flow MakeRoom() {
    if (!Full()) return Flow::Go;
    const Flow flow = Flush(false);
    if (flow != Flow::Go || !Full()) return flow;
    why_ = "a filter's block is longer than the window";
    return Flow::Fault;
  }
  // Passes on what may be, up to a filter whose block is not yet whole (at
  // the end all of it). Stop when the output takes no more, Fault (with
  // Why()) on a filter that cannot run.
  Flow Flush(bool last);
  const std::string& Why() const { return why_; }
  bool Full() const { return state_.made_ - written_ + FlushMargin >= ring_.size(); }

  // The end of a decoding that met a fault, after what was made before it
  // is passed on; a cut-off input is the reason before any other.
  Outcome Fail(Result result, std::string_view why, bool overrun);
  // The end of a decoding that made the stored size, or stopped on the
  // output: passes the rest on and tells how it went.
  Outcome Finish();
  Output& Out() { return out_; }

  // The most a match copies, with room for the symbol after it.
  static constexpr std::size_t FlushMargin = 0x2000;

 private:
  bool PutRaw(std::uint64_t end);
  bool Apply(std::size_t index);

  RarSolidState& state_;
  Output& out_;
  std::vector<std::uint8_t>& ring_;
  std::size_t mask_;
  bool solid_;
  std::uint64_t start_;
  std::uint64_t written_;
  std::vector<Filter> filters_;
  std::vector<std::uint8_t> block_;
  bool filteredHigh_ = false;  // the filtered bytes are block_'s second half
  std::string why_;
};

// packedSize: where RAR 2.0 may find the next member's tables after the
// last byte.
Outcome DecodeRar15(Member& member, Bits& bits);
Outcome DecodeRar20(Member& member, Bits& bits, std::uint64_t packedSize);
// maxModel bounds the memory a PPMd block may ask for.
Outcome DecodeRar29(Member& member, Bits& bits, std::uint64_t maxModel);
Outcome DecodeRar50(Member& member, Bits& bits, bool rar7);

// A match of no distance, or farther back than the window.
inline constexpr std::string_view FarDistance = "a match distance of 0 or past the window";
inline constexpr std::string_view UnknownCode = "a code that its table does not have";
inline constexpr std::string_view BadTable = "a code table that is no prefix code";

}  // namespace sb::decode::rar
