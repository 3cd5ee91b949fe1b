// FindPair and FindLastPair test blocks of offsets at once and the last few
// one by one: every length, start, end and gap must give the answer of the
// plain definition.
#include "common/byte_pairs.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

namespace sb {
namespace {

bool PlainMatch(const std::vector<std::uint8_t>& bytes, std::size_t at, BytePair pair) {
  return at + pair.gap < bytes.size() && bytes[at] == pair.first &&
         bytes[at + pair.gap] == pair.second;
}

std::optional<std::size_t> PlainFirst(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                      std::size_t to, BytePair pair) {
  for (std::size_t at = from; at < to; ++at)
    if (PlainMatch(bytes, at, pair)) return at;
  return std::nullopt;
}

std::optional<std::size_t> PlainLast(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                     std::size_t to, BytePair pair) {
  for (std::size_t at = to; at-- > from;)
    if (PlainMatch(bytes, at, pair)) return at;
  return std::nullopt;
}

TEST(BytePairs, AgreeWithThePlainDefinition) {
  // Three distinct bytes, so that matches of one byte alone, of both and
  // none at all are all common, in buffers up to a few blocks long.
  std::mt19937 random(2027);
  const std::uint8_t alphabet[] = {5, 6, 0x50};
  for (int round = 0; round < 30000; ++round) {
    std::vector<std::uint8_t> bytes(random() % 140);
    for (auto& byte : bytes) byte = alphabet[random() % 3];
    // Sparse matches too: most rounds hold few of the first byte.
    if (round % 2 == 0)
      for (auto& byte : bytes)
        if (random() % 8 != 0) byte = 0x50;
    BytePair pair{alphabet[random() % 2], alphabet[random() % 2], 1 + random() % 4};
    std::size_t from = random() % 150;
    std::size_t to = random() % 160;
    ASSERT_EQ(FindPair(bytes, from, to, pair), PlainFirst(bytes, from, to, pair))
        << "round " << round;
    ASSERT_EQ(FindLastPair(bytes, from, to, pair), PlainLast(bytes, from, to, pair))
        << "round " << round;
  }
}

TEST(BytePairs, TheEndsOfLongBuffers) {
  std::vector<std::uint8_t> bytes(70000, 0xFF);
  BytePair pair{0x05, 0x06, 1};
  EXPECT_EQ(FindPair(bytes, 0, bytes.size(), pair), std::nullopt);
  EXPECT_EQ(FindLastPair(bytes, 0, bytes.size(), pair), std::nullopt);
  // The very last pair and the very first; one whose second byte would lie
  // past the end is none.
  bytes[69998] = 0x05;
  bytes[69999] = 0x06;
  bytes[0] = 0x05;
  bytes[1] = 0x06;
  EXPECT_EQ(FindLastPair(bytes, 0, bytes.size(), pair), 69998u);
  EXPECT_EQ(FindPair(bytes, 1, bytes.size(), pair), 69998u);
  EXPECT_EQ(FindLastPair(bytes, 0, 69998, pair), 0u);
  bytes[69999] = 0x05;
  EXPECT_EQ(FindLastPair(bytes, 2, bytes.size(), pair), std::nullopt);
  EXPECT_EQ(FindPair(bytes, 0, 0, pair), std::nullopt);
  EXPECT_EQ(FindPair({}, 0, 10, pair), std::nullopt);
}

}  // namespace
}  // namespace sb
