#include "decode/ha_methods.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "decode/dos_member.h"
#include "decode/lha_methods.h"

namespace sb::decode {

namespace {

// --- The arithmetic decoder --------------------------------------------

// The coder's last bits may lie past the packed bytes: it reads zeros
// there, this many bytes of them before the input counts as cut short.
constexpr unsigned CoderOverread = 4;
constexpr unsigned CoderTop = 0x8000;
constexpr unsigned CoderQuarter = 0x4000;
constexpr unsigned CoderMask = 0xFFFF;
// An interval of 16 bits is whole again after at most 16 steps.
constexpr unsigned MostRenormalSteps = 16;

class ArithmeticDecoder {
 public:
  explicit ArithmeticDecoder(PackedInput& in) : in_(in) {
    code_ = NextByte() << 8;
    code_ |= NextByte();
  }

  // Where the code stands among total counts: 0 to total - 1.
  unsigned Threshold(unsigned total) const {
    const std::uint32_t range = high_ - low_ + 1;
    return static_cast<unsigned>((std::uint64_t{code_ - low_ + 1} * total - 1) / range);
  }
  // Narrows to the counts low to high of total; false on counts no model
  // of the method makes.
  bool Narrow(unsigned low, unsigned high, unsigned total) {
    if (!(low < high && high <= total)) return false;
    const std::uint32_t range = high_ - low_ + 1;
    high_ = low_ + static_cast<unsigned>(std::uint64_t{range} * high / total) - 1;
    low_ = low_ + static_cast<unsigned>(std::uint64_t{range} * low / total);
    for (unsigned step = 0;; ++step) {
      if (step > MostRenormalSteps) return false;
      if (((high_ ^ low_) & CoderTop) == 0) {
        low_ = (low_ << 1) & CoderMask;
        high_ = ((high_ << 1) | 1) & CoderMask;
        code_ = ((code_ << 1) | NextBit()) & CoderMask;
      } else if ((low_ & CoderQuarter) != 0 && (high_ & CoderQuarter) == 0) {
        low_ = (low_ << 1) & (CoderTop - 1);
        high_ = ((high_ << 1) | CoderTop | 1) & CoderMask;
        code_ = (((code_ << 1) ^ CoderTop) | NextBit()) & CoderMask;
      } else {
        return true;
      }
    }
  }
  // A symbol of total equal counts.
  bool Uniform(unsigned total, unsigned& value) {
    if (total == 0) return false;
    value = Threshold(total);
    return Narrow(value, value + 1, total);
  }
  bool Exhausted() const { return pastEnd_ > CoderOverread; }

 private:
  unsigned NextByte() {
    if (at_ == end_) {
      at_ = 0;
      end_ = ended_ ? 0 : in_.Read(buffer_.data(), buffer_.size());
      ended_ = end_ == 0;
      if (ended_) {
        ++pastEnd_;
        return 0;
      }
    }
    return buffer_[at_++];
  }
  unsigned NextBit() {
    if (bitsLeft_ == 0) {
      byte_ = NextByte();
      bitsLeft_ = 8;
    }
    --bitsLeft_;
    return (byte_ >> bitsLeft_) & 1;
  }

