// FindSignature searches with memchr where the signature lies wholly inside
// the buffer and byte by byte near its end; both parts must give the answer of
// the plain definition: the first offset from start below limit at which the
// bytes, zeros past the end included, equal the signature.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/helpers.h"

namespace sb {
namespace {

std::optional<std::size_t> PlainSearch(const std::vector<std::uint8_t>& buffer,
                                       std::string_view signature, std::size_t start,
                                       std::size_t limit) {
  for (std::size_t i = start; i < limit; ++i) {
    std::size_t k = 0;
    while (k < signature.size() &&
           (i + k < buffer.size() ? buffer[i + k] : 0) == static_cast<std::uint8_t>(signature[k]))
      ++k;
    if (k == signature.size()) return i;
  }
  return std::nullopt;
}

TEST(FindSignatureSearch, AgreesWithThePlainDefinition) {
  // Few distinct bytes, so that partial matches, runs of the first byte and
  // matches across the buffer's end are common.
  std::mt19937 random(1994);
  const std::uint8_t alphabet[] = {0, 0, 0, 'P', 'K', 3, 4, 0x60, 0xEA};
  auto pick = [&] { return alphabet[random() % sizeof alphabet]; };
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::uint8_t> buffer(random() % 40);
    for (auto& byte : buffer) byte = pick();
    std::string signature(1 + random() % 5, '\0');
    for (char& c : signature) c = static_cast<char>(pick());
    std::size_t start = random() % 45;
    std::size_t limit = random() % 50;
    ASSERT_EQ(FindSignature(buffer, signature, start, limit),
              PlainSearch(buffer, signature, start, limit))
        << "round " << round;
  }
}

// Buffers of several blocks, in which the first byte of a signature is
// common enough that the search goes on by its first and last bytes.
TEST(FindSignatureSearch, AgreesWithThePlainDefinitionWhereTheFirstByteIsCommon) {
  std::mt19937 random(2027);
  const std::uint8_t alphabet[] = {'M', 'M', 'M', 'S', 'C', 'F', 0};
  auto pick = [&] { return alphabet[random() % sizeof alphabet]; };
  for (int round = 0; round < 5000; ++round) {
    std::vector<std::uint8_t> buffer(random() % 400);
    for (auto& byte : buffer) byte = pick();
    std::string signature(2 + random() % 4, '\0');
    for (char& c : signature) c = static_cast<char>(pick());
    signature[0] = 'M';
    std::size_t start = random() % 100;
    std::size_t limit = random() % 420;
    ASSERT_EQ(FindSignature(buffer, signature, start, limit),
              PlainSearch(buffer, signature, start, limit))
        << "round " << round;
  }
}

TEST(FindSignatureSearch, RunsAndEnds) {
  std::vector<std::uint8_t> zeros(600, 0);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> buffer;
    std::string signature;
    std::size_t start, limit;
    std::optional<std::size_t> found;
  } cases[] = {
      {"a run of the first byte before the match",
       [] {
         std::vector<std::uint8_t> b(600, 0);
         b[500] = 1;
         b[501] = 0xF0;
         return b;
       }(),
       std::string("\0\0\0\x01\xF0", 5), 0, 600, 497},
      {"a signature that only the zeros past the end complete",
       {'A', 'B'},
       std::string("B\0\0", 3),
       0,
       5,
       1},
      {"the whole signature past the end", {'A'}, std::string("\0\0", 2), 0, 10, 1},
      {"a signature longer than the buffer", {'x'}, "xyz", 0, 3, std::nullopt},
      {"an empty buffer", {}, std::string("\0", 1), 2, 4, 2},
      {"nothing in the window", zeros, "PK", 0, 600, std::nullopt},
      {"start at or after limit", zeros, std::string("\0", 1), 7, 7, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindSignature(c.buffer, c.signature, c.start, c.limit), c.found) << c.what;
    EXPECT_EQ(PlainSearch(c.buffer, c.signature, c.start, c.limit), c.found) << c.what;
  }
}

}  // namespace
}  // namespace sb
