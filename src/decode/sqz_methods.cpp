/*
 * Turns the packed bytes of one SQZ member into output, by plain copying for method 0 and by
 * Huffman-coded LZ77 for methods 1 to 4. Both entry points check the method number first; one
 * writes to an Output, the other goes through the shared CRC-32 check. The decoder works block by
 * block: a count of codes, three code tables, then that many literals and matches, passed through
 * the window. The methods differ only in how match lengths and distances are spelled.
 */
#include "decode/sqz_methods.h"

#include <array>
#include <cstring>
#include <string>

#include "decode/dos_member.h"
#include "decode/lha_methods.h"

namespace sb::decode {

namespace {

constexpr std::uint8_t LastMethod = 4;
constexpr std::size_t SqzWindow = 32768;
// The window starts as zeros with spaces at its end, where the first
// matches of a text may reach back to.
constexpr std::size_t SpacesAt = SqzWindow - 64;

constexpr unsigned BlockCountBits = 14;
constexpr unsigned LengthCodes = 19;  // the code of the code lengths
constexpr unsigned LengthCountBits = 5;
constexpr unsigned LengthSkipAfter = 3;
// Symbols 0 to 255 are literal bytes, 256 to 510 are matches.
constexpr unsigned CharCodes = 511;
constexpr unsigned CharCountBits = 9;
constexpr unsigned DistanceCodes = 31;
constexpr unsigned DistanceCountBits = 5;
constexpr unsigned LengthBias = 253;   // a length symbol less this is the length
constexpr unsigned WideLengths = 448;  // methods 1 and 2: from here one bit more
constexpr unsigned LongestCodeLength = 16;
constexpr unsigned ZeroRunBase = 20;
constexpr unsigned ZeroRunBits = 7;

// Methods 3 and 4: symbols 256 to 287 are a base and extra bits over 3.
constexpr std::array<std::uint8_t, 32> LengthExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6};
// Length adds 3 after the extra bits: index 12 (symbol 268) is 16 plus 2 bits plus 3, lengths 19
// to 22.
constexpr std::array<std::uint16_t, 32> LengthBase = {
    0,  1,  2,  3,  4,  5,  6,  7,   8,   10,  12,  14,  16,  20,  24,  28,
    32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448};
// Methods 2 and 4: a distance is a base and extra bits.
constexpr std::array<std::uint8_t, DistanceCodes> DistanceExtra = {
    0, 0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5, 6,
    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Each base is the one before plus two to the power of that one's extra bits, so the ranges join
// without gaps. Distance adds 1: code 10 is 25 plus 3 bits plus 1, distances 26 to 33.
constexpr std::array<std::uint16_t, DistanceCodes> DistanceBase = {
    0,   1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,   129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};

// One object decodes one member: the bit position and window carry on from block to block, while
// the tables are replaced at each.
class SqzDecoder {
 public:
  SqzDecoder(std::uint8_t method, PackedInput& in, Output& out)
      : method_(method),
        name_("SQZ method " + std::to_string(method)),
        bits_(in),
        window_(out, SqzWindow) {
    window_.Preset(0, 0);
    std::memset(window_.Ring() + SpacesAt, ' ', SqzWindow - SpacesAt);
  }
  Outcome Run();

 private:
  Result ReadSmallTable(HuffmanTable& table, unsigned codes, unsigned countBits,
                        unsigned skipAfter);
  Result ReadCharTable();
  Result ReadTables();
  // Keeps only a view of the text, so pass literals or text that outlives the decoder.
  Result Broken(std::string_view why) {
    why_ = why;
    return Result::Damaged;
  }
  // The length of a match symbol, and its distance; false where the
  // symbol breaks the method's rules (why_ says how).
  bool Length(unsigned symbol, std::size_t& length);
  bool Distance(std::size_t& distance);
  // Bits read past the end of the input can look like any other fault, so overrun is tested first
  // and replaces the result and reason passed in.
  Outcome Fail(Result result, std::string_view why) const {
    if (bits_.Overrun()) return window_.Fail(Result::CutShort, DosDetail(name_, EndsEarly));
    return window_.Fail(result, DosDetail(name_, why));
  }

  std::uint8_t method_;
  std::string name_;
  BitReader bits_;
  Window window_;
  HuffmanTable lengthTable_;
  HuffmanTable charTable_;
  HuffmanTable distanceTable_;
  std::string_view why_;
};

// A count of zero means that one symbol number follows, in as many bits, and is the table's whole
// code. The 32 lengths are enough for both users, of 19 and 31 codes.
Result SqzDecoder::ReadSmallTable(HuffmanTable& table, unsigned codes, unsigned countBits,
                                  unsigned skipAfter) {
  const unsigned count = bits_.Take(countBits);
  if (count == 0) {
    const unsigned only = bits_.Take(countBits);
    if (only >= codes) return Broken("the only code of a table is out of range");
    table.Single(only);
    return Result::Ok;
  }
  if (count > codes) return Broken("a table counts more codes than the method has");
  std::array<std::uint8_t, 32> lengths{};
  unsigned i = 0;
  while (i < count) {
    // Three bits; a 7 grows by each 1 bit after it, up to a 0 (or to 16,
    // where the packer takes one more bit whatever it is).
    unsigned length = bits_.Take(3);
    // Bits 111 and then 1, 1, 0 give length 9.
    if (length == 7) {
      while (bits_.Take(1) == 1) {
        if (++length == LongestCodeLength) {
          bits_.Skip(1);
          break;
        }
      }
    }
    lengths[i++] = static_cast<std::uint8_t>(length);
    // These two bits are taken even when count is 3 and no length is left to fill. The distance
    // table passes ~0u, which i never reaches.
    if (i == skipAfter) {
      for (unsigned zeros = bits_.Take(2); zeros > 0 && i < count; --zeros) lengths[i++] = 0;
    }
  }
  if (bits_.Overrun()) return Result::CutShort;
  // Build gets all the method's codes, not just count: those not sent keep length 0.
  if (!table.Build(lengths.data(), codes)) return Broken("a code table that is no prefix code");
  return Result::Ok;
}

// The lengths are coded with lengthTable_, which must already be this block's. Symbols 0 to 2
// stand for zero lengths; a higher one is the length plus 2, so 18 gives 16.
Result SqzDecoder::ReadCharTable() {
  const unsigned count = bits_.Take(CharCountBits);
  if (count == 0) {
    const unsigned only = bits_.Take(CharCountBits);
    if (only >= CharCodes) return Broken("the only code of a table is out of range");
    charTable_.Single(only);
    return Result::Ok;
  }
  if (count > CharCodes) return Broken("a table counts more codes than the method has");
  std::array<std::uint8_t, CharCodes> lengths{};
  unsigned i = 0;
  while (i < count) {
    const unsigned code = lengthTable_.Decode(bits_);
    if (code == HuffmanTable::Invalid) return Broken("a code that its table does not have");
    if (code > 2) {
      lengths[i++] = static_cast<std::uint8_t>(code - 2);
      continue;
    }
    unsigned zeros = 1;
    if (code == 1) {
      zeros = bits_.Take(4) + 3;
    } else if (code == 2) {
      // Seven bits over 20, and seven more for as long as they are all 1.
      zeros = ZeroRunBase;
      unsigned more = 0;
      // Values 127 and then 5 make 20 + 127 + 5 = 152 zeros. The bound on zeros ends the loop when
      // the ones go on.
      do {
        more = bits_.Take(ZeroRunBits);
        zeros += more;
      } while (more == (1u << ZeroRunBits) - 1 && zeros <= CharCodes);
    }
    // A run over 511 is refused, but a shorter one that passes count is cut there: at i = 90 with
    // count 100, a run of 20 stops at 100.
    if (zeros > CharCodes) return Broken("a run of zero lengths past the end of a table");
    i = std::min(count, i + zeros);  // the lengths are zero already
  }
  if (bits_.Overrun()) return Result::CutShort;
  if (!charTable_.Build(lengths.data(), CharCodes))
    return Broken("a code table that is no prefix code");
  return Result::Ok;
}

Result SqzDecoder::ReadTables() {
  Result result = ReadSmallTable(lengthTable_, LengthCodes, LengthCountBits, LengthSkipAfter);
  if (result == Result::Ok) result = ReadCharTable();
  if (result == Result::Ok) {
    result = ReadSmallTable(distanceTable_, DistanceCodes, DistanceCountBits, ~0u);
  }
  // A table of a single code returns Ok without testing for overrun, so input that ends there is
  // caught here.
  if (result == Result::Ok && bits_.Overrun()) result = Result::CutShort;
  return result;
}

bool SqzDecoder::Length(unsigned symbol, std::size_t& length) {
  if (method_ <= 2) {
    // Symbol 447 is length 194, 448 is 195 or 196 by its extra bit, and 510 is 319 or 320.
    length = symbol < WideLengths
                 ? symbol - LengthBias
                 : (symbol - WideLengths) * 2 + bits_.Take(1) + WideLengths - LengthBias;
    return true;
  }
  // Run handles literals first, so symbol is at least 256 and this cannot wrap.
  const unsigned index = symbol - 256;
  if (index < LengthExtra.size()) {
    length = LengthBase[index] + bits_.Take(LengthExtra[index]) + 3;
  } else {
    length = symbol - LengthBias;
  }
  return true;
}

bool SqzDecoder::Distance(std::size_t& distance) {
  const unsigned code = distanceTable_.Decode(bits_);
  // Broken returns Damaged, so the comparison is false: the reason is recorded and false returned
  // in one statement.
  if (code == HuffmanTable::Invalid)
    return Broken("a code that its table does not have") == Result::Ok;
  if (method_ == 2 || method_ == 4) {
    // Code 30 with all 13 extra bits set gives 24577 + 8191 + 1 = 32769, one past the window,
    // which Run refuses.
    distance = DistanceBase[code] + bits_.Take(DistanceExtra[code]) + 1;
    return true;
  }
  // Methods 1 and 3: code n > 1 holds 2^(n-1) distances from 2^(n-1).
  if (code < 2) {
    distance = code + 1;
    return true;
  }
  // Code 16 passes here, but its distances start at 32769 and Run refuses them.
  if (code - 1 > 15) return Broken("a distance code past the window") == Result::Ok;
  // Code 5 is 16 plus 4 bits plus 1, distances 17 to 32.
  distance = (std::size_t{1} << (code - 1)) + bits_.Take(code - 1) + 1;
  return true;
}

Outcome SqzDecoder::Run() {
  unsigned blockLeft = 0;
  while (window_.Wanted()) {
    if (blockLeft == 0) {
      blockLeft = bits_.Take(BlockCountBits);
      if (blockLeft == 0) return Fail(Result::Damaged, "a block of no codes");
      const Result result = ReadTables();
      if (result == Result::CutShort) return Fail(result, EndsEarly);
      if (result != Result::Ok) return Fail(result, why_);
    }
    // A match counts as one code, however long it is.
    --blockLeft;
    const unsigned symbol = charTable_.Decode(bits_);
    if (symbol == HuffmanTable::Invalid)
      return Fail(Result::Damaged, "a code that its table does not have");
    if (symbol < 256) {
      if (bits_.Overrun()) return Fail(Result::CutShort, EndsEarly);
      if (!window_.Literal(static_cast<std::uint8_t>(symbol))) break;
      continue;
    }
    std::size_t length = 0;
    std::size_t distance = 0;
    // The length's extra bits lie before the distance code, so Length must run first.
    if (!Length(symbol, length) || !Distance(distance)) return Fail(Result::Damaged, why_);
    // Tested before the copy, so that a match made from bits past the end never reaches the
    // window.
    if (bits_.Overrun()) return Fail(Result::CutShort, EndsEarly);
    if (distance > SqzWindow)
      return Fail(Result::Damaged, "a distance farther back than the window");
    if (!window_.Copy(distance, length)) break;
  }
  return window_.Finish();
}

Outcome DecodeStored(PackedInput& in, Output& out) {
  return CopyStoredBytes(in, out, "SQZ method 0");
}

}  // namespace

Outcome DecodeSqz(std::uint8_t method, PackedInput& in, Output& out) {
  if (method > LastMethod) return {Result::Unsupported, "SQZ method " + std::to_string(method), 0};
  // An output that is already done needs no block, so the input is not decoded at all.
  if (out.Done()) return {Result::Ok, {}, 0};
  if (method == 0) return DecodeStored(in, out);
  SqzDecoder decoder(method, in, out);
  return decoder.Run();
}

Outcome DecodeSqzMember(std::uint8_t method, PackedInput& in, std::uint64_t storedSize,
                        std::uint64_t packedSize, std::uint32_t crc32, Sink& sink,
                        const Limits& limits) {
  if (method > LastMethod) return {Result::Unsupported, "SQZ method " + std::to_string(method), 0};
  // Indexed by method, which is why the range check comes first. Each lambda fixes its method
  // number, as an entry takes only the input and the output.
  static constexpr std::array<MethodDecoder, LastMethod + 1> Decoders = {
      DecodeStored,
      [](PackedInput& in, Output& out) { return SqzDecoder(1, in, out).Run(); },
      [](PackedInput& in, Output& out) { return SqzDecoder(2, in, out).Run(); },
      [](PackedInput& in, Output& out) { return SqzDecoder(3, in, out).Run(); },
      [](PackedInput& in, Output& out) { return SqzDecoder(4, in, out).Run(); },
  };
  return DecodeCrc32Checked(Decoders[method], "SQZ method " + std::to_string(method), in,
                            storedSize, packedSize, crc32, sink, limits);
}

}  // namespace sb::decode
