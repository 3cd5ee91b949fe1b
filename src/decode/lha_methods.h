// The methods of LHarc, LHA, LArc and PMarc members, found by the five bytes
// of their name ("-lh5-"), and the machinery they share with ARJ, whose
// packing descends from theirs: a bit reader that takes the packed bytes
// high bit first, the sliding window that hands its bytes to the output in
// runs, and the blocks of static Huffman codes of -lh4- to -lh7-.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "decode/decoder.h"

namespace sb::decode {

// One LHA-family decoder, as decoder.h describes it.
using LhaDecoder = Outcome (*)(PackedInput& in, Output& out);

// The decoder of a method's five bytes, or nullptr where no decoder reads it.
LhaDecoder FindLhaDecoder(std::string_view method);

// Decodes with the method's decoder; Unsupported, with the method's name as
// its detail, where there is none.
Outcome DecodeLha(std::string_view method, PackedInput& in, Output& out);

// Decodes one member and checks its CRC-16: BadCrc where the bytes decoded
// whole but differ from it. A sink that wants no more ends the decoding
// with Ok and no check.
Outcome DecodeLhaMember(std::string_view method, PackedInput& in, std::uint64_t storedSize,
                        std::uint64_t packedSize, std::uint16_t crc16, Sink& sink,
                        const Limits& limits);

// The packed bytes, high bit first, through a buffer. Past their end the
// reader gives zero bits, and notes that it did: a decoder asks Overrun()
// once a symbol is read, before it uses it.
class BitReader {
 public:
  explicit BitReader(PackedInput& in) : in_(in) {}
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  // The next count bits (at most MaxPeek) without using them.
  std::uint32_t Peek(unsigned count) {
    if (count_ < count) Refill();
    return count == 0 ? 0 : static_cast<std::uint32_t>(bits_ >> (64 - count));
  }
  void Skip(unsigned count) {
    if (count_ < count) Refill();
    bits_ = count == 64 ? 0 : bits_ << count;
    count_ -= count;
    if (count > real_) {
      overrun_ = true;
      real_ = 0;
    } else {
      real_ -= count;
    }
  }
  std::uint32_t Take(unsigned count) {
    std::uint32_t value = Peek(count);
    Skip(count);
    return value;
  }
  bool Overrun() const { return overrun_; }
  // Drops what is left of the byte being read: a field that follows the
  // codes starts at the next whole byte.
  void AlignToByte() { Skip(count_ % 8); }

  static constexpr unsigned MaxPeek = 32;

 private:
  void Refill();

  PackedInput& in_;
  std::array<std::uint8_t, 8192> buffer_{};
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  std::uint64_t bits_ = 0;  // the next bits, from the top down
  unsigned count_ = 0;      // how many of them there are
  unsigned real_ = 0;       // how many of those came from the packed bytes
  bool overrun_ = false;
};

// The sliding window of an LZ77 method: a ring of the last size bytes made,
// passed on to the output each time the ring wraps and at the end.
class Window {
 public:
  Window(Output& out, std::size_t size) : out_(out), ring_(size), size_(size) {}
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Fills the ring before the first byte is made, for the methods whose
  // matches may reach into a preset window, and starts the making at start.
  void Preset(std::uint8_t fill, std::size_t start);
  std::uint8_t* Ring() { return ring_.data(); }

  std::size_t Size() const { return size_; }
  std::size_t Position() const { return pos_; }
  std::uint64_t Made() const { return made_; }
  // Whether the output wants more: the stored size is not yet made.
  bool Wanted() const { return made_ < out_.StoredSize(); }

  // Both false when the decoder must stop (Finish() then tells why).
  bool Literal(std::uint8_t byte) {
    ring_[pos_++] = byte;
    ++made_;
    return pos_ != size_ || Wrap();
  }
  // Copies length bytes from distance back (1 to Size()); the caller has
  // checked the distance against what its method allows.
  bool Copy(std::size_t distance, std::size_t length);

  // Passes on what is not yet passed on, and ends the decoding: Ok when the
  // output is done or when atEndMark (a method that marks its own end, whose
  // size nobody knows), else why it stopped.
  Outcome Finish(bool atEndMark = false);
  // The outcome of a decoding that ends on a fault of the packed bytes.
  Outcome Fail(Result result, std::string_view detail) const;

