/*
 * Reads code tables, keeps the sliding window and undoes the filters for the RAR decoders. A
 * Member works on a ring addressed by growing positions masked to its size: literals and copies
 * add at made_, and Flush passes on what lies between written_ and made_. Bytes under a filter are
 * copied out of the ring, undone in block_ and sent from there, so later matches still see them
 * unfiltered. written_ moves only forward, and filters that start behind it are dropped. A decode
 * ends in Finish or Fail, which send on what is still in the window.
 */
#include "decode/rar_lz.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

namespace sb::decode::rar {

namespace {

// The length code: lengths 0 to 15, then repeats and runs of zeros.
constexpr unsigned LengthCodes20 = 19;
constexpr unsigned LengthCodes29 = 20;
constexpr unsigned LengthBits = 4;
constexpr unsigned ZeroRunEscape = 15;
constexpr unsigned ZeroRunBase = 2;
constexpr unsigned LiteralLengths = 16;
constexpr unsigned RepeatShort = 16;
constexpr unsigned ZerosShort20 = 17;
constexpr unsigned RepeatLong29 = 17;
constexpr unsigned ZerosShort29 = 18;
constexpr unsigned ShortRunBase = 3;
constexpr unsigned LongRunBase = 11;
constexpr unsigned LongRunBits = 7;
constexpr unsigned LengthMask = 0xF;

// The VM's memory, within which RAR 2.9's filters work: E8 and Itanium in
// place, the others into its second half.
constexpr std::uint32_t VmMemory = 0x40000;
constexpr std::uint32_t MaxDeltaChannels29 = 1024;
constexpr std::uint32_t MaxAudioChannels = 128;
constexpr std::uint32_t RgbChannels = 3;
constexpr std::uint32_t RgbWidthBias = 3;
constexpr std::uint32_t MaxRedAt = 2;
constexpr std::uint32_t E8MinLength = 5;
constexpr std::uint32_t ItaniumMinLength = 21;
constexpr std::size_t ItaniumBundle = 16;
constexpr std::uint32_t E8FileSize = 0x1000000;
constexpr std::uint32_t SignBit = 0x80000000u;
constexpr std::uint8_t ArmBranch = 0xEB;

std::uint32_t Le32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
         std::uint32_t{at[3]} << 24;
}

void PutLe32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// x86 calls (and jumps) whose targets were made absolute, made relative again.
void UndoE8(std::uint8_t* data, std::size_t size, std::uint64_t fileOffset, bool jumpsToo,
            bool wraps) {
  // The opcode and all four address bytes have to lie in the block, so a call cut by its end stays
  // as it is.
  for (std::size_t at = 0; at + 4 < size;) {
    const std::uint8_t byte = data[at++];
    if (byte != 0xE8 && !(jumpsToo && byte == 0xE9)) continue;
    std::uint64_t position = at + fileOffset;
    if (wraps) position %= E8FileSize;
    const auto offset = static_cast<std::uint32_t>(position);
    const std::uint32_t address = Le32(data + at);
    // Addresses are taken within a span of 16 MiB. A value from 0 up to that size is absolute:
    // 0x5000 at position 0x1005 becomes 0x3FFB. A negative one that the position lifts to zero or
    // above gets the span added: 0xFFFFFFF0 at 0x100 becomes 0x00FFFFF0. Other values stay.
    if (address & SignBit) {
      if (((address + offset) & SignBit) == 0) PutLe32(data + at, address + E8FileSize);
    } else if ((address - E8FileSize) & SignBit) {
      PutLe32(data + at, address - offset);
    }
    at += 4;
  }
}

// Looks at whole words from the block's start and counts in words: a field of 0x50 at byte 0x100
// becomes 0x50 - 0x40 = 0x10. Only three bytes are written back, so the result wraps at 24 bits
// and the opcode stays.
void UndoArm(std::uint8_t* data, std::size_t size, std::uint64_t fileOffset) {
  for (std::size_t at = 0; at + 3 < size; at += 4) {
    std::uint8_t* word = data + at;
    if (word[3] != ArmBranch) continue;
    std::uint32_t offset = word[0] | std::uint32_t{word[1]} << 8 | std::uint32_t{word[2]} << 16;
    offset -= static_cast<std::uint32_t>((fileOffset + at) / 4);
    for (int i = 0; i < 3; ++i) word[i] = static_cast<std::uint8_t>(offset >> (8 * i));
  }
}

// Reads four bytes from the one that holds the first bit, so count plus the bit offset in that
// byte must not pass 32, and count must not be 0.
std::uint32_t BundleBits(const std::uint8_t* bundle, unsigned at, unsigned count) {
  const std::uint32_t field = Le32(bundle + at / 8) >> (at % 8);
  return field & (0xFFFFFFFFu >> (32 - count));
}

void SetBundleBits(std::uint8_t* bundle, std::uint32_t value, unsigned at, unsigned count) {
  std::uint8_t* bytes = bundle + at / 8;
  std::uint32_t keep = ~((0xFFFFFFFFu >> (32 - count)) << (at % 8));
  value <<= at % 8;
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<std::uint8_t>((bytes[i] & keep) | value);
    keep = (keep >> 8) | 0xFF000000u;
    value >>= 8;
  }
}

