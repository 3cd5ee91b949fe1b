// Deflate64 (ZIP method 9): deflate with a 64 KB window, in which length
// code 285 takes 16 extra bits over a base of 3 and distance codes 30 and 31
// reach past 32 KB. zlib reads no such stream, so the blocks are decoded here.
#include <array>
#include <memory>

#include "decode/zip_input.h"
#include "decode/zip_methods.h"
#include "decode/zip_prefix_code.h"
#include "decode/zip_window.h"

namespace sb::decode {

using namespace zip;

namespace {

// The longest distance is 49153 plus 14 extra bits, 49153 + 16383 = 65536, so the farthest copy
// just fits this window.
constexpr std::size_t kWindow = 64 * 1024;
constexpr unsigned kLiteralSymbols = 288;
constexpr unsigned kDistanceSymbols = 32;
constexpr unsigned kLengthCodeSymbols = 19;
constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kFirstLength = 257;
constexpr unsigned kLengthSymbolsUsed = 29;  // 257 to 285

// Indexed by the symbol minus 257: symbol 266 is index 9, base 13 with one extra bit, so 13 or 14.
// The last entry falls back to 3 and spans 3 to 65538.
constexpr std::array<std::uint16_t, kLengthSymbolsUsed> kLengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, kLengthSymbolsUsed> kLengthExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr std::array<std::uint32_t, kDistanceSymbols> kDistanceBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, kDistanceSymbols> kDistanceExtra = {
    0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which a dynamic block sends the code-length code's lengths.
constexpr std::array<std::uint8_t, kLengthCodeSymbols> kLengthCodeOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum class BlockType : unsigned { Stored = 0, Fixed = 1, Dynamic = 2 };

// Run reads the block headers and hands each block to Stored or Codes. literals_ and distances_
// must be built for a block before Codes runs on it; the window lives across blocks, so a copy may
// reach into an earlier one.
class Inflater {
 public:
  Inflater(PackedInput& in, Output& out) : bits_(in), out_(out), window_(out, kWindow) {}
  Outcome Run();

 private:
  // The order decides what is reported. The flush comes first, as it may fill or stop the output;
  // an output done or stopped then outranks the fault, and input that ran out outranks the given
  // result. Callers pass an empty detail only where the bits are already exhausted.
  Outcome Fault(Result result, const char* detail) {
    window_.Flush();
    if (out_.Done() || out_.Stop().result != Result::Ok) return out_.Stop();
    if (bits_.Exhausted()) return CutShortAt(out_);
    return Failed(result, detail, out_);
  }
  // A false answer: the output takes no more, or *fault says why it stopped.
  bool Stored(Outcome& fault);
  bool ReadDynamicCodes(Outcome& fault);
  bool Codes(Outcome& fault);

  BitReader bits_;
  Output& out_;
  LzWindow window_;
  PrefixCode literals_;
  PrefixCode distances_;
};

bool Inflater::Stored(Outcome& fault) {
  // The length starts on a byte boundary, so the bits left over from the block header's byte are
  // dropped first.
  bits_.AlignToByte();
  unsigned length = bits_.Bits(16);
  unsigned complement = bits_.Bits(16);
  // A length of 5 must come with 0xFFFA. Exhausted bits share this branch, since Fault reports
  // them as cut short.
  if (bits_.Exhausted() || (length ^ 0xFFFF) != complement) {
    fault = Fault(Result::Damaged, "a stored block whose length and its complement differ");
    return false;
  }
  for (unsigned i = 0; i < length; ++i) {
    std::uint8_t byte = static_cast<std::uint8_t>(bits_.Bits(8));
    // Tested before the write, so a byte made from bits past the end never reaches the window.
    if (bits_.Exhausted()) {
      fault = Fault(Result::CutShort, "");
      return false;
    }
    if (!window_.Literal(byte)) {
      fault = out_.Stop();
      return false;
    }
  }
  return true;
}

bool Inflater::ReadDynamicCodes(Outcome& fault) {
  unsigned literalCount = bits_.Bits(5) + kFirstLength;
  unsigned distanceCount = bits_.Bits(5) + 1;
  unsigned lengthCodeCount = bits_.Bits(4) + 4;
  std::array<std::uint8_t, kLengthCodeSymbols> lengthCodeLengths{};
  for (unsigned i = 0; i < lengthCodeCount; ++i) {
    lengthCodeLengths[kLengthCodeOrder[i]] = static_cast<std::uint8_t>(bits_.Bits(3));
  }
  PrefixCode lengthCode;
  if (bits_.Exhausted() || literalCount > 286 || !lengthCode.BuildCanonical(lengthCodeLengths)) {
    fault = Fault(Result::Damaged, "a dynamic block's code lengths are not a code");
    return false;
  }
  // Both codes' lengths share one run, as a repeat may cross from the literals into the distances.
  // At most 286 + 32 = 318 of the 320 places are filled.
  std::array<std::uint8_t, kLiteralSymbols + kDistanceSymbols> lengths{};
  unsigned count = literalCount + distanceCount;
  unsigned at = 0;
  while (at < count) {
    int symbol = lengthCode.Decode(bits_);
    if (symbol < 0 || bits_.Exhausted()) {
      fault = Fault(Result::Damaged, "bits that are no code-length code");
      return false;
    }
    // Symbols 0 to 15 are themselves a length, used once; the three above them set a repeat.
    unsigned repeat = 1;
    std::uint8_t value = static_cast<std::uint8_t>(symbol);
    if (symbol == 16) {
      if (at == 0) {
        fault = Fault(Result::Damaged, "a repeat of no code length");
        return false;
      }
      value = lengths[at - 1];
      repeat = 3 + bits_.Bits(2);
    } else if (symbol == 17) {
      value = 0;
      repeat = 3 + bits_.Bits(3);
    } else if (symbol == 18) {
      value = 0;
      repeat = 11 + bits_.Bits(7);
    }
    // Tested before the fill, which keeps at within lengths. With count 258 and at 250, symbol 18
    // repeats at least 11 times and is refused.
    if (at + repeat > count) {
      fault = Fault(Result::Damaged, "code lengths past the codes");
      return false;
    }
    for (unsigned i = 0; i < repeat; ++i) lengths[at++] = value;
  }
  // Without an end code, Codes could leave only through a failure.
  if (lengths[kEndOfBlock] == 0) {
    fault = Fault(Result::Damaged, "a dynamic block without an end code");
    return false;
  }
  std::span<const std::uint8_t> all(lengths);
  if (!literals_.BuildCanonical(all.first(literalCount)) ||
      !distances_.BuildCanonical(all.subspan(literalCount, distanceCount))) {
    fault = Fault(Result::Damaged, "a dynamic block's lengths are not a code");
    return false;
  }
  return true;
}

bool Inflater::Codes(Outcome& fault) {
  for (;;) {
    int symbol = literals_.Decode(bits_);
    if (symbol < 0 || bits_.Exhausted()) {
      fault = Fault(Result::Damaged, "bits that are no literal or length code");
      return false;
    }
    if (symbol < 256) {
      if (!window_.Literal(static_cast<std::uint8_t>(symbol))) {
        fault = out_.Stop();
        return false;
      }
      continue;
    }
    if (symbol == kEndOfBlock) return true;
    // Only the fixed code can give 286 or 287, index 29 or 30, which the tables do not have.
    unsigned lengthIndex = static_cast<unsigned>(symbol) - kFirstLength;
    if (lengthIndex >= kLengthSymbolsUsed) {
      fault = Fault(Result::Damaged, "a length code past 285");
      return false;
    }
    // The length's extra bits have to be read before the distance code, as the stream holds them
    // in that order; the Exhausted test below covers both reads.
    unsigned length = kLengthBase[lengthIndex] + bits_.Bits(kLengthExtra[lengthIndex]);
    int distanceSymbol = distances_.Decode(bits_);
    if (distanceSymbol < 0 || bits_.Exhausted()) {
      fault = Fault(Result::Damaged, "bits that are no distance code");
      return false;
    }
    // Each distance code is built from at most 32 lengths, so the index stays within the tables.
    unsigned index = static_cast<unsigned>(distanceSymbol);
    std::uint32_t distance = kDistanceBase[index] + bits_.Bits(kDistanceExtra[index]);
    if (bits_.Exhausted()) {
      fault = Fault(Result::CutShort, "");
      return false;
    }
    // Distances count from 1, so one equal to the total reaches the first byte made and passes.
    if (distance > window_.Total()) {
      fault = Fault(Result::Damaged, "a distance before the first byte");
      return false;
    }
    if (!window_.Copy(distance, length)) {
      fault = out_.Stop();
      return false;
    }
  }
}

Outcome Inflater::Run() {
  static const auto fixedLiterals = [] {
    std::array<std::uint8_t, kLiteralSymbols> lengths{};
    // The lengths use up the code space exactly: 144/256 + 112/512 + 24/128 + 8/256 = 1. Symbols
    // 286 and 287 stand for no length, but leaving them out would break that sum.
    for (unsigned i = 0; i < kLiteralSymbols; ++i)
      lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return lengths;
  }();
  static const std::array<std::uint8_t, kDistanceSymbols> fixedDistances = [] {
    std::array<std::uint8_t, kDistanceSymbols> lengths{};
    lengths.fill(5);
    return lengths;
  }();
  bool last = false;
  while (!last) {
    last = bits_.Bits(1) == 1;
    unsigned type = bits_.Bits(2);
    if (bits_.Exhausted()) return Fault(Result::CutShort, "");
    Outcome fault;
    bool more = true;
    switch (static_cast<BlockType>(type)) {
      case BlockType::Stored:
        more = Stored(fault);
        break;
      case BlockType::Fixed:
        // Built anew for each fixed block, since a dynamic block may have replaced both codes.
        literals_.BuildCanonical(fixedLiterals);
        distances_.BuildCanonical(fixedDistances);
        more = Codes(fault);
        break;
      case BlockType::Dynamic:
        more = ReadDynamicCodes(fault) && Codes(fault);
        break;
      default:
        return Fault(Result::Damaged, "a block of the reserved type");
    }
    if (!more) return fault;
  }
  // Bytes may still wait in the window, so the output's state counts only after the flush.
  window_.Flush();
  if (!out_.Done() && out_.Stop().result == Result::Ok) {
    return Failed(Result::Damaged, "the deflate64 stream ends before its stored size", out_);
  }
  return out_.Stop();
}

}  // namespace

Outcome DecodeDeflate64(PackedInput& in, Output& out) {
  auto inflater = std::make_unique<Inflater>(in, out);
  return inflater->Run();
}

}  // namespace sb::decode
