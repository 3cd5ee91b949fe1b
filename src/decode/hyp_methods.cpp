#include "decode/hyp_methods.h"

#include <array>
#include <bit>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "decode/dos_member.h"

namespace sb::decode {

namespace {

// Passes the packed bytes on, summing them as Hyper does.
class SummingInput final : public PackedInput {
 public:
  explicit SummingInput(PackedInput& in) : in_(in) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    const std::size_t got = in_.Read(buffer, count);
    for (std::size_t i = 0; i < got; ++i) sum_ = std::rotl(sum_ + buffer[i], 1);
    return got;
  }
  // Reads what the decoder left, so that the sum covers every packed byte.
  void Drain() {
    std::array<std::uint8_t, 4096> buffer{};
    while (Read(buffer.data(), buffer.size()) > 0) {
    }
  }
  std::uint32_t Sum() const { return sum_; }

 private:
  PackedInput& in_;
  std::uint32_t sum_ = 0;
};

// --- Hyper's compression -------------------------------------------------
//
// A block builds a table of entries, each a byte or a pair of neighbouring
// earlier entries (a reference to entry w stands for entries w - 1 and w),
// and then makes the block's bytes by spelling its entries out. The symbols
// that build an entry come from an adaptive Huffman tree: a run of pairs
// that follow the last one, a pair near the last one, a pair among the
// newest entries, a class of older entries (then an index within the
// class), or one older entry that has been used often enough to have its own
// leaf. The bits are read low bit first.

constexpr std::string_view HyperName = "HYP compressed";
constexpr unsigned BlockSizeBits = 13;
constexpr unsigned TableEntries = 8191;   // the most a block's size field says
constexpr unsigned FirstEntry = 255;      // entries below hold no bytes
constexpr unsigned FirstReference = 256;  // entry values below are bytes
constexpr unsigned EndMark = FirstEntry;  // a block size that ends the stream
// After a full table, the newest entries and what they are made of are kept,
// up to about this many, and the next block goes on after them.
constexpr unsigned KeptEntries = 1350;
constexpr unsigned TreeNodes = 6402;
constexpr unsigned WeightCap = 4096;  // a node this heavy is no longer counted
constexpr unsigned Classes = 3;       // older entries used 0, 1 or 2 times
constexpr unsigned SequenceSymbol = 0;
// The symbols of any mode before those of the older entries: the sequence,
// the near and newest pairs and the classes (92 at most).
constexpr unsigned MostModeSymbols = 100;

// What the packer's version changes: how far the next pair may lie from
// the last, and how many of the newest entries have a symbol each.
struct HyperMode {
  int nearestBefore;
  int farthestAfter;
  unsigned newest;
};

HyperMode ModeOf(unsigned version, unsigned blockSize) {
  constexpr unsigned OldMajor = 3;
  constexpr unsigned OldNewest = 75;
  if ((version >> 4) == OldMajor) return {-4, 4, OldNewest};
  // Newer packers scale the newest entries with the block: 2 to 80.
  constexpr unsigned Scale = 156;
  constexpr unsigned Span = 7936;
  const unsigned grown = ((Scale * (blockSize - FirstEntry) / Span) & ~1u) / 2;
  return {-2, 4, grown + 2};
}

// Reads low bit first; past the end it gives zeros and remembers.
class LowFirstBits {
 public:
  explicit LowFirstBits(PackedInput& in) : in_(in) {}
  unsigned Bit() {
    if (left_ == 0) {
      if (at_ == end_) {
        at_ = 0;
        end_ = ended_ ? 0 : in_.Read(buffer_.data(), buffer_.size());
        if (end_ == 0) {
          ended_ = true;
          return 0;
        }
      }
      byte_ = buffer_[at_++];
      left_ = 8;
    }
    const unsigned bit = byte_ & 1;
    byte_ >>= 1;
    --left_;
    return bit;
  }
  unsigned Bits(unsigned count) {
    unsigned value = 0;
    for (unsigned i = 0; i < count; ++i) value |= Bit() << i;
    return value;
  }
  bool Ended() const { return ended_; }

 private:
  PackedInput& in_;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  unsigned byte_ = 0;
  unsigned left_ = 0;
};

// Hyper's adaptive Huffman tree. The nodes are kept in order of falling
// weight, the root first; leader_[w] is where the nodes of weight w begin,
// so that a node about to grow trades places with the first of its weight
// and the order holds. A node's place in the order is fixed: a trade moves
// what hangs below it.
class HyperTree {
 public:
  explicit HyperTree(std::size_t symbols) : leafOf_(symbols, 0) {}

