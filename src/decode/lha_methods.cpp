#include "decode/lha_methods.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "decode/pmarc_methods.h"

namespace sb::decode {

namespace {

constexpr std::string_view CutShortDetail = "the packed bytes end before the stored size";

std::string Detail(std::string_view method, std::string_view what) {
  std::string detail(method);
  detail += ": ";
  detail += what;
  return detail;
}

// A method's name as the user may see it: its bytes are the archive's, so
// anything that is not printable shows as '?'.
std::string PrintableName(std::string_view method) {
  std::string name(method);
  for (char& c : name) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return name;
}

// The bytes of a stored member, as they are.
Outcome CopyStored(PackedInput& in, Output& out) {
  std::array<std::uint8_t, 16384> buffer{};
  while (!out.Done()) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), out.Remaining()));
    const std::size_t got = in.Read(buffer.data(), want);
    if (got == 0) return {Result::CutShort, std::string(CutShortDetail), out.Written()};
    if (!out.Put(std::span<const std::uint8_t>(buffer.data(), got))) break;
  }
  if (out.Done()) return {Result::Ok, {}, out.Written()};
  return out.Stop();
}

// --- The static Huffman blocks of -lh4- to -lh7- -------------------------

// Literals 0 to 255, then the match lengths from MinMatch to MaxMatch.
constexpr unsigned MinMatch = 3;
constexpr unsigned MaxMatch = 256;
constexpr unsigned CharCodes = 256 + MaxMatch - MinMatch + 1;  // 510
constexpr unsigned CharCountBits = 9;
// The code lengths of the character code are themselves coded: lengths 0 to
// 16 as codes 2 to 18, and codes 0 to 2 for runs of zero lengths.
constexpr unsigned LengthCodes = 19;
constexpr unsigned LengthCountBits = 5;
// After the third length code come two bits of zero lengths that follow it.
constexpr unsigned LengthSkipAfter = 3;
constexpr unsigned NoSkip = ~0u;
constexpr unsigned BlockCountBits = 16;

class StaticHuffmanDecoder {
 public:
  StaticHuffmanDecoder(PackedInput& in, Output& out, const StaticHuffmanShape& shape)
      : bits_(in), window_(out, shape.windowSize), shape_(shape) {}

  Outcome Run();

 private:
  // Nothing when the tables are read, else why not.
  Result ReadBlockTables(std::string_view& why);
  Result ReadLengthTable(HuffmanTable& table, unsigned codes, unsigned countBits,
                         unsigned skipAfter, std::string_view& why);
  Result ReadCharTable(std::string_view& why);
  // Where the packed bytes ran out first, that is the reason.
  Outcome Fail(Result result, std::string_view why) const {
    if (bits_.Overrun()) return window_.Fail(Result::CutShort, Detail(shape_.name, CutShortDetail));
    return window_.Fail(result, Detail(shape_.name, why));
  }

  BitReader bits_;
  Window window_;
  const StaticHuffmanShape& shape_;
  HuffmanTable lengthTable_;
  HuffmanTable charTable_;
  HuffmanTable positionTable_;
};

Result StaticHuffmanDecoder::ReadLengthTable(HuffmanTable& table, unsigned codes,
                                             unsigned countBits, unsigned skipAfter,
                                             std::string_view& why) {
  std::array<std::uint8_t, 32> lengths{};
  const unsigned count = bits_.Take(countBits);
  if (count == 0) {
    const unsigned only = bits_.Take(countBits);
    if (only >= codes) {
      why = "the only code of a table is out of range";
      return Result::Damaged;
    }
    table.Single(only);
    return Result::Ok;
  }
  if (count > codes) {
    why = "a table counts more codes than the method has";
    return Result::Damaged;
  }
  unsigned i = 0;
  while (i < count) {
    // Three bits, and past 6 one more for each further 1 bit, up to a 0.
    unsigned length = bits_.Take(3);
    if (length == 7) {
      while (bits_.Take(1) == 1) {
        if (++length > HuffmanTable::MaxLength) {
          why = "a code length over 16 bits";
          return Result::Damaged;
        }
      }
    }
    lengths[i++] = static_cast<std::uint8_t>(length);
    if (i == skipAfter) {
      for (unsigned zeros = bits_.Take(2); zeros > 0 && i < codes; --zeros) lengths[i++] = 0;
    }
  }
  if (bits_.Overrun()) return Result::CutShort;
  if (!table.Build(lengths.data(), codes)) {
    why = "a code table that is no prefix code";
    return Result::Damaged;
  }
  return Result::Ok;
}