// Itanium bundles: the templates whose slots hold a branch, and in them
// the 20-bit target of an IP-relative one.
void UndoItanium(std::uint8_t* data, std::size_t size, std::uint64_t fileOffset) {
  // One mask for each template from 0x10 up, with bit n for slot n: template 0x12 has mask 6,
  // which is slots 1 and 2.
  constexpr std::array<std::uint8_t, 16> SlotMasks = {4, 4, 6, 6, 0, 0, 7, 7,
                                                      4, 4, 0, 0, 4, 4, 0, 0};
  constexpr unsigned SlotBits = 41;
  constexpr unsigned FirstSlot = 5;
  constexpr unsigned OpAt = 37;
  constexpr unsigned TargetAt = 13;
  constexpr unsigned TargetBits = 20;
  constexpr std::uint32_t BranchOp = 5;
  auto bundleIndex = static_cast<std::uint32_t>(fileOffset >> 4);
  // The opcode of slot 2 starts at bit 2 * 41 + 5 + 37 = 124, and BundleBits reads bytes 15 to 18
  // for it, beyond the 16 of the bundle. The bound keeps such reads inside the block.
  for (std::size_t at = 0; at + ItaniumMinLength < size; at += ItaniumBundle, ++bundleIndex) {
    std::uint8_t* bundle = data + at;
    const int kind = (bundle[0] & 0x1F) - 0x10;
    if (kind < 0) continue;
    const unsigned mask = SlotMasks[static_cast<unsigned>(kind)];
    for (unsigned slot = 0; slot < 3; ++slot) {
      if ((mask & (1u << slot)) == 0) continue;
      const unsigned start = slot * SlotBits + FirstSlot;
      if (BundleBits(bundle, start + OpAt, 4) != BranchOp) continue;
      const std::uint32_t target = BundleBits(bundle, start + TargetAt, TargetBits);
      SetBundleBits(bundle, (target - bundleIndex) & 0xFFFFF, start + TargetAt, TargetBits);
    }
  }
}

// The input holds one channel after another and the output interleaves them, so the two must be
// separate buffers. With 2 channels and 5 bytes, the first 3 go to places 0, 2 and 4, the other 2
// to places 1 and 3. Bytes are subtracted: 0xFF after 0 gives 1.
void UndoDelta(const std::uint8_t* data, std::size_t size, std::uint32_t channels,
               std::uint8_t* out) {
  std::size_t from = 0;
  for (std::uint32_t channel = 0; channel < channels; ++channel) {
    std::uint8_t previous = 0;
    for (std::size_t to = channel; to < size; to += channels) {
      previous = static_cast<std::uint8_t>(previous - data[from++]);
      out[to] = previous;
    }
  }
}

