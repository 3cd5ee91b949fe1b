#include "decode/ha_methods.h"

#include <algorithm>
#include <array>
#include <memory>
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
constexpr unsigned CoderRegisterBytes = 2;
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
  // More zeros read past the packed bytes than the 16 bits of the code.
  bool ReadPastEnd() const { return pastEnd_ > CoderRegisterBytes; }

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

// --- HSC ---------------------------------------------------------------
//
// Each byte is coded in the longest context of up to four bytes before it
// that the model holds, or escapes to the next shorter one, the bytes seen
// in the longer ones then left out; below order 0 every byte (and the end)
// is equally likely. The contexts live in a pool and the longest unused one
// makes room for a new one; their counts live in a pool of their own, from
// which a context with many rare bytes gives some back when it runs dry.

constexpr std::string_view HscName = "HA HSC";
constexpr unsigned HscOrders = 5;  // 0 to 4 bytes of context
constexpr unsigned LongestOrder = HscOrders - 1;
constexpr unsigned ContextSlots = 10000;
constexpr unsigned CountSlots = 32760;  // the first ContextSlots are each context's first count
constexpr unsigned HashSlots = 16384;
constexpr std::uint16_t NoSlot = 0xFFFF;
constexpr std::uint8_t NoOrder = 0xFF;
constexpr unsigned RareCount = 3;  // a count below this is rare
constexpr unsigned MostContextTotal = 8000;
constexpr std::uint8_t MostSteadiness = 4;
constexpr unsigned FirstEscapeLimit = 32;  // of the escape counts of new contexts
constexpr unsigned SureRun = 5;            // bytes in a row without an escape
constexpr unsigned LongestRun = 10;
constexpr unsigned SmallTotal = 4;
constexpr unsigned EndSymbol = 256;
constexpr unsigned Symbols = 257;
constexpr unsigned Escape = 0x1000;  // no byte: the coder escaped
// Once this many contexts of the longest order have made room for others,
// no more of them are made.
constexpr int LongestOrderTurns = ContextSlots / 4;
constexpr std::uint32_t HashSeed = 10;

class HscModel {
 public:
  explicit HscModel(PackedInput& in) : coder_(in) {
    std::uint64_t seed = HashSeed;
    for (auto& value : hashRandom_) {
      // The minimal standard generator.
      seed = seed * 16807 % 2147483647;
      value = static_cast<std::uint16_t>(seed & (HashSlots - 1));
    }
    hashHead_.fill(NoSlot);
    for (unsigned i = 0; i < ContextSlots; ++i) {
      lruNext_[i] = static_cast<std::uint16_t>(i + 1);
      lruPrev_[i] = static_cast<std::uint16_t>(i - 1);
      contexts_[i].order = NoOrder;
    }
    for (unsigned i = 0; i < CountSlots; ++i) {
      counts_[i].next = i >= ContextSlots && i + 1 < CountSlots ? i + 1 : NoSlot;
    }
    firstEscape_.fill(FirstEscapeLimit / 2 - 1);
    firstEscape_[0] = FirstEscapeLimit / 2;
  }

  // The next byte, or EndSymbol, or Escape where the stream breaks the
  // model's rules.
  unsigned Next();
  bool Exhausted() const { return coder_.Exhausted(); }
  bool ReadPastEnd() const { return coder_.ReadPastEnd(); }

 private:
  struct Context {
    std::array<std::uint8_t, LongestOrder> bytes{};
    std::uint8_t order = NoOrder;
    std::uint8_t others = 0;  // bytes seen, less one
    std::uint8_t rare = 0;    // bytes whose counts are rare
    std::uint8_t steadiness = 0;
    std::uint16_t total = 0;
  };
  struct Count {
    std::uint16_t count = 0;
    std::uint8_t byte = 0;
    std::uint16_t next = NoSlot;
  };
  struct Pending {
    std::uint16_t context;
    std::uint16_t count;  // its count of the byte, or its last where the byte is new
    bool added;
  };