Result StaticHuffmanDecoder::ReadCharTable(std::string_view& why) {
  std::array<std::uint8_t, CharCodes> lengths{};
  const unsigned count = bits_.Take(CharCountBits);
  if (count == 0) {
    const unsigned only = bits_.Take(CharCountBits);
    if (only >= CharCodes) {
      why = "the only code of a table is out of range";
      return Result::Damaged;
    }
    charTable_.Single(only);
    return Result::Ok;
  }
  if (count > CharCodes) {
    why = "a table counts more codes than the method has";
    return Result::Damaged;
  }
  unsigned i = 0;
  while (i < count) {
    const unsigned code = lengthTable_.Decode(bits_);
    if (code == HuffmanTable::Invalid) {
      why = "a code that its table does not have";
      return Result::Damaged;
    }
    if (code > 2) {
      lengths[i++] = static_cast<std::uint8_t>(code - 2);
      continue;
    }
    const unsigned zeros = code == 0 ? 1 : code == 1 ? bits_.Take(4) + 3 : bits_.Take(9) + 20;
    if (zeros > CharCodes - i) {
      why = "a run of zero lengths past the end of a table";
      return Result::Damaged;
    }
    i += zeros;  // the lengths are zero already
  }
  if (bits_.Overrun()) return Result::CutShort;
  if (!charTable_.Build(lengths.data(), CharCodes)) {
    why = "a code table that is no prefix code";
    return Result::Damaged;
  }
  return Result::Ok;
}

Result StaticHuffmanDecoder::ReadBlockTables(std::string_view& why) {
  Result result = ReadLengthTable(lengthTable_, LengthCodes, LengthCountBits, LengthSkipAfter, why);
  if (result == Result::Ok) result = ReadCharTable(why);
  if (result == Result::Ok) {
    result = ReadLengthTable(positionTable_, shape_.positionCodes, shape_.positionCountBits, NoSkip,
                             why);
  }
  if (result == Result::Ok && bits_.Overrun()) result = Result::CutShort;
  return result;
}

Outcome StaticHuffmanDecoder::Run() {
  unsigned blockLeft = 0;
  while (window_.Wanted()) {
    if (blockLeft == 0) {
      blockLeft = bits_.Take(BlockCountBits);
      if (blockLeft == 0) return Fail(Result::Damaged, "a block of no codes");
      std::string_view why;
      const Result result = ReadBlockTables(why);
      if (result == Result::CutShort) return Fail(result, CutShortDetail);
      if (result != Result::Ok) return Fail(result, why);
    }
    --blockLeft;
    const unsigned code = charTable_.Decode(bits_);
    if (code == HuffmanTable::Invalid) {
      return Fail(Result::Damaged, "a code that its table does not have");
    }
    if (code < 256) {
      if (bits_.Overrun()) return Fail(Result::CutShort, CutShortDetail);
      if (!window_.Literal(static_cast<std::uint8_t>(code))) break;
      continue;
    }
    const unsigned length = code - 256 + MinMatch;
    const unsigned slot = positionTable_.Decode(bits_);
    if (slot == HuffmanTable::Invalid) {
      return Fail(Result::Damaged, "a code that its table does not have");
    }
    // The position code tells how far back the match starts: code 0 is one
    // byte back, code n > 0 is 2^(n-1) + 1 bytes back plus the value of the
    // n - 1 bits that follow it.
    std::size_t distance = 1;
    if (slot > 0) distance += (std::size_t{1} << (slot - 1)) + bits_.Take(slot - 1);
    if (bits_.Overrun()) return Fail(Result::CutShort, CutShortDetail);
    if (distance > window_.Made()) {
      return Fail(Result::Damaged, "a distance before the start of the output");
    }
    if (distance > shape_.windowSize) {
      return Fail(Result::Damaged, "a distance farther back than the window");
    }
    if (!window_.Copy(distance, length)) break;
  }
  return window_.Finish();
}

// --- -lh1-: LZSS with an adaptive Huffman code -------------------------