  // The tree of one leaf for each symbol below count, each of weight 1.
  bool Reset(unsigned count) {
    leader_.fill(0);
    nodes_[0] = {0, 1, true, 0};
    leafOf_[0] = 0;
    used_ = 1;
    for (unsigned symbol = 1; symbol < count; ++symbol) {
      if (!Insert(symbol)) return false;
    }
    return true;
  }

  // Splits the last (lightest) leaf into itself and a new leaf of weight 1.
  bool Insert(unsigned symbol) {
    const unsigned last = used_ - 1;
    if (used_ + 2 > TreeNodes || !nodes_[last].leaf || symbol >= leafOf_.size()) return false;
    const unsigned moved = used_;
    const unsigned added = used_ + 1;
    const auto parent = static_cast<std::uint16_t>(last);
    nodes_[moved] = {parent, nodes_[last].weight, true, nodes_[last].item};
    nodes_[added] = {parent, 1, true, static_cast<std::uint16_t>(symbol)};
    leafOf_[nodes_[last].item] = static_cast<std::uint16_t>(moved);
    leafOf_[symbol] = static_cast<std::uint16_t>(added);
    nodes_[last].leaf = false;
    nodes_[last].item = static_cast<std::uint16_t>(moved);
    used_ += 2;
    return Grow(last);
  }

  bool GrowLeaf(unsigned symbol) { return Grow(leafOf_[symbol]); }

  // The next symbol; false on a tree that a damaged stream has tangled.
  bool Decode(LowFirstBits& bits, unsigned& symbol) {
    unsigned node = 0;
    for (unsigned depth = 0; depth < used_; ++depth) {
      if (nodes_[node].leaf) {
        symbol = nodes_[node].item;
        return Grow(leafOf_[symbol]);
      }
      node = nodes_[node].item + bits.Bit();
    }
    return false;
  }

 private:
  struct Node {
    std::uint16_t parent;
    std::uint16_t weight;
    bool leaf;
    std::uint16_t item;  // a leaf's symbol, or the first of two children
  };

  // Adds one to node and to each node above it.
  bool Grow(unsigned node) {
    for (unsigned step = 0; step <= used_; ++step) {
      const unsigned weight = nodes_[node].weight;
      if (weight >= WeightCap) return true;
      const unsigned first = leader_[weight]++;
      if (first >= used_) return false;
      if (first != node) Trade(node, first);
      ++nodes_[first].weight;
      if (first == 0) return true;
      node = nodes_[first].parent;
    }
    return false;
  }
  void Trade(unsigned a, unsigned b) {
    std::swap(nodes_[a].leaf, nodes_[b].leaf);
    std::swap(nodes_[a].item, nodes_[b].item);
    Hang(a);
    Hang(b);
  }
  void Hang(unsigned node) {
    const Node& at = nodes_[node];
    if (at.leaf) {
      leafOf_[at.item] = static_cast<std::uint16_t>(node);
    } else {
      nodes_[at.item].parent = static_cast<std::uint16_t>(node);
      nodes_[at.item + 1].parent = static_cast<std::uint16_t>(node);
    }
  }

  std::array<Node, TreeNodes> nodes_{};
  std::array<std::uint16_t, WeightCap> leader_{};
  std::vector<std::uint16_t> leafOf_;
  unsigned used_ = 0;
};

class HyperDecoder {
 public:
  HyperDecoder(PackedInput& in, Output& out, unsigned version)
      : bits_(in),
        out_(out),
        version_(version),
        table_(TableEntries, 0),
        olderValue_(TableEntries, 0),
        scratch_(2 * TableEntries + 2, 0),
        tree_(MostModeSymbols + TableEntries) {}
  Outcome Run();

 private:
  enum class Step { Ok, Ended, Broken };
  Step ReadBlock(unsigned blockSize);
  bool Put(unsigned index, unsigned value);
  bool PutReference(unsigned index, long target) {
    return target >= 0 && Put(index, static_cast<unsigned>(target));
  }
  bool OlderEntry(unsigned rank, unsigned& value);
  bool Spell(unsigned from, unsigned to);
  void Keep();
  Outcome Fail(std::string_view why) const {
    if (bits_.Ended()) return {Result::CutShort, DosDetail(HyperName, EndsEarly), out_.Written()};
    return {Result::Damaged, DosDetail(HyperName, why), out_.Written()};
  }

