/*
 * Checks ByteCursor, a reader that walks a window of a byte buffer and takes fixed-width integers
 * in both byte orders and two variable-length number forms. The tests read through a cursor and
 * then look at the value, the position from At and the state from Ok. A failed read also gives
 * zero, so a zero alone proves nothing and Ok has to be checked beside it. Tables of cases drive
 * the number tests, with a fresh cursor for each case because a failure lasts.
 */
#include "common/byte_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using sb::ByteCursor;
using Bytes = std::vector<std::uint8_t>;

TEST(ByteCursorTest, FieldsOfEachWidthAndOrder) {
  const Bytes bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  struct Case {
    const char* what;
    std::uint64_t (*read)(ByteCursor&);
    std::uint64_t value;
    std::size_t width;
  };
  // Lambdas without captures convert to the plain function pointer in Case only if the return type
  // matches exactly, so the narrower reads spell out std::uint64_t.
  const Case cases[] = {
      {"U8", [](ByteCursor& c) -> std::uint64_t { return c.U8(); }, 0x01, 1},
      {"U16", [](ByteCursor& c) -> std::uint64_t { return c.U16(); }, 0x0201, 2},
      {"U32", [](ByteCursor& c) -> std::uint64_t { return c.U32(); }, 0x04030201, 4},
      {"U64", [](ByteCursor& c) { return c.U64(); }, 0x0807060504030201, 8},
      {"U16BE", [](ByteCursor& c) -> std::uint64_t { return c.U16BE(); }, 0x0102, 2},
      {"U32BE", [](ByteCursor& c) -> std::uint64_t { return c.U32BE(); }, 0x01020304, 4},
      {"U64BE", [](ByteCursor& c) { return c.U64BE(); }, 0x0102030405060708, 8},
  };
  for (const Case& c : cases) {
    ByteCursor cursor(bytes);
    EXPECT_EQ(c.read(cursor), c.value) << c.what;
    EXPECT_EQ(cursor.At(), c.width) << c.what;
    EXPECT_TRUE(cursor.Ok()) << c.what;
    // The same field one byte short of the window fails and gives zero.
    ByteCursor shortOne(bytes, 0, c.width - 1);
    EXPECT_EQ(c.read(shortOne), 0u) << c.what;
    EXPECT_FALSE(shortOne.Ok()) << c.what;
  }
  // All bits set is a valid value, not a sign of failure.
  const Bytes high(8, 0xFF);
  ByteCursor all(high);
  EXPECT_EQ(all.U64(), UINT64_MAX);
  EXPECT_TRUE(all.Ok());
}

// The first read past the end fails the cursor for good: it stands at the
// end, and the bytes that were left read as zeros.
TEST(ByteCursorTest, AFailureSticks) {
  const Bytes bytes = {0x11, 0x22, 0x33, 0x44, 0x55};
  // The window is offsets 1 to 3, the end being exclusive. After one byte two are left, so U32
  // fails although the buffer itself still holds 0x55 behind the window.
  ByteCursor cursor(bytes, 1, 4);  // 0x22 0x33 0x44
  EXPECT_EQ(cursor.U8(), 0x22);
  EXPECT_EQ(cursor.Left(), 2u);
  EXPECT_EQ(cursor.U32(), 0u);
  EXPECT_FALSE(cursor.Ok());
  EXPECT_EQ(cursor.At(), cursor.End());
  EXPECT_EQ(cursor.Left(), 0u);
  EXPECT_EQ(cursor.U8(), 0u);
  EXPECT_EQ(cursor.RarNumber(), 0u);
  EXPECT_EQ(cursor.SevenZipNumber(), 0u);
  EXPECT_TRUE(cursor.Take(0).empty());
  EXPECT_FALSE(cursor.Ok());
}