void UndoRgb(const std::uint8_t* data, std::size_t size, std::size_t width, std::uint32_t redAt,
             std::uint8_t* out) {
  for (std::uint32_t channel = 0; channel < RgbChannels; ++channel) {
    int previous = 0;
    for (std::size_t i = channel; i < size; i += RgbChannels) {
      int predicted = previous;
      if (i >= width + RgbChannels) {
        const int upper = out[i - width];
        const int upperLeft = out[i - width - RgbChannels];
        const int guess = previous + upper - upperLeft;
        const int pa = std::abs(guess - previous);
        const int pb = std::abs(guess - upper);
        const int pc = std::abs(guess - upperLeft);
        // Takes the neighbour nearest to the guess. With previous 10, upper 20 and upper left 12
        // the guess is 18, the gaps are 8, 2 and 6, and upper wins. Ties go to previous, then to
        // upper.
        predicted = pa <= pb && pa <= pc ? previous : pb <= pc ? upper : upperLeft;
      }
      previous = static_cast<std::uint8_t>(predicted - *data++);
      out[i] = static_cast<std::uint8_t>(previous);
    }
  }
  // Needs all three channels in place, since the outer two are held as differences from the middle
  // one.
  for (std::size_t i = redAt; i + 2 < size; i += RgbChannels) {
    out[i] = static_cast<std::uint8_t>(out[i] + out[i + 1]);
    out[i + 2] = static_cast<std::uint8_t>(out[i + 2] + out[i + 1]);
  }
}

void UndoAudio(const std::uint8_t* data, std::size_t size, std::uint32_t channels,
               std::uint8_t* out) {
  constexpr unsigned Taps = 3;
  for (std::uint32_t channel = 0; channel < channels; ++channel) {
    AudioWeights weights;
    std::array<int, Taps> taps{};
    int previous = 0;
    int previousDelta = 0;
    unsigned count = 0;
    for (std::size_t i = channel; i < size; i += channels, ++count) {
      // The taps are the last change between bytes, the change in that, and the same from one step
      // earlier. taps[1] needs the old taps[0], so the order matters.
      taps[2] = taps[1];
      taps[1] = previousDelta - taps[0];
      taps[0] = previousDelta;
      const int current = *data++;
      const int byte = (weights.Predict(previous, taps.data(), Taps) - current) & 0xFF;
      out[i] = static_cast<std::uint8_t>(byte);
      previousDelta = static_cast<std::int8_t>(byte - previous);
      previous = byte;
      // Learns after the byte is made, so its prediction rests on earlier bytes alone. The weights
      // may move at a channel's first byte and at every 32nd after it.
      weights.Learn(static_cast<std::int8_t>(current) * 8, taps.data(), Taps, (count & 0x1F) == 0);
    }
  }
}

}  // namespace

// dif[0] sums the error as it was, and each tap has two more sums, for its weight one lower and
// one higher. On an adapting call the smallest sum picks the one weight to move, if any, and all
// sums start again from zero.
void AudioWeights::Learn(int d, const int* taps, unsigned count, bool adapt) {
  dif[0] += static_cast<unsigned>(std::abs(d));
  for (unsigned j = 0; j < count; ++j) {
    dif[2 * j + 1] += static_cast<unsigned>(std::abs(d - taps[j]));
    dif[2 * j + 2] += static_cast<unsigned>(std::abs(d + taps[j]));
  }
  if (!adapt) return;
  unsigned best = 0;
  for (unsigned j = 1; j <= 2 * count; ++j) {
    if (dif[j] < dif[best]) best = j;
  }
  std::fill(dif.begin(), dif.end(), 0u);
  constexpr int Reach = 16;
  if (best == 0) return;
  // Sum 4 belongs to k[(4 - 1) / 2] = k[1] and is even, so that weight rises; sum 3 would lower
  // the same one.
  int& weight = k[(best - 1) / 2];
  if (best % 2 == 1) {
    // The two bounds differ: a weight can be lowered to -17 but is raised no higher than 16.
    if (weight >= -Reach) --weight;
  } else if (weight < Reach) {
    ++weight;
  }
}

bool Code::Build(const std::uint8_t* lengths, std::size_t count) {
  if (count > MaxSymbols) return false;
  std::copy(lengths, lengths + count, lengths_.begin());
  return table_.Build(lengths, count);
}

