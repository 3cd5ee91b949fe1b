// Reduce (ZIP methods 2 to 5): each byte comes from a small set of likely
// followers of the byte before it, or whole; the bytes so made are then an
// LZ stream in which DLE (144) starts a match of a length and a distance
// whose bits the factor divides.
#include <array>
#include <memory>

#include "decode/zip_input.h"
#include "decode/zip_methods.h"
#include "decode/zip_window.h"

namespace sb::decode {

using namespace zip;

namespace {

constexpr std::uint8_t kDle = 144;
constexpr unsigned kMaxFollowers = 32;
constexpr std::size_t kWindow = 4096;  // the longest distance is 16 * 256
constexpr unsigned kMinMatch = 3;

struct Followers {
  std::uint8_t count = 0;
  std::uint8_t indexBits = 0;
  std::array<std::uint8_t, kMaxFollowers> bytes{};
};

// The bits that number one of count followers.
std::uint8_t IndexBits(unsigned count) {
  unsigned bits = 1;
  while ((1u << bits) < count) ++bits;
  return static_cast<std::uint8_t>(bits);
}

enum class State { Literal, AfterDle, Length, Distance };

}  // namespace

Outcome DecodeReduce(PackedInput& in, Output& out, unsigned factor) {
  BitReader bits(in);
  auto sets = std::make_unique<std::array<Followers, 256>>();
  for (int byte = 255; byte >= 0; --byte) {
    Followers& set = (*sets)[static_cast<std::size_t>(byte)];
    set.count = static_cast<std::uint8_t>(bits.Bits(6));
    if (set.count > kMaxFollowers) return Failed(Result::Damaged, "a follower set over 32", out);
    set.indexBits = IndexBits(set.count);
    for (unsigned i = 0; i < set.count; ++i) set.bytes[i] = static_cast<std::uint8_t>(bits.Bits(8));
    if (bits.Exhausted()) return CutShortAt(out);
  }
  const unsigned lengthBits = 8 - factor;
  const unsigned lengthMask = (1u << lengthBits) - 1;
  LzWindow window(out, kWindow);
  State state = State::Literal;
  std::uint8_t last = 0;
  unsigned length = 0;
  unsigned high = 0;
  while (window.Total() < out.StoredSize()) {
    const Followers& set = (*sets)[last];
    std::uint8_t byte;
    if (set.count == 0 || bits.Bits(1) == 1) {
      byte = static_cast<std::uint8_t>(bits.Bits(8));
    } else {
      unsigned index = bits.Bits(set.indexBits);
      if (index >= set.count && !bits.Exhausted()) {
        window.Flush();
        return Failed(Result::Damaged, "a follower index past its set", out);
      }
      byte = set.bytes[index % kMaxFollowers];
    }
    if (bits.Exhausted()) {
      if (!window.Flush()) return out.Stop();
      return CutShortAt(out);
    }
    last = byte;
    bool more = true;
    switch (state) {
      case State::Literal:
        if (byte == kDle) {
          state = State::AfterDle;
        } else {
          more = window.Literal(byte);
        }
        break;
      case State::AfterDle:
        if (byte == 0) {
          more = window.Literal(kDle);
          state = State::Literal;
        } else {
          high = byte >> lengthBits;
          length = byte & lengthMask;
          state = length == lengthMask ? State::Length : State::Distance;
        }
        break;
      case State::Length:
        length += byte;
        state = State::Distance;
        break;
      case State::Distance:
        more = window.Copy((high << 8) + byte + 1, length + kMinMatch);
        state = State::Literal;
        break;
    }
    if (!more) return out.Stop();
  }
  window.Flush();
  return out.Stop();
}

}  // namespace sb::decode