  PackedInput& in_;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  unsigned pastEnd_ = 0;
  unsigned byte_ = 0;
  unsigned bitsLeft_ = 0;
  unsigned low_ = 0;
  unsigned high_ = CoderMask;
  unsigned code_ = 0;
};

// --- ASC ---------------------------------------------------------------

constexpr std::string_view AscName = "HA ASC";
constexpr std::size_t AscWindow = 31200;
constexpr unsigned AscMinMatch = 3;
constexpr unsigned ShortLengths = 16;
constexpr unsigned LongLengthGroups = 48;
constexpr unsigned LongLengthBits = 4;
constexpr unsigned LongLengthSpan = 1u << LongLengthBits;
constexpr unsigned LongestLengthCode = ShortLengths - 1;  // stands for the longest length
constexpr unsigned LongestLength = ShortLengths + LongLengthGroups * LongLengthSpan - 1;
constexpr unsigned LengthSymbols = ShortLengths + LongLengthGroups;
constexpr unsigned PositionCodes = 16;
constexpr unsigned LengthStep = 8;
constexpr unsigned PositionStep = 24;
constexpr unsigned TypeStep = 40;
constexpr unsigned TypeContexts = 4;
constexpr unsigned MostTotal = 6000;
constexpr unsigned MostCharTotal = 1000;
constexpr unsigned CharLocality = 8;
constexpr unsigned LengthLocality = 4;
// A count that reaches this many steps lowers its model's escape weight.
constexpr unsigned SettledSteps = 3;

// Counts of symbols in a tree of sums, for the cumulative counts a coder
// needs: the leaves (of a power of two) from count on, each node the sum of
// its two below, the root at 1.
class FrequencyTree {
 public:
  FrequencyTree(unsigned count, unsigned initial) : count_(count), nodes_(2 * count, 0) {
    std::fill(nodes_.begin() + count, nodes_.end(), initial);
    Resum();
  }
  unsigned Total() const { return nodes_[1]; }
  unsigned Count(unsigned symbol) const { return nodes_[count_ + symbol]; }
  // The symbol whose counts hold threshold, and the counts before it.
  unsigned Find(unsigned threshold, unsigned& before) const {
    unsigned node = 2;
    before = 0;
    for (;;) {
      if (before + nodes_[node] <= threshold) {
        before += nodes_[node];
        ++node;
      }
      if (node >= count_) return node - count_;
      node <<= 1;
    }
  }
  void Add(unsigned symbol, unsigned step, unsigned most) {
    for (unsigned node = count_ + symbol; node > 0; node >>= 1) nodes_[node] += step;
    if (nodes_[1] >= most) {
      for (unsigned i = count_; i < 2 * count_; ++i) {
        if (nodes_[i] > 1) nodes_[i] >>= 1;
      }
      Resum();
    }
  }
  void Remove(unsigned symbol) {
    const unsigned amount = nodes_[count_ + symbol];
    for (unsigned node = count_ + symbol; node > 0; node >>= 1) nodes_[node] -= amount;
  }

 private:
  void Resum() {
    for (unsigned node = count_ - 1; node > 0; --node) {
      nodes_[node] = nodes_[2 * node] + nodes_[2 * node + 1];
    }
  }
  unsigned count_;
  std::vector<unsigned> nodes_;
};

// Decodes the symbol whose counts in tree hold the coder's threshold of
// total; false where the model has no such symbol.
bool DecodeFrom(ArithmeticDecoder& coder, const FrequencyTree& tree, unsigned total,
                unsigned threshold, unsigned& symbol) {
  unsigned before = 0;
  symbol = tree.Find(threshold, before);
  const unsigned count = tree.Count(symbol);
  if (count == 0 || threshold < before || threshold >= before + count) return false;
  return coder.Narrow(before, before + count, total);
}

// The model of ASC's literals and of its lengths: symbols seen, and an
// escape to those not yet seen, each coded once and then taken from the
// escape's table.
struct EscapedShape {
  unsigned symbols;
  unsigned step;
  unsigned mostTotal;
  unsigned escapeStep;
  unsigned escapeWeight;
  unsigned locality;
  unsigned mostEscapeTotal;
};
constexpr EscapedShape CharShape{256, 1, MostCharTotal, 1, 1, CharLocality, MostCharTotal};
constexpr EscapedShape LengthShape{LengthSymbols, LengthStep,     MostTotal, LengthStep,
                                   LengthStep,    LengthLocality, MostTotal};

class EscapedModel {
 public:
  explicit EscapedModel(const EscapedShape& shape)
      : shape_(shape),
        seen_(shape.symbols, 0),
        unseen_(shape.symbols, 1),
        weight_(shape.escapeWeight) {}