constexpr std::size_t Lh1Window = 4096;
constexpr unsigned Lh1MaxMatch = 60;
// Literals, then the lengths 3 to 60.
constexpr unsigned Lh1Chars = 256 + Lh1MaxMatch - MinMatch + 1;  // 314
// The upper six bits of a position come in a fixed code, the lower six as
// they are.
constexpr unsigned Lh1LowPositionBits = 6;
constexpr std::array<std::uint8_t, 64> Lh1PositionLengths = [] {
  std::array<std::uint8_t, 64> lengths{};
  // One code of 3 bits, three of 4, eight of 5, twelve of 6, 24 of 7 and 16
  // of 8: a complete code.
  constexpr std::array<std::pair<unsigned, std::uint8_t>, 6> groups = {
      {{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}}};
  unsigned at = 0;
  for (const auto& [count, length] : groups) {
    for (unsigned i = 0; i < count; ++i) lengths[at++] = length;
  }
  return lengths;
}();

Outcome DecodeLh1(PackedInput& in, Output& out) {
  constexpr std::string_view name = "-lh1-";
  BitReader bits(in);
  Window window(out, Lh1Window);
  // The window starts as spaces, which a match may reach back into.
  window.Preset(' ', 0);
  AdaptiveHuffman tree(Lh1Chars);
  HuffmanTable positions;
  BuildLh1PositionCode(positions);
  while (window.Wanted()) {
    const unsigned symbol = tree.Decode(bits);
    if (symbol < 256) {
      if (bits.Overrun()) return window.Fail(Result::CutShort, Detail(name, CutShortDetail));
      if (!window.Literal(static_cast<std::uint8_t>(symbol))) break;
      continue;
    }
    const unsigned high = positions.Decode(bits);
    const std::size_t distance = (high << Lh1LowPositionBits | bits.Take(Lh1LowPositionBits)) + 1;
    if (bits.Overrun()) return window.Fail(Result::CutShort, Detail(name, CutShortDetail));
    if (!window.Copy(distance, symbol - 256 + MinMatch)) break;
  }
  return window.Finish();
}

// --- LArc's -lzs- and -lz5-: LZSS with a flag for each item ---------------
// A match names a place in the ring, not a distance back, and the making
// starts some way into a ring that is preset.

constexpr std::size_t LzsWindow = 2048;
constexpr std::size_t LzsStart = LzsWindow - 17;
constexpr unsigned LzsPositionBits = 11;
constexpr unsigned LzsLengthBits = 4;
constexpr unsigned LzsMinMatch = 2;

constexpr std::size_t Lz5Window = 4096;
constexpr std::size_t Lz5Start = Lz5Window - 18;
constexpr unsigned Lz5MinMatch = 3;

// The distance back from the making position to a place in the ring; the
// place being made itself holds the oldest byte, a whole ring back.
std::size_t RingDistance(const Window& window, std::size_t place) {
  const std::size_t back = (window.Position() + window.Size() - place) % window.Size();
  return back == 0 ? window.Size() : back;
}

Outcome DecodeLzs(PackedInput& in, Output& out) {
  BitReader bits(in);
  Window window(out, LzsWindow);
  window.Preset(' ', LzsStart);
  while (window.Wanted()) {
    if (bits.Take(1) == 1) {
      const std::uint8_t byte = static_cast<std::uint8_t>(bits.Take(8));
      if (bits.Overrun()) return window.Fail(Result::CutShort, Detail("-lzs-", CutShortDetail));
      if (!window.Literal(byte)) break;
      continue;
    }
    const std::size_t place = bits.Take(LzsPositionBits);
    const std::size_t length = bits.Take(LzsLengthBits) + LzsMinMatch;
    if (bits.Overrun()) return window.Fail(Result::CutShort, Detail("-lzs-", CutShortDetail));
    if (!window.Copy(RingDistance(window, place), length)) break;
  }
  return window.Finish();
}