// Reads a small code first, and with it the real lengths. Except for Rar50 runs, lengths is input
// as well as output: the symbols are added to the table that stood there, so the caller must keep
// it between calls. It is written only when the result is Ok.
Result ReadCodeLengths(Bits& bits, LengthRuns runs, std::uint8_t* lengths, std::size_t count,
                       std::string& why) {
  const bool rar20 = runs == LengthRuns::Rar20;
  const unsigned codes = rar20 ? LengthCodes20 : LengthCodes29;
  std::array<std::uint8_t, LengthCodes29> lengthLengths{};
  for (unsigned i = 0; i < codes; ++i) {
    const auto length = static_cast<std::uint8_t>(bits.Take(LengthBits));
    if (rar20 || length != ZeroRunEscape) {
      lengthLengths[i] = length;
      continue;
    }
    // After the escape, 0 means the length 15 itself, while 3 leaves 3 + 2 = 5 entries at zero. A
    // run that would pass the last entry is cut there.
    const unsigned zeros = bits.Take(LengthBits);
    if (zeros == 0) {
      lengthLengths[i] = ZeroRunEscape;
      continue;
    }
    // The zeros are there already; the loop's step takes the last one.
    i = std::min(i + zeros + ZeroRunBase, codes) - 1;
  }
  if (bits.Overrun()) return Result::CutShort;
  Code lengthCode;
  if (!lengthCode.Build(lengthLengths.data(), codes)) {
    why = BadTable;
    return Result::Damaged;
  }
  const bool adds = runs != LengthRuns::Rar50;
  std::vector<std::uint8_t> fresh(count, 0);
  for (std::size_t i = 0; i < count;) {
    const unsigned symbol = lengthCode.Decode(bits);
    if (bits.Overrun()) return Result::CutShort;
    if (symbol == Code::Invalid) {
      why = UnknownCode;
      return Result::Damaged;
    }
    if (symbol < LiteralLengths) {
      fresh[i] = static_cast<std::uint8_t>(adds ? (symbol + lengths[i]) & LengthMask : symbol);
      ++i;
      continue;
    }
    bool repeat = false;
    unsigned run = 0;
    // The Rar20 form repeats the last length 3 to 6 times, or runs zeros for 3 to 10 or 11 to 138.
    // The later form has both spans, 3 to 10 and 11 to 138, for repeats and for zeros.
    if (rar20) {
      repeat = symbol == RepeatShort;
      run = symbol == RepeatShort    ? bits.Take(2) + ShortRunBase
            : symbol == ZerosShort20 ? bits.Take(3) + ShortRunBase
                                     : bits.Take(LongRunBits) + LongRunBase;
    } else {
      repeat = symbol <= RepeatLong29;
      const bool shortRun = symbol == RepeatShort || symbol == ZerosShort29;
      run = shortRun ? bits.Take(3) + ShortRunBase : bits.Take(LongRunBits) + LongRunBase;
    }
    if (repeat && i == 0) {
      why = "a table that repeats a length before the first";
      return Result::Damaged;
    }
    const std::uint8_t value = repeat ? fresh[i - 1] : 0;
    for (; run > 0 && i < count; --run) fresh[i++] = value;
  }
  if (bits.Overrun()) return Result::CutShort;
  std::copy(fresh.begin(), fresh.end(), lengths);
  return Result::Ok;
}

