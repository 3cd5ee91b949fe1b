#include "common/helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/cp437.h"
#include "common/short_string.h"

namespace sb {
namespace {

TEST(ZeroPadded, PadsWithZerosAndShowsWideValuesWhole) {
  EXPECT_EQ(ZeroPadded(7, 2), "07");
  EXPECT_EQ(ZeroPadded(1995, 2), "1995");
  EXPECT_EQ(ZeroPadded(0, 0), "0");
  EXPECT_EQ(ZeroPadded(65535, 0), "65535");
  // The largest 32-bit unsigned value has exactly ten digits, so the width adds nothing and a
  // signed conversion would show.
  EXPECT_EQ(ZeroPadded(4294967295u, 10), "4294967295");
  EXPECT_EQ(ZeroPadded(5, 10), "0000000005");
}

TEST(RightAligned, RightAlignsWithoutCutting) {
  EXPECT_EQ(RightAligned(7, 6), "     7");
  EXPECT_EQ(RightAligned(65535, 0), "65535");
  EXPECT_EQ(RightAligned(4000000000u, 4), "4000000000");
  EXPECT_EQ(RightAligned(0, 3), "  0");
}

TEST(FindSignature, FindsFirstMatchInsideWindow) {
  std::vector<std::uint8_t> buffer = {'x', 'P', 'K', 3, 4, 'P', 'K', 3, 4};
  auto at = FindSignature(buffer, "PK\x03\x04", 0, buffer.size());
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(*at, 1u);
  // Starting at 2 skips the match at 1 and finds the one at 5; the result counts from the buffer's
  // start, not from the search's start.
  EXPECT_EQ(*FindSignature(buffer, "PK\x03\x04", 2, buffer.size()), 5u);
  EXPECT_FALSE(FindSignature(buffer, "PK\x03\x04", 2, 5).has_value());  // limit excludes 5
}

// The "B" at 1 is followed by two zeros that the buffer does not hold. A lone zero is first found
// at 2, the buffer's size, while "C" cannot match there however large the limit is.
TEST(FindSignature, BytesPastTheEndReadAsZero) {
  std::vector<std::uint8_t> buffer = {'A', 'B'};
  auto at = FindSignature(buffer, std::string_view("B\0\0", 3), 0, 2);
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(*at, 1u);
  // A match may start anywhere below the limit, even past the buffer.
  EXPECT_EQ(*FindSignature(buffer, std::string_view("\0", 1), 0, 10), 2u);
  EXPECT_FALSE(FindSignature(buffer, "C", 0, 100).has_value());
}

// The second argument is the last position examined, not a count: with 3, the bytes at 1, 2 and 3
// are looked at. Zeros are accepted as a tail but not in front of another character, so a, b, 0, c
// fails because of the c at 3. With 0 nothing is examined and the answer is true.
TEST(IsPrintable, PositionZeroIsNeverExamined) {
  const std::uint8_t controlFirst[] = {1, 'a', 'b', 'c'};
  EXPECT_TRUE(IsPrintable(controlFirst, 3));
  const std::uint8_t controlInside[] = {'a', 'b', 7, 'c'};
  EXPECT_FALSE(IsPrintable(controlInside, 3));
  const std::uint8_t trailingZeros[] = {'a', 'b', 'c', 0, 0};
  EXPECT_TRUE(IsPrintable(trailingZeros, 4));
  const std::uint8_t zeroInside[] = {'a', 'b', 0, 'c'};
  EXPECT_FALSE(IsPrintable(zeroInside, 3));
  const std::uint8_t allZero[] = {9, 0, 0, 0};
  EXPECT_TRUE(IsPrintable(allZero, 3));
  EXPECT_TRUE(IsPrintable(controlInside, 0));
}

TEST(DecimalValue, TakesTheWholeTextOrNothing) {
  EXPECT_EQ(DecimalValue<unsigned>("255"), 255u);
  EXPECT_EQ(DecimalValue<unsigned>("007"), 7u);
  EXPECT_EQ(DecimalValue<int>("-12"), -12);
  for (const char* text : {"", " 1", "1 ", "+1", "1x", "0x10", "1.5", "-"})
    EXPECT_FALSE(DecimalValue<int>(text)) << text;
  // No sign for an unsigned type, and nothing that does not fit.
  EXPECT_FALSE(DecimalValue<unsigned>("-1"));
  EXPECT_FALSE(DecimalValue<std::uint8_t>("256"));
  EXPECT_EQ(DecimalValue<std::uint8_t>("255"), std::uint8_t{255});
  EXPECT_FALSE(DecimalValue<std::uint64_t>("18446744073709551616"));
  EXPECT_EQ(DecimalValue<std::uint64_t>("18446744073709551615"), ~std::uint64_t{0});
}

TEST(HostPathParts, DirOfAndNameOfSplitAtTheLastSlash) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  } cases[] = {
      {"/bbs/files/FILE.ZIP", "/bbs/files/", "FILE.ZIP"},
      {"FILE.ZIP", "", "FILE.ZIP"},
      {"/", "/", ""},
      {"dir/", "dir/", ""},
      {"a/b.c/readme", "a/b.c/", "readme"},
      {"C:\\BBS\\FILE.ZIP", "", "C:\\BBS\\FILE.ZIP"},  // DOS separators mean nothing here
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirOf(c.path), c.dir) << c.path;
    EXPECT_EQ(NameOf(c.path), c.name) << c.path;
  }
  std::string longName(300, 'n');
  EXPECT_EQ(NameOf("/x/" + longName), longName);  // host names are never cut
}