TEST(ByteCursorTest, TheWindowIsBounded) {
  const Bytes bytes = {1, 2, 3};
  // An end past the buffer is cut to it; a start past the end fails at once.
  ByteCursor cut(bytes, 1, 100);
  EXPECT_EQ(cut.End(), 3u);
  EXPECT_EQ(cut.BufferSize(), 3u);
  EXPECT_EQ(cut.U16(), 0x0302);
  EXPECT_TRUE(cut.Ok());
  ByteCursor past(bytes, 4, 3);
  EXPECT_FALSE(past.Ok());
  EXPECT_EQ(past.U8(), 0u);
  ByteCursor none(std::span<const std::uint8_t>{});
  EXPECT_EQ(none.U8(), 0u);
  EXPECT_FALSE(none.Ok());

  ByteCursor skip(bytes);
  // Moving exactly to the end is allowed; only the next step beyond it fails.
  skip.Skip(3);
  EXPECT_TRUE(skip.Ok());
  EXPECT_EQ(skip.Left(), 0u);
  skip.Skip(1);
  EXPECT_FALSE(skip.Ok());
  ByteCursor take(bytes);
  EXPECT_EQ(take.Take(2).size(), 2u);
  EXPECT_EQ(take.U8(), 3);
  EXPECT_TRUE(take.Take(1).empty());
  EXPECT_FALSE(take.Ok());
  ByteCursor huge(bytes);
  huge.Skip(UINT64_MAX);
  EXPECT_FALSE(huge.Ok());
}

TEST(ByteCursorTest, RarNumbers) {
  struct Case {
    Bytes bytes;
    std::uint64_t value;
    std::size_t length;  // 0: the number fails
  };
  // Each byte gives seven bits, lowest group first, and its high bit says that another follows:
  // 0x80 0x01 is 0 + (1 << 7) = 128. The tenth byte is shifted by 63, so only its lowest bit fits.
  const Case cases[] = {
      {{0x00}, 0, 1},
      {{0x7F}, 127, 1},
      {{0x80, 0x01}, 128, 2},
      {{0xFF, 0x7F}, 0x3FFF, 2},
      {{0x80, 0x80, 0x00}, 0, 3},  // a long form of zero
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, UINT64_MAX, 10},
      // Past 64 bits the tenth byte's higher bits are lost.
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}, std::uint64_t{1} << 63, 10},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 0, 0},  // 11 bytes
      {{0x80}, 0, 0},  // runs past the end
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    ByteCursor cursor(c.bytes);
    EXPECT_EQ(cursor.RarNumber(), c.value) << c.bytes.size() << " bytes";
    EXPECT_EQ(cursor.Ok(), c.length != 0) << c.bytes.size() << " bytes";
    // A failed cursor stands at the end of its window, so its position says nothing about the
    // number's length.
    if (c.length != 0) {
      EXPECT_EQ(cursor.At(), c.length);
    }
  }
}

TEST(ByteCursorTest, SevenZipNumbers) {
  struct Case {
    Bytes bytes;
    std::uint64_t value;
    std::size_t length;  // 0: the number fails
  };
  // The leading one bits of the first byte count the bytes that follow, lowest first, and its bits
  // below the first zero go on top. 0xE1 is 1110 0001: three bytes follow, giving 0x040302, and
  // the remaining 1 lands at bit 24, for 0x01040302.
  const Case cases[] = {
      {{0x00}, 0, 1},
      {{0x7F}, 0x7F, 1},
      {{0x80, 0x80}, 0x80, 2},
      {{0xBF, 0xFF}, 0x3FFF, 2},
      {{0xC0, 0x00, 0x40}, 0x4000, 3},
      {{0xDF, 0xFF, 0xFF}, 0x1FFFFF, 3},
      {{0xE1, 0x02, 0x03, 0x04}, 0x01040302, 4},
      {{0xFE, 1, 2, 3, 4, 5, 6, 7}, 0x07060504030201, 8},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, UINT64_MAX, 9},
      {{0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, 0x0807060504030201, 9},
      {{0x81}, 0, 0},  // one byte to follow, none there
      {{0xFF, 1, 2, 3, 4, 5, 6, 7}, 0, 0},
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    ByteCursor cursor(c.bytes);
    // For a lone 0x81 the value bit already read from the first byte must be dropped too: the
    // result is zero, not a partial number.
    EXPECT_EQ(cursor.SevenZipNumber(), c.value) << c.bytes.size() << " bytes";
    EXPECT_EQ(cursor.Ok(), c.length != 0) << c.bytes.size() << " bytes";
    if (c.length != 0) {
      EXPECT_EQ(cursor.At(), c.length);
    }
  }
}

}  // namespace