Outcome DecodeLz5(PackedInput& in, Output& out) {
  BitReader bits(in);
  Window window(out, Lz5Window);
  // Thirteen of each byte value, the values up, the values down, 128 zeros,
  // spaces up to where the making starts and zeros after.
  window.Preset(' ', Lz5Start);
  std::memset(window.Ring() + Lz5Start, 0, Lz5Window - Lz5Start);
  std::uint8_t* ring = window.Ring();
  std::size_t at = 0;
  for (unsigned value = 0; value < 256; ++value, at += 13) std::memset(ring + at, value, 13);
  for (unsigned value = 0; value < 256; ++value) ring[at++] = static_cast<std::uint8_t>(value);
  for (unsigned value = 0; value < 256; ++value)
    ring[at++] = static_cast<std::uint8_t>(255 - value);
  std::memset(ring + at, 0, 128);
  unsigned flags = 0;
  unsigned flagsLeft = 0;
  while (window.Wanted()) {
    if (flagsLeft == 0) {
      flags = bits.Take(8);
      flagsLeft = 8;
    }
    const bool literal = flags & 1;
    flags >>= 1;
    --flagsLeft;
    if (literal) {
      const std::uint8_t byte = static_cast<std::uint8_t>(bits.Take(8));
      if (bits.Overrun()) return window.Fail(Result::CutShort, Detail("-lz5-", CutShortDetail));
      if (!window.Literal(byte)) break;
      continue;
    }
    const unsigned low = bits.Take(8);
    const unsigned high = bits.Take(8);
    if (bits.Overrun()) return window.Fail(Result::CutShort, Detail("-lz5-", CutShortDetail));
    const std::size_t place = low | (high & 0xF0) << 4;
    if (!window.Copy(RingDistance(window, place), (high & 0x0F) + Lz5MinMatch)) break;
  }
  return window.Finish();
}

// --- The table of methods ---------------------------------------------

// -lh4- counts its position codes in a block's header as -lh5- does, though
// its window holds half as much: a distance past 4 KB is damage.
constexpr StaticHuffmanShape Lh4Shape{4096, 14, 4, "-lh4-"};
constexpr StaticHuffmanShape Lh5Shape{8192, 14, 4, "-lh5-"};
constexpr StaticHuffmanShape Lh6Shape{32768, 16, 5, "-lh6-"};
constexpr StaticHuffmanShape Lh7Shape{65536, 17, 5, "-lh7-"};

Outcome DecodeLh4(PackedInput& in, Output& out) {
  return DecodeStaticHuffman(in, out, Lh4Shape);
}
Outcome DecodeLh5(PackedInput& in, Output& out) {
  return DecodeStaticHuffman(in, out, Lh5Shape);
}
Outcome DecodeLh6(PackedInput& in, Output& out) {
  return DecodeStaticHuffman(in, out, Lh6Shape);
}
Outcome DecodeLh7(PackedInput& in, Output& out) {
  return DecodeStaticHuffman(in, out, Lh7Shape);
}

// A directory's member has no data.
Outcome DecodeDirectory(PackedInput&, Output& out) {
  if (out.StoredSize() != 0) return {Result::Damaged, "-lhd-: a directory with data", 0};
  return {Result::Ok, {}, 0};
}

struct MethodEntry {
  std::string_view name;
  LhaDecoder decoder;
};

constexpr std::array<MethodEntry, 13> Methods = {{
    {"-lh0-", CopyStored},
    {"-lz4-", CopyStored},
    {"-pm0-", CopyStored},
    {"-pm1-", DecodePm1},
    {"-pm2-", DecodePm2},
    {"-lhd-", DecodeDirectory},
    {"-lh1-", DecodeLh1},
    {"-lh4-", DecodeLh4},
    {"-lh5-", DecodeLh5},
    {"-lh6-", DecodeLh6},
    {"-lh7-", DecodeLh7},
    {"-lzs-", DecodeLzs},
    {"-lz5-", DecodeLz5},
}};

}  // namespace

// --- The shared machinery ---------------------------------------------

AdaptiveHuffman::AdaptiveHuffman(unsigned chars)
    : chars_(std::min(chars, MaxChars)), nodes_(2 * chars_ - 1), root_(nodes_ - 1) {
  for (unsigned i = 0; i < chars_; ++i) {
    frequency_[i] = 1;
    child_[i] = static_cast<std::uint16_t>(i + nodes_);
    parent_[i + nodes_] = static_cast<std::uint16_t>(i);
  }
  for (unsigned i = 0, j = chars_; j <= root_; i += 2, ++j) {
    frequency_[j] = static_cast<std::uint16_t>(frequency_[i] + frequency_[i + 1]);
    child_[j] = static_cast<std::uint16_t>(i);
    parent_[i] = parent_[i + 1] = static_cast<std::uint16_t>(j);
  }
  frequency_[nodes_] = 0xFFFF;  // stops the search for a node to swap with
  parent_[root_] = 0;
}