 private:
  bool Wrap();

  Output& out_;
  std::vector<std::uint8_t> ring_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t flushed_ = 0;  // where the bytes not yet passed on begin
  std::uint64_t made_ = 0;
  bool stopped_ = false;
};

// A canonical Huffman code read from its code lengths, as the LHA family
// keeps its tables: shorter codes first, and within a length by symbol.
class HuffmanTable {
 public:
  static constexpr unsigned MaxLength = 16;
  static constexpr unsigned Invalid = 0xFFFF;

  // From lengths (0: not in the code). False where the lengths are no prefix
  // code (more codes of a length than the shorter ones leave room for), or
  // one is over MaxLength. A code with room left over is kept: a decoder
  // meets its unused codes only in damaged data.
  bool Build(const std::uint8_t* lengths, std::size_t count);
  // A code of one symbol that takes no bits.
  void Single(unsigned symbol);
  // The next symbol, or Invalid for a code that the table does not have
  // (whose bits it passes over, so that a code cut by the end of the packed
  // bytes shows as an overrun).
  unsigned Decode(BitReader& bits) const {
    if (single_) return singleSymbol_;
    std::uint32_t peek = bits.Peek(MaxLength);
    const Entry entry = fast_[peek >> (MaxLength - FastBits)];
    if (entry.length != 0) {
      bits.Skip(entry.length);
      return entry.symbol;
    }
    return DecodeLong(bits, peek);
  }

 private:
  static constexpr unsigned FastBits = 10;
  struct Entry {
    std::uint16_t symbol = 0;
    std::uint8_t length = 0;
  };
  unsigned DecodeLong(BitReader& bits, std::uint32_t peek) const;

  std::array<Entry, 1u << FastBits> fast_{};
  std::array<std::uint32_t, MaxLength + 1> first_{};  // the first code of a length
  std::array<std::uint16_t, MaxLength + 1> count_{};
  std::array<std::uint16_t, MaxLength + 1> offset_{};  // into sorted_
  std::vector<std::uint16_t> sorted_;                  // symbols by code
  bool single_ = false;
  unsigned singleSymbol_ = 0;
};

// The adaptive Huffman code of -lh1- (LZHUF): chars symbols, each read
// raising its count, the tree kept ordered by count and its counts halved
// when the root's reaches 0x8000. -lh1- has 314 symbols (the bytes, then
// the lengths 3 to 60), CrLZH 315 (an end mark after the bytes).
class AdaptiveHuffman {
 public:
  static constexpr unsigned MaxChars = 315;
  explicit AdaptiveHuffman(unsigned chars);
  unsigned Decode(BitReader& bits) {
    unsigned node = child_[root_];
    // A path from the root is at most nodes_ long, one bit a step.
    while (node < nodes_) node = child_[node + bits.Take(1)];
    const unsigned symbol = node - nodes_;
    Update(symbol);
    return symbol;
  }

 private:
  static constexpr unsigned MaxNodes = 2 * MaxChars - 1;
  void Update(unsigned symbol);
  void Rebuild();

  unsigned chars_;
  unsigned nodes_;  // leaves are numbered nodes_ + symbol
  unsigned root_;
  std::array<std::uint16_t, MaxNodes + 1> frequency_{};
  std::array<std::uint16_t, MaxNodes + MaxChars> parent_{};
  std::array<std::uint16_t, MaxNodes> child_{};  // the left one; the right is + 1
};

// The fixed code of -lh1-'s (and CrLZH's) upper six bits of a position.
void BuildLh1PositionCode(HuffmanTable& table);

// The layout of the static Huffman blocks of -lh4- to -lh7- and of ARJ's
// methods 1 to 3: the window, how many position codes there are and the bits
// that count them in a block's header.
struct StaticHuffmanShape {
  std::size_t windowSize;
  unsigned positionCodes;
  unsigned positionCountBits;
  std::string_view name;
};

Outcome DecodeStaticHuffman(PackedInput& in, Output& out, const StaticHuffmanShape& shape);

}  // namespace sb::decode