  LowFirstBits bits_;
  Output& out_;
  unsigned version_;
  std::vector<std::uint16_t> table_;
  // The older entries that have no symbol of their own, by class: class c
  // holds the places bounds_[c + 1] to bounds_[c]; below bounds_[Classes]
  // are those that have a leaf, with symbol olderSymbols_ + their place.
  std::vector<std::uint16_t> olderValue_;
  std::array<unsigned, Classes + 1> bounds_{};
  std::vector<std::uint16_t> scratch_;  // the spelling's stack, the keeping's marks
  HyperTree tree_;
  HyperMode mode_{};
  unsigned nearSymbols_ = 0;
  unsigned newestSymbols_ = 0;
  unsigned classSymbols_ = 0;
  unsigned olderSymbols_ = 0;
  unsigned low_ = FirstEntry;
  unsigned last_ = FirstReference;
  bool stopped_ = false;  // the output wants no more
};

bool HyperDecoder::Put(unsigned index, unsigned value) {
  // A pair reaches back to entries already made (itself meaning the one
  // before, twice), which also bounds the spelling.
  if (index >= TableEntries) return false;
  if (value >= FirstReference && value > index) return false;
  table_[index] = static_cast<std::uint16_t>(value);
  return true;
}

bool HyperDecoder::OlderEntry(unsigned rank, unsigned& value) {
  // An index within the class, low bit first, in as few bits as tell the
  // class's count apart.
  const unsigned from = bounds_[rank + 1];
  const unsigned count = bounds_[rank] - from;
  unsigned index = 0;
  for (unsigned bit = 0;;) {
    index |= bits_.Bit() << bit;
    ++bit;
    if ((1u << bit) + index > count) break;
  }
  if (index >= count) return false;
  // The entry moves to the front of its class and over into the next one,
  // or, from the last class, gets a leaf of its own.
  value = olderValue_[from + index];
  std::swap(olderValue_[from + index], olderValue_[from]);
  if (rank + 1 < Classes) {
    ++bounds_[rank + 1];
    return true;
  }
  const unsigned symbol = olderSymbols_ + from;
  ++bounds_[Classes];
  return tree_.Insert(symbol) && tree_.GrowLeaf(symbol);
}

HyperDecoder::Step HyperDecoder::ReadBlock(unsigned blockSize) {
  mode_ = ModeOf(version_, blockSize);
  nearSymbols_ = 1;
  newestSymbols_ =
      nearSymbols_ + static_cast<unsigned>(mode_.farthestAfter - mode_.nearestBefore) + 1;
  classSymbols_ = newestSymbols_ + mode_.newest + 1;
  olderSymbols_ = classSymbols_ + Classes;
  if (!tree_.Reset(olderSymbols_)) return Step::Broken;
  for (unsigned i = 0; i < TableEntries; ++i) olderValue_[i] = static_cast<std::uint16_t>(i);
  bounds_.fill(0);
  bounds_[0] = FirstEntry;
  last_ = FirstReference;
  for (unsigned index = low_; index < blockSize;) {
    // Entries farther back than the newest become older entries of class 0.
    if (index > mode_.newest + FirstEntry) bounds_[0] = index - mode_.newest;
    unsigned symbol = 0;
    if (!tree_.Decode(bits_, symbol) || bits_.Ended()) return Step::Broken;
    if (symbol == SequenceSymbol) {
      // The pairs after the last one, two and then one more for each 1 bit.
      unsigned target = last_;
      unsigned more = 2;
      while (more > 0) {
        target += 2;
        if (!Put(index++, target)) return Step::Broken;
        if (--more == 0 && bits_.Bit() != 0) more = 1;
      }
      if (bits_.Ended()) return Step::Broken;
      last_ = target;
      continue;
    }
    unsigned value = 0;
    if (symbol < newestSymbols_) {
      value = static_cast<unsigned>(static_cast<long>(last_) + mode_.nearestBefore +
                                    static_cast<long>(symbol - nearSymbols_));
      if (value < FirstReference) return Step::Broken;
    } else if (symbol < classSymbols_) {
      const unsigned back = symbol - newestSymbols_;
      if (back + FirstReference > index) return Step::Broken;
      value = index - back;
    } else if (symbol < olderSymbols_) {
      if (!OlderEntry(symbol - classSymbols_, value) || bits_.Ended()) return Step::Broken;
    } else {
      value = olderValue_[symbol - olderSymbols_];
    }
    if (!Put(index++, value)) return Step::Broken;
    if (value >= FirstReference) last_ = value;
  }
  return Step::Ok;
}

bool HyperDecoder::Spell(unsigned from, unsigned to) {
  // Every pair reaches back to lower entries (Put saw to it), so the stack
  // holds at most one pending entry for each of them, and each step down
  // is paid for by a byte made.
  std::array<std::uint8_t, 4096> made{};
  std::size_t count = 0;
  for (unsigned entry = from; entry < to; ++entry) {
    std::size_t depth = 0;
    unsigned value = table_[entry];
    for (;;) {
      while (value >= FirstReference) {
        const unsigned second = table_[value] == value ? table_[value - 1] : table_[value];
        if (depth == scratch_.size()) return false;
        scratch_[depth++] = static_cast<std::uint16_t>(second);
        value = table_[value - 1];
      }
      made[count++] = static_cast<std::uint8_t>(value);
      if (count == made.size() || count >= out_.Remaining()) {
        if (!out_.Put(std::span<const std::uint8_t>(made.data(), count))) {
          stopped_ = true;
          return true;
        }
        count = 0;
      }
      if (depth == 0) break;
      value = scratch_[--depth];
    }
  }
  if (count > 0 && !out_.Put(std::span<const std::uint8_t>(made.data(), count))) stopped_ = true;
  return true;
}

void HyperDecoder::Keep() {
  // Marks the newest entries, with all they are made of, until enough are
  // marked, and moves the marked ones down in their order.
  std::vector<std::uint8_t> marked(TableEntries, 0);
  unsigned count = 0;
  for (unsigned top = TableEntries; top-- > FirstEntry && count < KeptEntries;) {
    std::size_t depth = 0;
    scratch_[depth++] = static_cast<std::uint16_t>(top);
    while (depth > 0) {
      const unsigned entry = scratch_[--depth];
      if (marked[entry] != 0) continue;
      marked[entry] = 1;
      ++count;
      const unsigned value = table_[entry];
      if (value < FirstReference) continue;
      scratch_[depth++] = static_cast<std::uint16_t>(value - 1);
      if (value != entry) scratch_[depth++] = static_cast<std::uint16_t>(value);
    }
  }
  // The new places, in the table's spare room below the first entry's
  // place: marks only mean something from FirstEntry on.
  std::vector<std::uint16_t> moved(TableEntries, 0);
  unsigned next = FirstEntry;
  for (unsigned entry = FirstEntry; entry < TableEntries; ++entry) {
    if (marked[entry] == 0) continue;
    moved[entry] = static_cast<std::uint16_t>(next);
    unsigned value = table_[entry];
    if (value >= FirstReference) value = moved[value];
    table_[next++] = static_cast<std::uint16_t>(value);
  }
  low_ = next;
}

Outcome HyperDecoder::Run() {
  bool full = false;
  while (!out_.Done()) {
    low_ = FirstEntry;
    if (full) Keep();
    const unsigned blockSize = bits_.Bits(BlockSizeBits);
    if (bits_.Ended()) return Fail(EndsEarly);
    if (blockSize == EndMark) return Fail("the end mark comes before the stored size");
    if (blockSize <= low_) return Fail("a block smaller than the entries it starts from");
    if (ReadBlock(blockSize) != Step::Ok) return Fail("a code that the table does not have");
    if (!Spell(low_, blockSize)) return Fail("an entry made of itself");
    if (stopped_ || out_.Done()) break;
    full = blockSize == TableEntries;
  }
  if (out_.Done()) return {Result::Ok, {}, out_.Written()};
  return out_.Stop();
}

}  // namespace

Outcome DecodeHypMember(unsigned method, unsigned version, PackedInput& in,
                        std::uint64_t storedSize, std::uint64_t packedSize, std::uint32_t checksum,
                        Sink& sink, const Limits& limits) {
  if (method != HypStored && method != HypCompressed) {
    return {Result::Unsupported, "HYP method " + std::to_string(method), 0};
  }
  const std::string_view name = method == HypStored ? "HYP stored" : HyperName;
  SummingInput summed(in);
  Output out(sink, storedSize, packedSize, limits);
  Outcome outcome;
  if (method == HypStored) {
    outcome = CopyStoredBytes(summed, out, name);
  } else if (!out.Done()) {
    // Its tables are too large for the stack.
    const auto decoder = std::make_unique<HyperDecoder>(summed, out, version);
    outcome = decoder->Run();
  }
  if (outcome.result == Result::Ok && out.Written() == storedSize) {
    summed.Drain();
    if (summed.Sum() != checksum) {
      outcome.result = Result::BadCrc;
      outcome.detail = DosDetail(name, "the checksum of the packed bytes differs");
    }
  }
  return outcome;
}

}  // namespace sb::decode