void AdaptiveHuffman::Update(unsigned symbol) {
  // When the root's count reaches this, every count is halved.
  constexpr std::uint16_t MaxFrequency = 0x8000;
  if (frequency_[root_] == MaxFrequency) Rebuild();
  unsigned node = parent_[symbol + nodes_];
  do {
    const std::uint16_t count = ++frequency_[node];
    unsigned swap = node + 1;
    if (count > frequency_[swap]) {
      while (count > frequency_[++swap]) {
      }
      --swap;
      frequency_[node] = frequency_[swap];
      frequency_[swap] = count;
      const unsigned moved = child_[node];
      parent_[moved] = static_cast<std::uint16_t>(swap);
      if (moved < nodes_) parent_[moved + 1] = static_cast<std::uint16_t>(swap);
      const unsigned other = child_[swap];
      child_[swap] = static_cast<std::uint16_t>(moved);
      parent_[other] = static_cast<std::uint16_t>(node);
      if (other < nodes_) parent_[other + 1] = static_cast<std::uint16_t>(node);
      child_[node] = static_cast<std::uint16_t>(other);
      node = swap;
    }
    node = parent_[node];
  } while (node != 0);
}

void AdaptiveHuffman::Rebuild() {
  // The leaves, in order, with their counts halved.
  unsigned leaves = 0;
  for (unsigned i = 0; i < nodes_; ++i) {
    if (child_[i] >= nodes_) {
      frequency_[leaves] = static_cast<std::uint16_t>((frequency_[i] + 1) / 2);
      child_[leaves] = child_[i];
      ++leaves;
    }
  }
  // Then the inner nodes, each put where its count keeps the order.
  for (unsigned i = 0, j = chars_; j < nodes_; i += 2, ++j) {
    const std::uint16_t count = static_cast<std::uint16_t>(frequency_[i] + frequency_[i + 1]);
    unsigned at = j;
    while (at > 0 && count < frequency_[at - 1]) --at;
    std::memmove(&frequency_[at + 1], &frequency_[at], (j - at) * sizeof(frequency_[0]));
    frequency_[at] = count;
    std::memmove(&child_[at + 1], &child_[at], (j - at) * sizeof(child_[0]));
    child_[at] = static_cast<std::uint16_t>(i);
  }
  for (unsigned i = 0; i < nodes_; ++i) {
    const unsigned child = child_[i];
    parent_[child] = static_cast<std::uint16_t>(i);
    if (child < nodes_) parent_[child + 1] = static_cast<std::uint16_t>(i);
  }
}

void BuildLh1PositionCode(HuffmanTable& table) {
  table.Build(Lh1PositionLengths.data(), Lh1PositionLengths.size());
}

void BitReader::Refill() {
  while (count_ <= 56) {
    if (at_ == end_ && !ended_) {
      at_ = 0;
      end_ = in_.Read(buffer_.data(), buffer_.size());
      ended_ = end_ == 0;
    }
    if (at_ < end_) {
      bits_ |= std::uint64_t{buffer_[at_++]} << (56 - count_);
      real_ += 8;
    }
    // Past the end the bits are zeros, which the count of real bits leaves
    // out.
    count_ += 8;
  }
}

void Window::Preset(std::uint8_t fill, std::size_t start) {
  std::fill(ring_.begin(), ring_.end(), fill);
  pos_ = flushed_ = start;
}

bool Window::Wrap() {
  if (!stopped_ &&
      !out_.Put(std::span<const std::uint8_t>(ring_.data() + flushed_, size_ - flushed_))) {
    stopped_ = true;
  }
  pos_ = flushed_ = 0;
  return !stopped_;
}

bool Window::Copy(std::size_t distance, std::size_t length) {
  std::size_t from = pos_ >= distance ? pos_ - distance : pos_ + size_ - distance;
  made_ += length;
  while (length > 0) {
    const std::size_t run = std::min({length, size_ - pos_, size_ - from});
    std::uint8_t* ring = ring_.data();
    if (from + run <= pos_ || pos_ + run <= from) {
      std::memcpy(ring + pos_, ring + from, run);
    } else {
      // An overlapping copy repeats what it has just made.
      for (std::size_t i = 0; i < run; ++i) ring[pos_ + i] = ring[from + i];
    }
    pos_ += run;
    from += run;
    length -= run;
    if (from == size_) from = 0;
    if (pos_ == size_ && !Wrap()) return false;
  }
  return true;
}