  bool Decode(ArithmeticDecoder& coder, unsigned& symbol) {
    const unsigned seenTotal = seen_.Total();
    const unsigned total = seenTotal + weight_;
    if (total == 0) return false;
    const unsigned threshold = coder.Threshold(total);
    if (threshold >= seenTotal) {
      const unsigned unseenTotal = unseen_.Total();
      if (unseenTotal == 0 || !coder.Narrow(seenTotal, total, total)) return false;
      if (!DecodeFrom(coder, unseen_, unseenTotal, coder.Threshold(unseenTotal), symbol)) {
        return false;
      }
      unseen_.Remove(symbol);
      weight_ = unseen_.Total() != 0 ? weight_ + shape_.escapeStep : 0;
      // The symbols near a new one are likelier to come next.
      const unsigned from = symbol > shape_.locality ? symbol - shape_.locality : 0;
      const unsigned to = std::min(symbol + shape_.locality, shape_.symbols - 1);
      for (unsigned i = from; i < to; ++i) {
        if (unseen_.Count(i) > 0) unseen_.Add(i, 1, shape_.mostEscapeTotal);
      }
    } else if (!DecodeFrom(coder, seen_, total, threshold, symbol)) {
      return false;
    }
    seen_.Add(symbol, shape_.step, shape_.mostTotal);
    if (seen_.Count(symbol) == SettledSteps * shape_.step) {
      weight_ =
          weight_ > shape_.escapeStep ? weight_ - shape_.escapeStep : std::max(weight_, 2u) - 1;
    }
    return true;
  }

 private:
  const EscapedShape& shape_;
  FrequencyTree seen_;
  FrequencyTree unseen_;
  unsigned weight_;
};

class AscDecoder {
 public:
  AscDecoder(PackedInput& in, Output& out)
      : coder_(in),
        window_(out, AscWindow),
        chars_(CharShape),
        lengths_(LengthShape),
        positions_(PositionCodes, 0) {
    positions_.Add(0, PositionStep, MostTotal);
    for (auto& counts : types_) counts = {TypeStep, TypeStep};
  }
  Outcome Run();

 private:
  enum class Item { Literal, Match, End, Broken };
  Item NextItem();
  bool Position(unsigned& position);
  bool Length(unsigned& length);
  Outcome Fail(std::string_view why) const {
    if (coder_.Exhausted()) return window_.Fail(Result::CutShort, DosDetail(AscName, EndsEarly));
    return window_.Fail(Result::Damaged, DosDetail(AscName, why));
  }

