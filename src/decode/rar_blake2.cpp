/*
 * Computes a BLAKE2sp digest of bytes on their way to another sink. Write deals the stream out in
 * 64-byte stripes to eight leaf hashes, and Digest hashes the leaves' digests, in order, under a
 * root node. Each node keeps a full buffer back until more bytes come, because the final block is
 * compressed with a mark of its own. Digest finishes the leaves in place, so it is to be called
 * once, after the last Write.
 */
#include "decode/rar_blake2.h"

#include <algorithm>

namespace sb::decode::rar {

namespace {

constexpr std::array<std::uint32_t, 8> InitialWords = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u,
                                                       0xA54FF53Au, 0x510E527Fu, 0x9B05688Cu,
                                                       0x1F83D9ABu, 0x5BE0CD19u};

// Each row is the order in which one round takes the sixteen message words, two for each Mix.
constexpr std::array<std::array<std::uint8_t, 16>, 10> Schedule = {{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
}};

// The parameter block of a BLAKE2sp node: a 32-byte digest, no key, a
// fanout of 8, a depth of 2 and 32-byte inner digests.
constexpr std::uint32_t DigestBytes = 32;
constexpr std::uint32_t Fanout = 8;
constexpr std::uint32_t TreeDepth = 2;
constexpr std::uint32_t InnerBytes = 32;

constexpr std::uint32_t RotateRight(std::uint32_t value, unsigned count) {
  return (value >> count) | (value << (32 - count));
}

std::uint32_t Word(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
         std::uint32_t{at[3]} << 24;
}

// Each line uses what earlier ones wrote, so their order is part of the hash. The additions wrap
// at 32 bits.
void Mix(std::array<std::uint32_t, 16>& v, unsigned a, unsigned b, unsigned c, unsigned d,
         std::uint32_t x, std::uint32_t y) {
  v[a] += v[b] + x;
  v[d] = RotateRight(v[d] ^ v[a], 16);
  v[c] += v[d];
  v[b] = RotateRight(v[b] ^ v[c], 12);
  v[a] += v[b] + y;
  v[d] = RotateRight(v[d] ^ v[a], 8);
  v[c] += v[d];
  v[b] = RotateRight(v[b] ^ v[c], 7);
}

}  // namespace

Blake2s::Blake2s(std::uint32_t nodeOffset, std::uint8_t nodeDepth, bool lastNode)
    : h_(InitialWords), lastNode_(lastNode) {
  // The shape of the tree is folded into the starting state: 32 | 8 << 16 | 2 << 24 is 0x02080020.
  // The offset and depth below make leaves and root differ even on equal input.
  h_[0] ^= DigestBytes | Fanout << 16 | TreeDepth << 24;
  h_[2] ^= nodeOffset;
  h_[3] ^= std::uint32_t{nodeDepth} << 16 | InnerBytes << 24;
}

void Blake2s::Compress(const std::uint8_t* block, bool last) {
  std::array<std::uint32_t, 16> m{};
  for (unsigned i = 0; i < m.size(); ++i) m[i] = Word(block + 4 * i);
  std::array<std::uint32_t, 16> v{};
  std::copy(h_.begin(), h_.end(), v.begin());
  std::copy(InitialWords.begin(), InitialWords.end(), v.begin() + 8);
  // The count must already take in this block's bytes, so both callers raise it before they
  // compress.
  v[12] ^= static_cast<std::uint32_t>(counter_);
  v[13] ^= static_cast<std::uint32_t>(counter_ >> 32);
  if (last) {
    v[14] = ~v[14];
    if (lastNode_) v[15] = ~v[15];
  }
  for (const auto& s : Schedule) {
    // Four calls work down the columns of the 4 by 4 state, and the next four along its diagonals.
    Mix(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
    Mix(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
    Mix(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
    Mix(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
    Mix(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
    Mix(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
    Mix(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
    Mix(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
  }
  for (unsigned i = 0; i < h_.size(); ++i) h_[i] ^= v[i] ^ v[i + 8];
}

void Blake2s::Update(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // The last block waits for Final, which marks it.
    if (held_ == Block) {
      counter_ += Block;
      Compress(buffer_.data(), false);
      held_ = 0;
    }
    const std::size_t take = std::min(Block - held_, bytes.size());
    std::copy_n(bytes.begin(), take, buffer_.begin() + static_cast<std::ptrdiff_t>(held_));
    held_ += take;
    bytes = bytes.subspan(take);
  }
}

// The count grows by the bytes held, not by the zeros that pad them; empty input hashes one zero
// block at count 0. The state is changed by this, so a second call would give another digest.
Blake2Digest Blake2s::Final() {
  counter_ += held_;
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(held_), buffer_.end(), 0);
  Compress(buffer_.data(), true);
  Blake2Digest digest{};
  for (unsigned i = 0; i < digest.size(); ++i) {
    digest[i] = static_cast<std::uint8_t>(h_[i / 4] >> (8 * (i % 4)));
  }
  return digest;
}

Blake2spSink::Blake2spSink(Sink& next)
    : next_(next), leaves_{Blake2s(0, 0, false), Blake2s(1, 0, false), Blake2s(2, 0, false),
                           Blake2s(3, 0, false), Blake2s(4, 0, false), Blake2s(5, 0, false),
                           Blake2s(6, 0, false), Blake2s(7, 0, true)} {}

bool Blake2spSink::Write(std::span<const std::uint8_t> bytes) {
  for (std::span<const std::uint8_t> rest = bytes; !rest.empty();) {
    const std::size_t inBlock = static_cast<std::size_t>(at_ % Blake2s::Block);
    const std::size_t take = std::min(Blake2s::Block - inBlock, rest.size());
    // Byte 500 is 52 bytes into its stripe and goes to leaf 500 / 64 = 7. Only 12 bytes fit there,
    // and byte 512 begins again at leaf 0.
    leaves_[(at_ / Blake2s::Block) % Leaves].Update(rest.first(take));
    at_ += take;
    rest = rest.subspan(take);
  }
  return next_.Write(bytes);
}

Blake2Digest Blake2spSink::Digest() {
  Blake2s root(0, 1, true);
  for (Blake2s& leaf : leaves_) root.Update(leaf.Final());
  return root.Final();
}

}  // namespace sb::decode::rar
