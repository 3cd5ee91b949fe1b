// Implode (ZIP method 6): LZ with a 4 KB or 8 KB window (flags bit 1) whose
// match lengths and distances, and with three trees (flags bit 2) literals
// too, are Shannon-Fano coded. Each tree is sent as runs of bit lengths; its
// codes are assigned from the longest length up.
#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "decode/zip_input.h"
#include "decode/zip_methods.h"
#include "decode/zip_prefix_code.h"
#include "decode/zip_window.h"

namespace sb::decode {

using namespace zip;

namespace {

constexpr std::uint16_t kLargeWindowFlag = 0x0002;
constexpr std::uint16_t kLiteralTreeFlag = 0x0004;
constexpr unsigned kLiteralSymbols = 256;
constexpr unsigned kLengthSymbols = 64;
constexpr unsigned kDistanceSymbols = 64;
constexpr unsigned kLongLengthSymbol = 63;
constexpr unsigned kCodeBits = 16;

// A tree as the file sends it: a byte of runs less one, then a byte a run,
// its count less one high and its bit length less one low.
bool ReadTree(BitReader& bits, unsigned symbols, PrefixCode& code) {
  std::vector<std::uint8_t> lengths(symbols, 0);
  unsigned runs = bits.Bits(8) + 1;
  unsigned next = 0;
  for (unsigned run = 0; run < runs; ++run) {
    unsigned byte = bits.Bits(8);
    unsigned count = (byte >> 4) + 1;
    unsigned length = (byte & 0x0F) + 1;
    for (unsigned i = 0; i < count && next < symbols; ++i)
      lengths[next++] = static_cast<std::uint8_t>(length);
  }
  if (bits.Exhausted()) return false;
  // Shortest first, and in the file's order within one length; the codes are
  // counted up from the end of that order, each length's codes a step of
  // 2^(16 - length) apart in 16 bits.
  std::vector<unsigned> order(symbols);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](unsigned a, unsigned b) { return lengths[a] < lengths[b]; });
  std::vector<std::uint16_t> codes(symbols, 0);
  std::uint32_t value = 0;
  std::uint32_t step = 0;
  unsigned lastLength = 0;
  for (std::size_t i = symbols; i-- > 0;) {
    unsigned symbol = order[i];
    if (lengths[symbol] == 0) continue;
    value += step;
    if (value > 0xFFFF) return false;  // more codes than the lengths allow
    if (lengths[symbol] != lastLength) {
      lastLength = lengths[symbol];
      step = 1u << (kCodeBits - lastLength);
    }
    // Sent high bit first.
    codes[symbol] = static_cast<std::uint16_t>(value >> (kCodeBits - lengths[symbol]));
  }
  return code.Build(lengths, codes);
}

}  // namespace

Outcome DecodeImplode(PackedInput& in, Output& out, std::uint16_t flags) {
  BitReader bits(in);
  const bool largeWindow = (flags & kLargeWindowFlag) != 0;
  const bool literalTree = (flags & kLiteralTreeFlag) != 0;
  const unsigned distanceLowBits = largeWindow ? 7 : 6;
  const unsigned minMatch = literalTree ? 3 : 2;
  auto literals = std::make_unique<PrefixCode>();
  auto lengthCode = std::make_unique<PrefixCode>();
  auto distanceCode = std::make_unique<PrefixCode>();
  if ((literalTree && !ReadTree(bits, kLiteralSymbols, *literals)) ||
      !ReadTree(bits, kLengthSymbols, *lengthCode) ||
      !ReadTree(bits, kDistanceSymbols, *distanceCode)) {
    if (bits.Exhausted()) return CutShortAt(out);
    return Failed(Result::Damaged, "an implode tree with more codes than its lengths allow", out);
  }
  LzWindow window(out, largeWindow ? 8192 : 4096);
  auto badCode = [&]() {
    if (!window.Flush()) return out.Stop();
    if (bits.Exhausted()) return CutShortAt(out);
    return Failed(Result::Damaged, "bits that are no implode code", out);
  };
  while (window.Total() < out.StoredSize()) {
    bool more;
    if (bits.Bits(1) == 1) {
      int literal = literalTree ? literals->Decode(bits) : static_cast<int>(bits.Bits(8));
      if (literal < 0 || bits.Exhausted()) return badCode();
      more = window.Literal(static_cast<std::uint8_t>(literal));
    } else {
      unsigned low = bits.Bits(distanceLowBits);
      int high = distanceCode->Decode(bits);
      if (high < 0) return badCode();
      int lengthSymbol = lengthCode->Decode(bits);
      if (lengthSymbol < 0) return badCode();
      unsigned length = static_cast<unsigned>(lengthSymbol) + minMatch;
      if (static_cast<unsigned>(lengthSymbol) == kLongLengthSymbol) length += bits.Bits(8);
      if (bits.Exhausted()) return badCode();
      more = window.Copy((static_cast<unsigned>(high) << distanceLowBits) + low + 1, length);
    }
    if (!more) return out.Stop();
  }
  window.Flush();
  return out.Stop();
}

}  // namespace sb::decode
