// The decision of an opcode is taken only when the byte after it is asked
// for: an opcode that ends the output needs none, and a decoder that took
// it at once could read past the decisions' end there.
#include "decode/bcj2.h"

#include <algorithm>
#include <span>

namespace sb::decode {

namespace {

constexpr std::size_t kFeedBlock = 16 * 1024;
constexpr std::size_t kOutputBlock = 64 * 1024;
constexpr std::uint32_t kRangeTop = 1u << 24;
constexpr unsigned kModelBits = 11;
// 1024 of 2048, even odds for both outcomes before anything is learned.
constexpr std::uint16_t kModelHalf = 1u << (kModelBits - 1);
constexpr unsigned kModelTotal = 1u << kModelBits;
constexpr unsigned kMoveBits = 5;
constexpr unsigned kJumpModel = 256;         // E9
constexpr unsigned kConditionalModel = 257;  // 0F 80 to 0F 8F
constexpr std::uint8_t kCall = 0xE8;
constexpr std::uint8_t kJump = 0xE9;
constexpr std::uint8_t kTwoByteOpcode = 0x0F;

// The mask 0xFE takes E8 and E9 together. 80 to 8F count only straight after a 0F, so the caller
// must pass the byte that precedes b in the output.
bool IsOpcode(std::uint8_t previous, std::uint8_t b) {
  return (b & 0xFE) == kCall || (previous == kTwoByteOpcode && (b & 0xF0) == 0x80);
}

}  // namespace

// Hands out one input a byte at a time from a 16 KB buffer. It reads ahead, so the PackedInput may
// stand well past the last byte that the decoder used.
class Bcj2Decoder::Feed {
 public:
  explicit Feed(PackedInput& in) : in_(in), buffer_(std::make_unique<std::uint8_t[]>(kFeedBlock)) {}
  // The next byte, or false at the end.
  bool Next(std::uint8_t& byte) {
    if (at_ == size_) {
      // The end is remembered, so an input that has returned 0 is not read again.
      if (ended_) return false;
      size_ = in_.Read(buffer_.get(), kFeedBlock);
      at_ = 0;
      if (size_ == 0) {
        ended_ = true;
        return false;
      }
    }
    byte = buffer_[at_++];
    return true;
  }