  std::uint16_t Hash(const std::array<std::uint8_t, LongestOrder>& bytes, unsigned order) const {
    std::uint16_t hash = 0;
    for (unsigned i = 0; i < order; ++i) hash = hashRandom_[(bytes[i] + hash) & (HashSlots - 1)];
    return hash;
  }
  std::uint16_t FindNext();
  unsigned EscapeCount(unsigned rare, const Context& context) const;
  unsigned FromContext(std::uint16_t slot, bool& broken);
  unsigned Uniform(bool& broken);
  void Exclude(std::uint16_t slot, std::uint16_t& last);
  void AdjustFirstEscape(const Context& context, bool escaped);
  bool Update(std::uint8_t byte);
  void Settle(Context& context, std::uint16_t count);
  bool Reclaim(unsigned pendingLeft);
  void MakeContext(unsigned order, std::uint8_t byte);
  void ToFront(std::uint16_t slot);

  ArithmeticDecoder coder_;
  std::array<std::uint8_t, LongestOrder> recent_{};  // the last byte first
  std::array<std::uint16_t, HashSlots> hashRandom_{};
  std::array<std::uint16_t, HashSlots> hashHead_{};
  std::array<std::uint16_t, ContextSlots> hashNext_{};
  std::array<Context, ContextSlots> contexts_{};
  std::array<std::uint16_t, ContextSlots> lruPrev_{};
  std::array<std::uint16_t, ContextSlots> lruNext_{};
  std::uint16_t lruFront_ = 0;
  std::uint16_t lruBack_ = ContextSlots - 1;
  std::array<Count, CountSlots> counts_{};
  std::uint16_t freeCount_ = ContextSlots;
  std::uint16_t reclaimAt_ = 0;
  std::array<bool, 256> excluded_{};
  unsigned excludedCount_ = 0;
  unsigned run_ = 0;
  std::array<unsigned, HscOrders> firstEscape_{};
  std::array<Pending, HscOrders> pending_{};
  unsigned pendingCount_ = 0;
  std::array<std::uint16_t, HscOrders> orderHash_{};
  unsigned searchBelow_ = HscOrders;
  int longestOrderTurns_ = LongestOrderTurns;
  unsigned highestOrder_ = LongestOrder;
};

std::uint16_t HscModel::FindNext() {
  while (searchBelow_ > 0) {
    const unsigned order = --searchBelow_;
    std::uint16_t slot = hashHead_[orderHash_[order]];
    for (unsigned step = 0; slot != NoSlot && step < ContextSlots; ++step) {
      const Context& context = contexts_[slot];
      if (context.order == order &&
          std::equal(recent_.begin(), recent_.begin() + order, context.bytes.begin())) {
        return slot;
      }
      slot = hashNext_[slot];
    }
  }
  return NoSlot;
}

unsigned HscModel::EscapeCount(unsigned rare, const Context& context) const {
  if (context.total == 1) return firstEscape_[context.order] >= FirstEscapeLimit / 2 ? 2 : 1;
  if (context.others == 255) return 1;
  const unsigned seen = context.others + 1u;
  unsigned count = rare;
  // A context that has seen many bytes, each a few times, escapes more.
  if (context.others > 0 && seen * 2 >= context.total) {
    count = count * seen * 2 / context.total;
    if (seen == context.total) count += seen / 2;
  }
  return std::max(count, 1u);
}

void HscModel::AdjustFirstEscape(const Context& context, bool escaped) {
  if (context.total != 1) return;
  unsigned& count = firstEscape_[context.order];
  if (escaped && count < FirstEscapeLimit) ++count;
  if (!escaped && count > 0) --count;
}

void HscModel::Exclude(std::uint16_t slot, std::uint16_t& last) {
  for (std::uint16_t at = slot; at != NoSlot; at = counts_[at].next) {
    if (!excluded_[counts_[at].byte]) {
      excluded_[counts_[at].byte] = true;
      ++excludedCount_;
    }
    last = at;
  }
}

