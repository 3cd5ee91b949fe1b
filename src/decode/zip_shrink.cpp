// Shrink (ZIP method 1): LZW whose codes grow from 9 to 13 bits only when
// the packer says so (code 256, then 1), and whose table the packer thins
// (code 256, then 2) by freeing every code that no other code extends. New
// codes take the lowest free code.
#include <array>
#include <memory>
#include <vector>

#include "decode/zip_input.h"
#include "decode/zip_methods.h"

namespace sb::decode {

using namespace zip;

namespace {

constexpr unsigned kFirstCodeBits = 9;
constexpr unsigned kLastCodeBits = 13;
constexpr unsigned kCodes = 1u << kLastCodeBits;
constexpr unsigned kControl = 256;
constexpr unsigned kFirstFree = 257;
constexpr unsigned kGrow = 1;
constexpr unsigned kThin = 2;
constexpr std::uint16_t kUnused = 0xFFFF;

struct Table {
  std::array<std::uint16_t, kCodes> parent{};  // kUnused: a free code
  std::array<std::uint8_t, kCodes> last{};     // the string's last byte
  std::array<std::uint8_t, kCodes> first{};    // and its first
  unsigned nextFree = kFirstFree;

  Table() {
    parent.fill(kUnused);
    for (unsigned i = 0; i < 256; ++i) last[i] = first[i] = static_cast<std::uint8_t>(i);
  }
  bool Defined(unsigned code) const {
    return code < 256 || (code >= kFirstFree && parent[code] != kUnused);
  }
  void FindFree() {
    while (nextFree < kCodes && parent[nextFree] != kUnused) ++nextFree;
  }
  // The string of prefix followed by byte, under the lowest free code.
  void Add(unsigned prefix, std::uint8_t byte) {
    FindFree();
    if (nextFree >= kCodes) return;  // full: the packer thins it before long
    parent[nextFree] = static_cast<std::uint16_t>(prefix);
    last[nextFree] = byte;
    first[nextFree] = first[prefix];
    ++nextFree;
  }
  void Thin() {
    std::array<bool, kCodes> extended{};
    for (unsigned code = kFirstFree; code < kCodes; ++code) {
      if (parent[code] != kUnused) extended[parent[code]] = true;
    }
    for (unsigned code = kFirstFree; code < kCodes; ++code) {
      if (!extended[code]) parent[code] = kUnused;
    }
    nextFree = kFirstFree;
  }
};

}  // namespace

Outcome DecodeShrink(PackedInput& in, Output& out) {
  BitReader bits(in);
  auto table = std::make_unique<Table>();
  std::vector<std::uint8_t> text(kCodes);  // one code's string, built back to front
  std::vector<std::uint8_t> block;
  block.reserve(ByteSource::kBlock + kCodes);
  unsigned codeBits = kFirstCodeBits;
  int previous = -1;
  std::uint64_t made = 0;
  auto flush = [&]() {
    bool more = out.Put(block);
    block.clear();
    return more;
  };
  while (made < out.StoredSize()) {
    unsigned code = bits.Bits(codeBits);
    if (bits.Exhausted()) {
      if (!flush()) return out.Stop();
      return CutShortAt(out);
    }
    if (code == kControl) {
      unsigned what = bits.Bits(codeBits);
      if (bits.Exhausted()) {
        if (!flush()) return out.Stop();
        return CutShortAt(out);
      }
      if (what == kGrow && codeBits < kLastCodeBits) {
        ++codeBits;
      } else if (what == kThin) {
        table->Thin();
      } else {
        flush();
        return Failed(Result::Damaged, "a shrink control code that means nothing", out);
      }
      continue;
    }
    if (previous < 0) {
      if (code >= 256) {
        flush();
        return Failed(Result::Damaged, "a shrink stream that starts with a string code", out);
      }
      block.push_back(static_cast<std::uint8_t>(code));
      previous = static_cast<int>(code);
      ++made;
      continue;
    }
    // A code not yet defined is the one about to be: the previous string
    // and its own first byte.
    if (table->Defined(code)) {
      table->Add(static_cast<unsigned>(previous), table->first[code]);
    } else {
      table->FindFree();
      if (code != table->nextFree) {
        flush();
        return Failed(Result::Damaged, "a shrink code that is not yet defined", out);
      }
      table->Add(static_cast<unsigned>(previous), table->first[previous]);
    }
    unsigned at = kCodes;
    unsigned walk = code;
    while (walk >= 256) {
      if (at == 1 || table->parent[walk] == kUnused) {
        flush();
        return Failed(Result::Damaged, "a shrink code whose string was freed", out);
      }
      text[--at] = table->last[walk];
      walk = table->parent[walk];
    }
    text[--at] = static_cast<std::uint8_t>(walk);
    block.insert(block.end(), text.begin() + at, text.end());
    made += kCodes - at;
    previous = static_cast<int>(code);
    if (block.size() >= ByteSource::kBlock && !flush()) return out.Stop();
  }
  flush();
  return out.Stop();
}

}  // namespace sb::decode