  ArithmeticDecoder coder_;
  Window window_;
  EscapedModel chars_;
  EscapedModel lengths_;
  FrequencyTree positions_;
  unsigned positionCodes_ = 1;
  unsigned positionReach_ = 1;
  unsigned made_ = 0;  // up to a window's worth
  std::array<std::array<unsigned, 2>, TypeContexts> types_{};
  unsigned typeContext_ = 0;
};

AscDecoder::Item AscDecoder::NextItem() {
  std::array<unsigned, 2>& counts = types_[typeContext_];
  const unsigned total = counts[0] + counts[1];
  const unsigned threshold = coder_.Threshold(total + 1);
  unsigned kind = 0;
  if (threshold < counts[0]) {
    if (!coder_.Narrow(0, counts[0], total + 1)) return Item::Broken;
  } else if (threshold < total) {
    if (!coder_.Narrow(counts[0], total, total + 1)) return Item::Broken;
    kind = 1;
  } else {
    return coder_.Narrow(total, total + 1, total + 1) ? Item::End : Item::Broken;
  }
  counts[kind] += TypeStep;
  if (total >= MostTotal) {
    counts[0] = std::max(counts[0] >> 1, 1u);
    counts[1] = std::max(counts[1] >> 1, 1u);
  }
  typeContext_ = ((typeContext_ << 1) | kind) & (TypeContexts - 1);
  return kind == 0 ? Item::Literal : Item::Match;
}

bool AscDecoder::Position(unsigned& position) {
  // A code for each bit count the output so far can reach back.
  while (made_ > positionReach_ && positionCodes_ < PositionCodes) {
    positions_.Add(positionCodes_++, PositionStep, MostTotal);
    positionReach_ <<= 1;
  }
  const unsigned total = positions_.Total();
  unsigned code = 0;
  if (total == 0 || !DecodeFrom(coder_, positions_, total, coder_.Threshold(total), code)) {
    return false;
  }
  positions_.Add(code, PositionStep, MostTotal);
  if (code < 2) {
    position = code;
    return true;
  }
  const unsigned base = 1u << (code - 1);
  // The highest code spans only as far back as there is output.
  const unsigned span = base == positionReach_ >> 1 ? made_ - base : base;
  unsigned extra = 0;
  if (made_ < base || !coder_.Uniform(span, extra)) return false;
  position = base + extra;
  return true;
}

bool AscDecoder::Length(unsigned& length) {
  unsigned code = 0;
  if (!lengths_.Decode(coder_, code)) return false;
  if (code == LongestLengthCode) {
    length = LongestLength + AscMinMatch;
  } else if (code >= ShortLengths) {
    unsigned extra = 0;
    if (!coder_.Uniform(LongLengthSpan, extra)) return false;
    length = ((code - ShortLengths) << LongLengthBits) + extra + ShortLengths - 1 + AscMinMatch;
  } else {
    length = code + AscMinMatch;
  }
  return true;
}

Outcome AscDecoder::Run() {
  while (window_.Wanted()) {
    const Item item = NextItem();
    if (item == Item::Broken) return Fail("a code that the model does not have");
    if (item == Item::End) break;
    if (item == Item::Literal) {
      unsigned byte = 0;
      if (!chars_.Decode(coder_, byte)) return Fail("a code that the model does not have");
      if (coder_.Exhausted()) return Fail(EndsEarly);
      made_ = std::min<unsigned>(made_ + 1, AscWindow);
      if (!window_.Literal(static_cast<std::uint8_t>(byte))) break;
      continue;
    }
    unsigned position = 0;
    unsigned length = 0;
    if (!Position(position) || !Length(length)) return Fail("a code that the model does not have");
    if (coder_.Exhausted()) return Fail(EndsEarly);
    if (position >= AscWindow) return Fail("a distance farther back than the window");
    made_ = std::min<unsigned>(made_ + length, AscWindow);
    if (!window_.Copy(position + 1, length)) break;
  }
  return window_.Finish();
}

Outcome DecodeCpy(PackedInput& in, Output& out) {
  return CopyStoredBytes(in, out, "HA CPY");
}

Outcome DecodeAsc(PackedInput& in, Output& out) {
  AscDecoder decoder(in, out);
  return decoder.Run();
}

Outcome DecodeHsc(PackedInput&, Output&) {
  return {Result::Unsupported, "HA HSC", 0};
}

constexpr std::array<MethodDecoder, 3> HaDecoders = {DecodeCpy, DecodeAsc, DecodeHsc};
constexpr std::array<std::string_view, 3> HaNames = {"HA CPY", AscName, "HA HSC"};

}  // namespace

Outcome DecodeHa(std::uint8_t method, PackedInput& in, Output& out) {
  if (method >= HaDecoders.size())
    return {Result::Unsupported, "HA method " + std::to_string(method), 0};
  if (out.Done()) return {Result::Ok, {}, 0};
  return HaDecoders[method](in, out);
}

Outcome DecodeHaMember(std::uint8_t method, PackedInput& in, std::uint64_t storedSize,
                       std::uint64_t packedSize, std::uint32_t crc32, Sink& sink,
                       const Limits& limits) {
  if (method >= HaDecoders.size())
    return {Result::Unsupported, "HA method " + std::to_string(method), 0};
  return DecodeCrc32Checked(HaDecoders[method], HaNames[method], in, storedSize, packedSize, crc32,
                            sink, limits);
}

}  // namespace sb::decode