unsigned HscModel::FromContext(std::uint16_t slot, bool& broken) {
  const Context& context = contexts_[slot];
  unsigned total = 0;
  unsigned rare = 0;
  unsigned shift = 0;
  if (excludedCount_ == 0) {
    total = context.total;
    rare = context.rare;
    // After a run of bytes without escapes, the counts weigh more.
    if (run_ >= SureRun) shift = total <= SmallTotal && run_ == LongestRun ? 2 : 1;
  } else {
    for (std::uint16_t at = slot; at != NoSlot; at = counts_[at].next) {
      if (excluded_[counts_[at].byte]) continue;
      total += counts_[at].count;
      if (counts_[at].count < RareCount) ++rare;
    }
  }
  const unsigned escape = EscapeCount(rare, context);
  const unsigned all = (total << shift) + escape;
  const unsigned threshold = coder_.Threshold(all) >> shift;
  unsigned before = 0;
  for (std::uint16_t at = slot; at != NoSlot; at = counts_[at].next) {
    const Count& count = counts_[at];
    if (excluded_[count.byte]) continue;
    if (before + count.count > threshold) {
      if (!coder_.Narrow(before << shift, (before + count.count) << shift, all)) broken = true;
      AdjustFirstEscape(context, false);
      pending_[pendingCount_++] = {slot, at, false};
      if (excludedCount_ == 0) {
        run_ = std::min(run_ + 1, LongestRun);
      } else {
        ++run_;
      }
      return count.byte;
    }
    before += count.count;
  }
  if (!coder_.Narrow(total << shift, all, all)) broken = true;
  AdjustFirstEscape(context, true);
  if (excludedCount_ == 0) run_ = 0;
  std::uint16_t last = slot;
  Exclude(slot, last);
  pending_[pendingCount_++] = {slot, last, true};
  return Escape;
}

unsigned HscModel::Uniform(bool& broken) {
  const unsigned all = Symbols - excludedCount_;
  const unsigned threshold = coder_.Threshold(all);
  unsigned symbol = 0;
  for (unsigned before = 0; symbol < EndSymbol; ++symbol) {
    if (excluded_[symbol]) continue;
    if (before == threshold) break;
    ++before;
  }
  if (!coder_.Narrow(threshold, threshold + 1, all)) broken = true;
  return symbol;
}

unsigned HscModel::Next() {
  orderHash_[0] = 0;
  for (unsigned order = 1; order < HscOrders; ++order) {
    orderHash_[order] = hashRandom_[(recent_[order - 1] + orderHash_[order - 1]) & (HashSlots - 1)];
  }
  excluded_.fill(false);
  excludedCount_ = 0;
  pendingCount_ = 0;
  searchBelow_ = HscOrders;
  std::uint16_t slot = FindNext();
  const unsigned lowestNew = slot == NoSlot ? 0 : contexts_[slot].order + 1u;
  const unsigned highestNew = highestOrder_;
  bool broken = false;
  unsigned symbol = Escape;
  // At most one escape for each order: the search only goes down.
  while (symbol == Escape) {
    if (slot == NoSlot) {
      symbol = Uniform(broken);
      break;
    }
    symbol = FromContext(slot, broken);
    if (symbol != Escape) {
      ToFront(slot);
      break;
    }
    slot = FindNext();
  }
  if (broken) return Escape;
  if (symbol == EndSymbol) return symbol;
  const auto byte = static_cast<std::uint8_t>(symbol);
  if (!Update(byte)) return Escape;
  for (unsigned order = highestNew + 1; order-- > lowestNew;) MakeContext(order, byte);
  for (unsigned i = LongestOrder - 1; i > 0; --i) recent_[i] = recent_[i - 1];
  recent_[0] = byte;
  return byte;
}