 private:
  PackedInput& in_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  bool ended_ = false;
};

Bcj2Decoder::Bcj2Decoder(PackedInput& main, PackedInput& call, PackedInput& jump,
                         PackedInput& decisions)
    : main_(std::make_unique<Feed>(main)),
      call_(std::make_unique<Feed>(call)),
      jump_(std::make_unique<Feed>(jump)),
      decisions_(std::make_unique<Feed>(decisions)) {
  probabilities_.fill(kModelHalf);
}

Bcj2Decoder::~Bcj2Decoder() = default;

// Returns false so that a failing step can record its fault and return in one statement. The count
// of written bytes stays 0 here; DecodeBcj2 fills it in.
bool Bcj2Decoder::Note(Result result, const char* detail) {
  fault_ = Outcome{result, detail, 0};
  return false;
}

// One decision of the range coder (LZMA's binary coder, normalized before
// each decision so that it reads no byte it does not need).
bool Bcj2Decoder::DecideConverted(bool& converted) {
  std::uint8_t byte = 0;
  if (!coderStarted_) {
    // Five bytes: a zero, then the code; a code of all ones cannot be.
    if (!decisions_->Next(byte)) return Note(Result::CutShort, "the BCJ2 decisions end early");
    if (byte != 0) return Note(Result::Damaged, "damaged BCJ2 decisions");
    for (int i = 0; i < 4; ++i) {
      if (!decisions_->Next(byte)) return Note(Result::CutShort, "the BCJ2 decisions end early");
      code_ = (code_ << 8) | byte;
    }
    if (code_ == 0xFFFFFFFFu) return Note(Result::Damaged, "damaged BCJ2 decisions");
    range_ = 0xFFFFFFFFu;
    coderStarted_ = true;
  }
  // One byte is always enough. Probabilities stay between 31 and 2017, so a decision leaves a
  // range of at least 8192 * 31 = 253952, and 256 times that is above kRangeTop again.
  if (range_ < kRangeTop) {
    if (!decisions_->Next(byte)) return Note(Result::CutShort, "the BCJ2 decisions end early");
    range_ <<= 8;
    code_ = (code_ << 8) | byte;
  }
  std::uint16_t& probability = probabilities_[opcodeModel_];
  // The part of the range that means "not converted". At the start it is 0x1FFFFF * 1024 =
  // 0x7FFFFC00, about half of the range.
  const std::uint32_t bound = (range_ >> kModelBits) * probability;
  if (code_ < bound) {
    range_ = bound;
    // Moves a 32nd of the way towards the outcome seen: 1024 becomes 1056 here and 992 in the
    // other branch.
    probability =
        static_cast<std::uint16_t>(probability + ((kModelTotal - probability) >> kMoveBits));
    converted = false;
  } else {
    range_ -= bound;
    code_ -= bound;
    probability = static_cast<std::uint16_t>(probability - (probability >> kMoveBits));
    converted = true;
  }
  return true;
}

// A state machine that can stop after any byte, since what is unfinished lives in members. Each
// turn first drains a converted target, then settles a pending opcode, and only then takes a byte
// from the main stream; another order would put bytes out of place. Once a fault is noted, later
// calls return 0.
std::size_t Bcj2Decoder::Read(std::uint8_t* buffer, std::size_t count) {
  std::size_t made = 0;
  while (made < count && fault_.result == Result::Ok) {
    if (targetAt_ < target_.size()) {
      buffer[made++] = target_[targetAt_++];
      ++position_;
      continue;
    }
    if (opcodePending_) {
      bool converted = false;
      if (!DecideConverted(converted)) break;
      opcodePending_ = false;
      if (!converted) {
        // Set only now, because until the decision previous_ still held the byte before the
        // opcode. An opcode left as it was is an ordinary byte for the next test.
        previous_ = opcode_;
        continue;
      }
      Feed& targets = opcode_ == kCall ? *call_ : *jump_;
      std::uint32_t address = 0;
      for (int i = 0; i < 4; ++i) {
        std::uint8_t byte = 0;
        if (!targets.Next(byte)) {
          Note(Result::CutShort, opcode_ == kCall ? "the BCJ2 call stream ends early"
                                                  : "the BCJ2 jump stream ends early");
          return made;
        }
        address = (address << 8) | byte;
      }
      // x86 targets count from the end of the four-byte operand, and position_ is where its first
      // byte goes. Address 0x500 at position 0x100 gives 0x500 - 0x104 = 0x3FC, written low byte
      // first as FC 03 00 00. Backward targets rely on the unsigned wrap.
      const std::uint32_t relative = address - (position_ + 4);
      for (unsigned i = 0; i < target_.size(); ++i)
        target_[i] = static_cast<std::uint8_t>(relative >> (8 * i));
      targetAt_ = 0;
      // The last target byte may itself be a 0F that makes the next main byte an opcode. It can be
      // set early, as no main byte is read before all four are out.
      previous_ = target_[3];
      continue;
    }
    std::uint8_t b = 0;
    // The end of the main stream is no fault here; DecodeBcj2 calls it early if the output is not
    // full.
    if (!main_->Next(b)) break;
    buffer[made++] = b;
    ++position_;
    if (IsOpcode(previous_, b)) {
      opcodePending_ = true;
      opcode_ = b;
      // Calls have 256 models, chosen by the byte before the E8, while E9 and the conditional
      // jumps have one each: 258 in all, the size of probabilities_.
      opcodeModel_ = b == kCall ? previous_ : b == kJump ? kJumpModel : kConditionalModel;
    } else {
      previous_ = b;
    }
  }
  return made;
}

Outcome DecodeBcj2(PackedInput& main, PackedInput& call, PackedInput& jump, PackedInput& decisions,
                   Output& out) {
  Bcj2Decoder decoder(main, call, jump, decisions);
  auto block = std::make_unique<std::uint8_t[]>(kOutputBlock);
  while (!out.Done()) {
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.Remaining(), kOutputBlock));
    const std::size_t got = decoder.Read(block.get(), want);
    // Bytes made before a fault are passed on first; the short count then ends the loop.
    if (got > 0 && !out.Put(std::span<const std::uint8_t>(block.get(), got))) break;
    if (got < want) break;
  }
  if (out.Done()) return Outcome{Result::Ok, {}, out.Written()};
  // The output's own reason for stopping comes first, then the decoder's fault. With neither, the
  // main stream ended before the stored size.
  Outcome outcome = out.Stop();
  if (outcome.result == Result::Ok) {
    outcome = decoder.Fault();
    if (outcome.result == Result::Ok)
      outcome = Outcome{Result::CutShort, "the BCJ2 main stream ends early", 0};
  }
  outcome.written = out.Written();
  return outcome;
}

}  // namespace sb::decode