TEST(TextHelpers, TrimRightAndBytesText) {
  // Blanks and zeros are removed in any mixture. The explicit length is needed, as the literal
  // alone would end at its first zero.
  EXPECT_EQ(TrimRight(std::string_view("ab \0 \0", 6)), "ab");
  EXPECT_EQ(TrimRight(" a"), " a");
  EXPECT_EQ(TrimRight(""), "");
  const std::uint8_t raw[] = {'a', 0, 'b'};
  EXPECT_EQ(BytesText(raw, 3), std::string("a\0b", 3));
}

TEST(HasExtension, ComparesTheLastExtensionCaseSensitively) {
  EXPECT_TRUE(HasExtension("dir/SONG.MOD", "MOD"));
  EXPECT_FALSE(HasExtension("dir/song.mod", "MOD"));
  EXPECT_FALSE(HasExtension("dir.MOD/song", "MOD"));
  EXPECT_FALSE(HasExtension("SONG.MODX", "MOD"));
  EXPECT_TRUE(HasExtension("a.b.ROL", "ROL"));
  EXPECT_FALSE(HasExtension("MOD", "MOD"));
  EXPECT_TRUE(HasExtension(".MOD", "MOD"));
  EXPECT_TRUE(HasExtension("dir/.MOD", "MOD"));
  EXPECT_FALSE(HasExtension("dir/MOD", "MOD"));
  EXPECT_FALSE(HasExtension("SONG.MOD/", "MOD"));
  EXPECT_FALSE(HasExtension("", "MOD"));
  // No extension: a name that ends in its dot.
  EXPECT_TRUE(HasExtension("dir/SONG.", ""));
  EXPECT_FALSE(HasExtension("dir/SONG", ""));
  EXPECT_FALSE(HasExtension("dir.x/", ""));
  // An extension with a dot in it is the part after the name's last dot.
  EXPECT_FALSE(HasExtension("A.TAR.GZ", "TAR.GZ"));
  EXPECT_TRUE(HasExtension("A.TAR.GZ", "GZ"));
}

TEST(ShortString, StoresValuesCutAtTheMaximum) {
  ShortString<5> s = "abcdefgh";
  EXPECT_EQ(s.str(), "abcde");
  s = "ab";
  // Appending cuts as assignment does: "ab" and "cdefg" make seven characters, of which five stay.
  s += "cdefg";
  EXPECT_EQ(s.str(), "abcde");
  // Zeros count as ordinary characters and do not end the value.
  ShortString<4> zeros(std::string_view("a\0b\0c", 5));
  EXPECT_EQ(zeros.size(), 4u);
  EXPECT_EQ(zeros.str(), std::string("a\0b\0", 4));
}