bool HscModel::Update(std::uint8_t byte) {
  while (pendingCount_ > 0) {
    const Pending pending = pending_[--pendingCount_];
    Context& context = contexts_[pending.context];
    if (pending.added) {
      if (freeCount_ == NoSlot && !Reclaim(pendingCount_)) return false;
      const std::uint16_t added = freeCount_;
      freeCount_ = counts_[added].next;
      counts_[pending.count].next = added;
      counts_[added] = {1, byte, NoSlot};
      ++context.others;
      ++context.rare;
      Settle(context, added);
    } else {
      if (++counts_[pending.count].count == RareCount && context.rare > 0) --context.rare;
      Settle(context, pending.count);
    }
  }
  return true;
}

void HscModel::Settle(Context& context, std::uint16_t count) {
  ++context.total;
  // A byte counted well below the context's average makes it less steady;
  // an unsteady or full context halves its counts.
  if (counts_[count].count * 2u < context.total / (context.others + 1u)) {
    if (context.steadiness > 0) --context.steadiness;
  } else if (context.steadiness < MostSteadiness) {
    ++context.steadiness;
  }
  if (context.steadiness != 0 && context.total < MostContextTotal) return;
  ++context.steadiness;
  context.rare = 0;
  context.total = 0;
  const auto first = static_cast<std::uint16_t>(&context - contexts_.data());
  for (std::uint16_t at = first; at != NoSlot; at = counts_[at].next) {
    Count& item = counts_[at];
    if (item.count > 1) item.count >>= 1;
    context.total += item.count;
    if (item.count < RareCount) ++context.rare;
  }
}

bool HscModel::Reclaim(unsigned pendingLeft) {
  // The next context with more than one count that no pending update uses.
  for (unsigned tries = 0;; ++tries) {
    if (tries > 2 * ContextSlots) return false;
    reclaimAt_ = static_cast<std::uint16_t>((reclaimAt_ + 1) % ContextSlots);
    if (counts_[reclaimAt_].next == NoSlot) continue;
    bool pending = false;
    for (unsigned i = 0; i <= pendingLeft; ++i) pending |= pending_[i].context == reclaimAt_;
    if (!pending) break;
  }
  const std::uint16_t first = reclaimAt_;
  Context& context = contexts_[first];
  // The rarest bytes go; the rest are divided down.
  unsigned rarest = counts_[first].count;
  for (std::uint16_t at = counts_[first].next; at != NoSlot; at = counts_[at].next) {
    rarest = std::min<unsigned>(rarest, counts_[at].count);
  }
  const unsigned keep = rarest + 1;
  if (counts_[first].count < keep) {
    // The first count is dropped for the next one kept (or the last).
    std::uint16_t kept = counts_[first].next;
    while (counts_[kept].count < keep && counts_[kept].next != NoSlot) kept = counts_[kept].next;
    const std::uint16_t after = counts_[kept].next;
    counts_[first].count = counts_[kept].count;
    counts_[first].byte = counts_[kept].byte;
    counts_[kept].next = freeCount_;
    freeCount_ = counts_[first].next;
    counts_[first].next = after;
    if (after == NoSlot) {
      context.others = 0;
      context.total = counts_[first].count;
      context.rare = context.total < RareCount ? 1 : 0;
      return true;
    }
  }
  counts_[first].count = static_cast<std::uint16_t>(counts_[first].count / keep);
  context.total = counts_[first].count;
  context.rare = context.total < RareCount ? 1 : 0;
  context.others = 0;
  std::uint16_t previous = first;
  for (std::uint16_t at = counts_[first].next; at != NoSlot; at = counts_[previous].next) {
    if (counts_[at].count < keep) {
      counts_[previous].next = counts_[at].next;
      counts_[at].next = freeCount_;
      freeCount_ = at;
      continue;
    }
    ++context.others;
    counts_[at].count = static_cast<std::uint16_t>(counts_[at].count / keep);
    context.total += counts_[at].count;
    if (counts_[at].count < RareCount) ++context.rare;
    previous = at;
  }
  return true;
}