Member::Member(RarSolidState& state, Output& out, std::size_t ringSize, bool solid, unsigned family)
    : state_(state), out_(out), ring_(state.ring_) {
  if (!state.context_) state.context_ = std::make_unique<Context>();
  Context& context = *state.context_;
  // History is kept only when the member before was decoded by the same family; otherwise this one
  // starts afresh even if it is marked solid.
  solid_ = solid && context.family == family && !ring_.empty();
  if (ring_.size() < ringSize) {
    // ringSize must be a power of two, since positions are masked with the size less one. The ring
    // grows but does not shrink.
    std::vector<std::uint8_t> grown(ringSize, 0);
    if (solid_) {
      const std::uint64_t keep = std::min<std::uint64_t>(state.made_ - state.floor_, ring_.size());
      for (std::uint64_t at = state.made_ - keep; at < state.made_; ++at) {
        grown[at & (ringSize - 1)] = ring_[at & (ring_.size() - 1)];
      }
    }
    ring_.swap(grown);
  }
  mask_ = ring_.size() - 1;
  if (!solid_) {
    // Old bytes may still lie in the ring; the raised floor makes Copy read them as zeros.
    state.floor_ = state.made_;
    if (family == 15) context.rar15 = Rar15Context{};
    if (family == 20) context.rar20 = Rar20Context{};
    if (family == 29) context.rar29 = Rar29Context{};
    if (family == 50) context.rar50 = Rar50Context{};
  }
  context.family = family;
  start_ = written_ = state.made_;
}

bool Member::Copy(std::uint64_t distance, std::uint32_t length) {
  std::uint64_t& made = state_.made_;
  if (distance == 0 || distance > ring_.size()) return false;
  std::uint8_t* ring = ring_.data();
  if (distance > made - state_.floor_) {
    // Before the member's first byte (or the first of a solid archive) the
    // window is zeros, as in RAR's own decoders: no packer reaches there,
    // and the CRC tells of a stream that does.
    const std::uint64_t floor = state_.floor_;
    for (std::uint32_t i = 0; i < length; ++i, ++made) {
      const std::uint64_t back = made - floor;
      ring[made & mask_] = distance > back ? 0 : ring[(made - distance) & mask_];
    }
    return true;
  }
  std::uint64_t from = made - distance;
  const std::size_t to = made & mask_;
  const std::size_t source = from & mask_;
  if (distance >= length && to + length <= ring_.size() && source + length <= ring_.size()) {
    std::memcpy(ring + to, ring + source, length);
    made += length;
    return true;
  }
  // One byte at a time, so a copy can read what it has just written: distance 1 and length 5
  // repeat the last byte five times. The masks also carry it over the ring's end.
  for (std::uint32_t i = 0; i < length; ++i) ring[made++ & mask_] = ring[from++ & mask_];
  return true;
}

bool Member::AddFilter(const Filter& filter) {
  if (filters_.size() >= MaxFilters) return false;
  filters_.push_back(filter);
  return true;
}

bool Member::PutRaw(std::uint64_t end) {
  while (written_ < end) {
    const std::size_t at = written_ & mask_;
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(end - written_, ring_.size() - at));
    // Moved on before Put, so a refused piece counts as written and is not sent again by Fail or a
    // later flush.
    written_ += count;
    if (!out_.Put(std::span<const std::uint8_t>(ring_.data() + at, count))) return false;
  }
  return true;
}