// A value taken from the string's own characters (a part of a line written
// back over it, a line doubled) stays whole, and a zero byte always follows
// the characters, as it followed a std::string's.
TEST(ShortString, TakesItsOwnCharactersAndEndsInAZero) {
  ShortString<80> line = "JPEG/JFIF file 640x480";
  line = line.view().substr(5);
  EXPECT_EQ(line.view(), "JFIF file 640x480");
  line = line.view().substr(0, 4);
  line += line.view();
  EXPECT_EQ(line.view(), "JFIFJFIF");
  EXPECT_EQ(line.data()[line.size()], '\0');
  ShortString<6> full = "abcdefgh";
  EXPECT_EQ(full.data()[6], '\0');
  full += full.view();  // no room left: nothing is appended
  EXPECT_EQ(full.view(), "abcdef");
  full.Clear();
  EXPECT_TRUE(full.empty());
  EXPECT_EQ(full.data()[0], '\0');
  ShortString<300> wide(std::string(400, 'x'));  // lengths past 255
  EXPECT_EQ(wide.size(), 300u);
}

TEST(ByteReader, ReadsBothByteOrdersAndZerosPastTheEnd) {
  const std::uint8_t raw[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  ByteReader r(raw, sizeof raw);
  EXPECT_EQ(r.U16(0), 0x0201);
  EXPECT_EQ(r.U16BE(0), 0x0102);
  EXPECT_EQ(r.U32(0), 0x04030201u);
  EXPECT_EQ(r.U32BE(1), 0x02030405u);
  // The bytes at 3 and 4 are 04h and 05h; the two missing high bytes read as zero, which gives
  // 00000504h.
  EXPECT_EQ(r.U32(3), 0x00000504u);
  EXPECT_EQ(r.U8(1000000), 0);
  EXPECT_TRUE(r.Has(1, 4));
  EXPECT_FALSE(r.Has(2, 4));
  // Offset and length would wrap around to 1 if they were simply added, and 1 would seem to fit
  // into five bytes.
  EXPECT_FALSE(r.Has(static_cast<std::size_t>(-1), 2));
  EXPECT_EQ(ByteReader(raw, 5).S32(0), 0x04030201);
}

TEST(Cp437, ConvertsGlyphsAndShowsZeroAsBlank) {
  EXPECT_EQ(Cp437ToUtf8("abc"), "abc");
  EXPECT_EQ(Cp437ToUtf8(std::string("a\0b", 3)), "a b");
  EXPECT_EQ(Cp437ToUtf8("\xB3"), "\u2502");
  EXPECT_EQ(Cp437ToUtf8("\xCD"), "\u2550");
  // Bytes in the control range turn into their glyphs and not into control characters.
  EXPECT_EQ(Cp437ToUtf8("\x10\x1E\x1F\x7F"), "\u25BA\u25B2\u25BC\u2302");
  EXPECT_EQ(Cp437ToUtf8("\x82\xE1"), "\u00E9\u00DF");
  EXPECT_EQ(Cp437Glyph(0xFF), U'\u00A0');
}

// For a terminal that shows nothing but ASCII: every byte stands in as a
// printable character, plain ASCII as itself, and each glyph as what comes
// nearest, judged by the Unicode name of the glyph it stands for.
TEST(Cp437, AsciiStandInsComeNearTheGlyph) {
  for (int c = 0; c < 256; ++c) {
    char shown = Cp437AsciiStandIn(static_cast<unsigned char>(c));
    EXPECT_TRUE(shown >= 0x20 && shown < 0x7F) << c;
    if (c >= 0x20 && c < 0x7F) {
      EXPECT_EQ(shown, static_cast<char>(c)) << c;
    }
    char32_t glyph = Cp437Glyph(static_cast<unsigned char>(c));
    if (glyph >= 0x2500 && glyph <= 0x257F) {  // box drawing
      bool horizontal = glyph == 0x2500 || glyph == 0x2550;
      bool vertical = glyph == 0x2502 || glyph == 0x2551;
      EXPECT_EQ(shown, horizontal ? '-' : vertical ? '|' : '+') << c;
    }
    if (glyph >= 0x2580 && glyph <= 0x259F) {  // blocks, shades
      EXPECT_EQ(shown, '#') << c;
    }
  }
  EXPECT_EQ(Cp437AsciiStandIn(0x82), 'e');  // é
  EXPECT_EQ(Cp437AsciiStandIn(0x9A), 'U');  // Ü
  EXPECT_EQ(Cp437AsciiStandIn(0xA5), 'N');  // Ñ
  EXPECT_EQ(Cp437AsciiStandIn(0x00), ' ');
  EXPECT_EQ(Cp437AsciiStandIn(0xFF), ' ');  // the no-break space
}

TEST(Cp437, PlainAsciiLengthStopsAtTheFirstOtherByte) {
  // Every byte value at every place of a line of up to 20 plain bytes, so
  // that each place of an eight-byte step and of the rest is tried.
  for (std::size_t size = 0; size <= 20; ++size) {
    std::string plain(size, 'x');
    EXPECT_EQ(PlainAsciiLength(plain), size);
    for (std::size_t at = 0; at < size; ++at) {
      for (int value = 0; value < 256; ++value) {
        std::string line = plain;
        line[at] = static_cast<char>(value);
        bool isPlain = value >= 0x20 && value < 0x7F;
        EXPECT_EQ(PlainAsciiLength(line), isPlain ? size : at) << size << " " << at << " " << value;
      }
    }
  }
}

// The reverse lookup goes by glyph, not by number: U+2302 is found at 7Fh, while U+007F itself has
// no byte. Callers have to compare with Cp437NoGlyph before they use the result.
TEST(Cp437, FindsTheByteOfAGlyph) {
  EXPECT_EQ(Cp437Byte(U'A'), 'A');
  EXPECT_EQ(Cp437Byte(U' '), ' ');
  EXPECT_EQ(Cp437Byte(U'\u00E9'), '\x82');
  EXPECT_EQ(Cp437Byte(U'\u263A'), '\x01');
  EXPECT_EQ(Cp437Byte(U'\u00A0'), '\xFF');
  EXPECT_EQ(Cp437Byte(U'\u2302'), '\x7F');
  EXPECT_EQ(Cp437Byte(U'\u65E5'), Cp437NoGlyph);
  EXPECT_EQ(Cp437Byte(U'\x07'), Cp437NoGlyph);  // a control character has none
  EXPECT_EQ(Cp437Byte(U'\x7F'), Cp437NoGlyph);
  EXPECT_EQ(Cp437Byte(U'\U0001F600'), Cp437NoGlyph);
}

TEST(Utf8, DecodesValidTextAndRefusesTheRest) {
  struct Case {
    std::string bytes;
    // An empty text decodes to an empty string, which differs from no value, the answer for
    // malformed bytes.
    std::optional<std::u32string> characters;
  };
  const Case cases[] = {
      {"", U""},
      {"abc", U"abc"},
      {"\xC3\xA9", U"\u00E9"},
      {"\xE6\x97\xA5", U"\u65E5"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"\xFF", std::nullopt},              // no lead byte
      {"\x80", std::nullopt},              // a stray continuation byte
      {"\xC3", std::nullopt},              // cut at the end
      {"\xC3(", std::nullopt},             // cut inside
      {"\xC0\xAF", std::nullopt},          // overlong "/"
      {"\xE0\x80\xAF", std::nullopt},      // overlong "/"
      {"\xED\xA0\x80", std::nullopt},      // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt},  // above 10FFFFh
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(DecodeUtf8(c.bytes), c.characters);
  }
  std::string out;
  // The loop over the literal also visits its terminating zero, hence the extra zero behind the 2
  // + 3 + 4 = 9 bytes expected below.
  for (char32_t c : U"\u00E9\u65E5\U0001F600") AppendUtf8(out, c);
  EXPECT_EQ(out, std::string("\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", 9) + '\0');
}

}  // namespace
}  // namespace sb
