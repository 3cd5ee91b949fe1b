#include "common/byte_pairs.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SB_BYTE_PAIRS_X86 1
#endif

namespace sb {

namespace {

// Where the processor has AVX2 the candidates are tested 32 at a time, a
// mask of those whose two bytes match, bit k for offset at + k; the loops
// never let a block read past the end, and take the last few one by one,
// as every candidate is taken elsewhere.
bool Matches(const std::uint8_t* bytes, std::size_t at, const BytePair& pair) {
  return bytes[at] == pair.first && bytes[at + pair.gap] == pair.second;
}

#if SB_BYTE_PAIRS_X86

__attribute__((target("avx2"))) std::uint32_t Block32(const std::uint8_t* bytes, std::size_t at,
                                                      __m256i first, __m256i second,
                                                      std::size_t gap) {
  __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
  __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + gap));
  __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, second));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(both));
}

__attribute__((target("avx2"))) std::optional<std::size_t> ForwardAvx2(const std::uint8_t* bytes,
                                                                       std::size_t from,
                                                                       std::size_t to,
                                                                       const BytePair& pair) {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(pair.first));
  const __m256i second = _mm256_set1_epi8(static_cast<char>(pair.second));
  std::size_t at = from;
  for (; at + 32 <= to; at += 32) {
    if (std::uint32_t mask = Block32(bytes, at, first, second, pair.gap))
      return at + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  for (; at < to; ++at)
    if (Matches(bytes, at, pair)) return at;
  return std::nullopt;
}

__attribute__((target("avx2"))) std::optional<std::size_t> BackwardAvx2(const std::uint8_t* bytes,
                                                                        std::size_t from,
                                                                        std::size_t to,
                                                                        const BytePair& pair) {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(pair.first));
  const __m256i second = _mm256_set1_epi8(static_cast<char>(pair.second));
  std::size_t end = to;
  for (; end >= from + 32; end -= 32) {
    if (std::uint32_t mask = Block32(bytes, end - 32, first, second, pair.gap))
      return end - 32 + 31 - static_cast<std::size_t>(__builtin_clz(mask));
  }
  while (end > from) {
    --end;
    if (Matches(bytes, end, pair)) return end;
  }
  return std::nullopt;
}

// Decided once a process: the processor does not change under it, and
// the answer is read only after it is made (a function's static).
bool HaveAvx2() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return have;
}

#endif

// The candidates whose second byte lies inside the bytes.
std::size_t CandidatesEnd(std::span<const std::uint8_t> bytes, std::size_t to,
                          const BytePair& pair) {
  if (pair.gap >= bytes.size()) return 0;
  return std::min(to, bytes.size() - pair.gap);
}

}  // namespace

std::optional<std::size_t> FindPair(std::span<const std::uint8_t> bytes, std::size_t from,
                                    std::size_t to, BytePair pair) {
  to = CandidatesEnd(bytes, to, pair);
  if (from >= to || pair.gap == 0) return std::nullopt;
#if SB_BYTE_PAIRS_X86
  if (HaveAvx2()) return ForwardAvx2(bytes.data(), from, to, pair);
#endif
  for (std::size_t at = from; at < to; ++at)
    if (Matches(bytes.data(), at, pair)) return at;
  return std::nullopt;
}

std::optional<std::size_t> FindLastPair(std::span<const std::uint8_t> bytes, std::size_t from,
                                        std::size_t to, BytePair pair) {
  to = CandidatesEnd(bytes, to, pair);
  if (from >= to || pair.gap == 0) return std::nullopt;
#if SB_BYTE_PAIRS_X86
  if (HaveAvx2()) return BackwardAvx2(bytes.data(), from, to, pair);
#endif
  for (std::size_t at = to; at-- > from;)
    if (Matches(bytes.data(), at, pair)) return at;
  return std::nullopt;
}

}  // namespace sb