void HscModel::MakeContext(unsigned order, std::uint8_t byte) {
  const std::uint16_t slot = lruBack_;
  lruBack_ = lruPrev_[slot];
  lruPrev_[lruFront_] = slot;
  lruNext_[slot] = lruFront_;
  lruFront_ = slot;
  Context& context = contexts_[slot];
  if (context.order != NoOrder) {
    if (context.order == LongestOrder && --longestOrderTurns_ == 0)
      highestOrder_ = LongestOrder - 1;
    std::uint16_t& head = hashHead_[Hash(context.bytes, context.order)];
    if (head == slot) {
      head = hashNext_[slot];
    } else {
      std::uint16_t at = head;
      for (unsigned step = 0; at != NoSlot && hashNext_[at] != slot && step < ContextSlots;
           ++step) {
        at = hashNext_[at];
      }
      if (at != NoSlot && hashNext_[at] == slot) hashNext_[at] = hashNext_[slot];
    }
    // Its counts beyond the first go back to the pool.
    if (counts_[slot].next != NoSlot) {
      std::uint16_t last = counts_[slot].next;
      while (counts_[last].next != NoSlot) last = counts_[last].next;
      counts_[last].next = freeCount_;
      freeCount_ = counts_[slot].next;
    }
  }
  counts_[slot] = {1, byte, NoSlot};
  context = {recent_, static_cast<std::uint8_t>(order), 0, 1, MostSteadiness, 1};
  std::uint16_t& head = hashHead_[Hash(recent_, order)];
  hashNext_[slot] = head;
  head = slot;
}

void HscModel::ToFront(std::uint16_t slot) {
  if (slot == lruFront_) return;
  if (slot == lruBack_) {
    lruBack_ = lruPrev_[slot];
  } else {
    lruPrev_[lruNext_[slot]] = lruPrev_[slot];
    lruNext_[lruPrev_[slot]] = lruNext_[slot];
  }
  lruPrev_[lruFront_] = slot;
  lruNext_[slot] = lruFront_;
  lruFront_ = slot;
}

Outcome DecodeHsc(PackedInput& in, Output& out) {
  // Its pools are too large for the stack.
  const auto model = std::make_unique<HscModel>(in);
  std::array<std::uint8_t, 4096> made{};
  std::size_t count = 0;
  auto fail = [&](Result result, std::string_view why) {
    if (count > 0) out.Put(std::span<const std::uint8_t>(made.data(), count));
    return Outcome{result, DosDetail(HscName, why), out.Written()};
  };
  // One byte (or the end) for each step.
  for (std::uint64_t wanted = out.Remaining(); wanted > 0; --wanted) {
    const unsigned symbol = model->Next();
    if (model->Exhausted()) return fail(Result::CutShort, EndsEarly);
    if (symbol == Escape) return fail(Result::Damaged, "a code that the model does not have");
    if (symbol == EndSymbol) {
      return fail(Result::Damaged, "the end mark comes before the stored size");
    }
    made[count++] = static_cast<std::uint8_t>(symbol);
    if (count == made.size() || wanted == 1) {
      if (!out.Put(std::span<const std::uint8_t>(made.data(), count))) break;
      count = 0;
    }
  }
  // A whole stream still holds its end mark when the last byte is made, so
  // the coder has read no further past the packed bytes than its register.
  if (out.Done() && model->ReadPastEnd()) return fail(Result::CutShort, EndsEarly);
  if (out.Done()) return {Result::Ok, {}, out.Written()};
  return out.Stop();
}

constexpr std::array<MethodDecoder, 3> HaDecoders = {DecodeCpy, DecodeAsc, DecodeHsc};
constexpr std::array<std::string_view, 3> HaNames = {"HA CPY", AscName, HscName};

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