bool Member::Apply(std::size_t index) {
  // A copy, since the entry itself is erased below.
  const Filter first = filters_[index];
  const std::size_t size = first.length;
  block_.resize(2 * size);
  for (std::size_t i = 0; i < size; ++i) block_[i] = ring_[(first.start + i) & mask_];
  std::uint8_t* data = block_.data();
  std::uint8_t* spare = block_.data() + size;
  const std::uint64_t fileOffset = first.start - start_;
  // RAR 2.9 may put a second filter over the first one's output.
  for (std::size_t i = index; i < filters_.size();) {
    const Filter& filter = filters_[i];
    // Filters on the same block run in the order they were added. An erase brings the next entry
    // to i, so i moves only on a mismatch.
    if (filter.start != first.start || filter.length != first.length) {
      ++i;
      continue;
    }
    const bool rar29 = !filter.rar5;
    bool fits = true;
    bool moved = false;
    switch (filter.kind) {
      case FilterKind::E8:
      case FilterKind::E8E9:
        fits = filter.rar5 || (size >= E8MinLength && size <= VmMemory);
        if (fits) UndoE8(data, size, fileOffset, filter.kind == FilterKind::E8E9, filter.rar5);
        break;
      case FilterKind::Arm:
        UndoArm(data, size, fileOffset);
        break;
      case FilterKind::Itanium:
        fits = size >= ItaniumMinLength && size <= VmMemory;
        if (fits) UndoItanium(data, size, fileOffset);
        break;
      case FilterKind::Delta:
        fits = filter.channels > 0 &&
               (!rar29 || (size <= VmMemory / 2 && filter.channels <= MaxDeltaChannels29));
        if (fits) UndoDelta(data, size, filter.channels, spare);
        moved = true;
        break;
      case FilterKind::Rgb:
        fits = size <= VmMemory / 2 && size >= RgbChannels && filter.width >= RgbWidthBias &&
               filter.width - RgbWidthBias <= size && filter.redAt <= MaxRedAt;
        if (fits) UndoRgb(data, size, filter.width - RgbWidthBias, filter.redAt, spare);
        moved = true;
        break;
      case FilterKind::Audio:
        fits = size <= VmMemory / 2 && filter.channels > 0 && filter.channels <= MaxAudioChannels;
        if (fits) UndoAudio(data, size, filter.channels, spare);
        moved = true;
        break;
    }
    if (!fits) {
      why_ = "a filter whose block or parameters are out of its range";
      return false;
    }
    if (moved) std::swap(data, spare);
    filters_.erase(filters_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  filteredHigh_ = data != block_.data();
  written_ += size;
  return true;
}

// Sends on what is made, in turns of raw bytes and filtered blocks. Without last it stops with Go
// at a block that is not yet all made, which waits in the ring for a later call; with last it
// sends that block raw.
Member::Flow Member::Flush(bool last) {
  const std::uint64_t made = state_.made_;
  while (written_ < made) {
    // The filter that starts first at or after what is written: one that
    // starts before it never gets its bytes.
    std::size_t next = filters_.size();
    for (std::size_t i = 0; i < filters_.size();) {
      if (filters_[i].start < written_) {
        filters_.erase(filters_.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      if (next == filters_.size() || filters_[i].start < filters_[next].start) next = i;
      ++i;
    }
    std::uint64_t rawEnd = made;
    if (next < filters_.size() && filters_[next].start < made) rawEnd = filters_[next].start;
    if (written_ < rawEnd) {
      if (!PutRaw(rawEnd)) return Flow::Stop;
      continue;
    }
    const Filter& filter = filters_[next];
    if (filter.start + filter.length > made) {
      if (!last) return Flow::Go;
      // The member ends inside the block: its bytes go as they are.
      filters_.erase(filters_.begin() + static_cast<std::ptrdiff_t>(next));
      continue;
    }
    const std::uint64_t from = written_;
    if (!Apply(next)) return Flow::Fault;
    const std::size_t size = static_cast<std::size_t>(written_ - from);
    // Apply leaves the output in whichever half it ended in.
    const std::uint8_t* data = block_.data() + (filteredHigh_ ? size : 0);
    if (size > 0 && !out_.Put(std::span<const std::uint8_t>(data, size))) return Flow::Stop;
  }
  if (last) filters_.clear();
  return Flow::Go;
}

// Output made before the fault still goes out, and an overrun takes the place of any other reason
// given.
Outcome Member::Fail(Result result, std::string_view why, bool overrun) {
  // The bytes under a filter that never ran go as they are.
  if (written_ < state_.made_) PutRaw(state_.made_);
  filters_.clear();
  Outcome outcome;
  outcome.written = out_.Written();
  if (overrun) {
    outcome.result = Result::CutShort;
    outcome.detail = "the packed data ends early";
  } else {
    outcome.result = result;
    outcome.detail = std::string(why);
  }
  return outcome;
}

Outcome Member::Finish() {
  const Flow flow = Flush(true);
  if (flow == Flow::Fault) return Fail(Result::Damaged, why_, false);
  if (out_.Done()) return {Result::Ok, {}, out_.Written()};
  Outcome stop = out_.Stop();
  // The output has no complaint of its own but is not done either, so the input was too short.
  if (stop.result == Result::Ok) {
    stop.result = Result::Damaged;
    stop.detail = "the packed data ends before the stored size";
  }
  return stop;
}

}  // namespace sb::decode::rar