Outcome Window::Finish(bool atEndMark) {
  if (!stopped_ && pos_ > flushed_) {
    out_.Put(std::span<const std::uint8_t>(ring_.data() + flushed_, pos_ - flushed_));
    flushed_ = pos_;
  }
  if (out_.Done()) return {Result::Ok, {}, out_.Written()};
  Outcome outcome = out_.Stop();
  if (outcome.result == Result::Ok && !atEndMark) {
    // Only a decoder that stops on its own end mark gets here short.
    outcome.result = Result::CutShort;
    outcome.detail = CutShortDetail;
  }
  return outcome;
}

Outcome Window::Fail(Result result, std::string_view detail) const {
  // What the window holds and has not passed on stays there: it may be the
  // output of damaged data.
  return {result, std::string(detail), out_.Written()};
}

bool HuffmanTable::Build(const std::uint8_t* lengths, std::size_t count) {
  single_ = false;
  count_.fill(0);
  for (std::size_t i = 0; i < count; ++i) {
    if (lengths[i] > MaxLength) return false;
    ++count_[lengths[i]];
  }
  count_[0] = 0;
  // Room left for codes of each length, in units of the longest code.
  std::uint32_t code = 0;
  std::uint16_t offset = 0;
  for (unsigned length = 1; length <= MaxLength; ++length) {
    first_[length] = code;
    offset_[length] = offset;
    code += count_[length];
    offset = static_cast<std::uint16_t>(offset + count_[length]);
    if (code > (1u << length)) return false;
    code <<= 1;
  }
  sorted_.assign(offset, 0);
  std::array<std::uint16_t, MaxLength + 1> next = offset_;
  fast_.fill(Entry{});
  for (std::size_t symbol = 0; symbol < count; ++symbol) {
    const unsigned length = lengths[symbol];
    if (length == 0) continue;
    const std::uint32_t symbolCode = first_[length] + (next[length] - offset_[length]);
    sorted_[next[length]++] = static_cast<std::uint16_t>(symbol);
    if (length <= FastBits) {
      const std::uint32_t from = symbolCode << (FastBits - length);
      const std::uint32_t span = 1u << (FastBits - length);
      for (std::uint32_t i = 0; i < span; ++i) {
        fast_[from + i] = {static_cast<std::uint16_t>(symbol), static_cast<std::uint8_t>(length)};
      }
    }
  }
  return true;
}

void HuffmanTable::Single(unsigned symbol) {
  single_ = true;
  singleSymbol_ = symbol;
}

unsigned HuffmanTable::DecodeLong(BitReader& bits, std::uint32_t peek) const {
  for (unsigned length = FastBits + 1; length <= MaxLength; ++length) {
    const std::uint32_t code = peek >> (MaxLength - length);
    if (code - first_[length] < count_[length]) {
      bits.Skip(length);
      return sorted_[offset_[length] + (code - first_[length])];
    }
  }
  bits.Skip(MaxLength);
  return Invalid;
}

Outcome DecodeStaticHuffman(PackedInput& in, Output& out, const StaticHuffmanShape& shape) {
  StaticHuffmanDecoder decoder(in, out, shape);
  return decoder.Run();
}

LhaDecoder FindLhaDecoder(std::string_view method) {
  for (const MethodEntry& entry : Methods) {
    if (entry.name == method) return entry.decoder;
  }
  return nullptr;
}

Outcome DecodeLha(std::string_view method, PackedInput& in, Output& out) {
  LhaDecoder decoder = FindLhaDecoder(method);
  if (decoder == nullptr) return {Result::Unsupported, PrintableName(method), 0};
  if (out.Done()) return {Result::Ok, {}, 0};
  return decoder(in, out);
}

Outcome DecodeLhaMember(std::string_view method, PackedInput& in, std::uint64_t storedSize,
                        std::uint64_t packedSize, std::uint16_t crc16, Sink& sink,
                        const Limits& limits) {
  CrcSink checked(CrcSink::Kind::Crc16, sink);
  Output out(checked, storedSize, packedSize, limits);
  Outcome outcome = DecodeLha(method, in, out);
  if (outcome.result == Result::Ok && out.Written() == storedSize && checked.Value() != crc16) {
    outcome.result = Result::BadCrc;
    outcome.detail = PrintableName(method) + ": the CRC-16 differs";
  }
  return outcome;
}

}  // namespace sb::decode
