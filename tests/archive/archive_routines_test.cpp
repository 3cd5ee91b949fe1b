/*
 * Tests the small text and byte helpers that listings and readers build on: stamps, CRC texts,
 * names, signatures, checksums and method tables. The cases lean on limits and on values outside a
 * field's normal range, since these come straight from archive headers. Several check exact
 * widths, because the listing puts these texts side by side and a wrong width shifts what follows.
 */
#include "archive/archive_routines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace sb {
namespace {

// Puts the fields into one 32-bit stamp without checking them, so tests can build impossible
// dates; month 13 still fits its four bits. The last field counts two-second steps, so 29 means 58
// seconds.
std::uint32_t Packed(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                     unsigned secondsField) {
  return ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5) |
         secondsField;
}

TEST(FormatStampTest, TimeThenDayMonthYear) {
  EXPECT_EQ(FormatStamp(Packed(1994, 12, 31, 23, 59, 29)), "23:59:58 31 Dec 1994");
  EXPECT_EQ(FormatStamp(0), "00:00:00 00 ??? 1980");
  EXPECT_EQ(FormatStamp(Packed(2001, 13, 5, 7, 8, 1)), "07:08:02 05 ??? 2001");
  EXPECT_EQ(FormatStamp(Packed(1980, 1, 1, 0, 0, 0)).size(), 20u);
}

TEST(FormatStampTest, FieldsAreNotTestedForRange) {
  // Hour 31, minute 63 and seconds field 31 are shown as they stand.
  EXPECT_EQ(FormatStamp(Packed(2107, 15, 31, 31, 63, 31)), "31:63:62 31 ??? 2107");
}

TEST(HexWordTest, FourUpperCaseDigits) {
  EXPECT_EQ(HexWord(0x0A3F), "0A3F");
  EXPECT_EQ(HexWord(0), "0000");
  EXPECT_EQ(HexWord(0xFFFF), "FFFF");
  // Padded to eight characters, so that a 16-bit CRC fills the same column as a 32-bit one.
  EXPECT_EQ(CrcText16(0x00FF), "00FF    ");
  EXPECT_EQ(CrcText32(0xDEADBEEF), "DEADBEEF");
  EXPECT_EQ(CrcText32(0x0000ABCD), "0000ABCD");
}

TEST(EntryFileNameTest, LastComponent) {
  // A colon and both slashes separate components, but a separator at the very end doesn't: A/B/
  // gives B/ and not an empty name.
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"DIR/SUB/FILE.TXT", "FILE.TXT"}, {"C:FILE", "FILE"}, {"A/B/", "B/"}, {"", ""},   {"X", "X"},
      {"DIR\\NAME.EXT", "NAME.EXT"},    {"/", "/"},         {"A/", "A/"},   {"/A", "A"}};
  for (const Case& c : cases) EXPECT_EQ(EntryFileName(c.name), c.expected) << c.name;
  EXPECT_EQ(EntryFileName("D/" + std::string(100, 'n')).size(), 79u);
}

TEST(ListingNameTest, ShortenedNamesPaddedTo15) {
  EXPECT_EQ(ListingName("SRC/VERYLONGNAME.PAS"), "...\\VERYLONG.PAS");
  EXPECT_EQ(ListingName("X.C"), "    X.C        ");
  EXPECT_EQ(ListingName("A:B\\C.TEXT"), "...\\C.TEX      ");
  EXPECT_EQ(ListingName("NOEXTENSIONS"), "    NOEXTENS   ");
  EXPECT_EQ(ListingName(""), std::string(15, ' '));
}

TEST(ZeroTerminatedTextTest, StopsAtZeroOrAfter254) {
  std::vector<std::uint8_t> bytes = {'A', 'B', 0, 'C'};
  EXPECT_EQ(ZeroTerminatedText(bytes), "AB");
  std::vector<std::uint8_t> full(255, 'x');
  // With no zero byte the text still ends, at 254 of the 255 bytes.
  EXPECT_EQ(ZeroTerminatedText(full), std::string(254, 'x'));
  EXPECT_EQ(ZeroTerminatedText({}), "");
}

TEST(HasPathSeparatorTest, EitherSlash) {
  EXPECT_TRUE(HasPathSeparator("DIR\\FILE.TXT"));
  EXPECT_TRUE(HasPathSeparator("dir/file.txt"));
  EXPECT_TRUE(HasPathSeparator("DIR\\"));
  EXPECT_FALSE(HasPathSeparator("FILE.TXT"));
  EXPECT_FALSE(HasPathSeparator(""));
}

TEST(StartsWithMZTest, FirstTwoBytes) {
  std::vector<std::uint8_t> mz = {'M', 'Z', 0};
  std::vector<std::uint8_t> zm = {'Z', 'M'};
  std::vector<std::uint8_t> m = {'M'};
  EXPECT_TRUE(StartsWithMZ(mz));
  EXPECT_FALSE(StartsWithMZ(zm));
  // A single byte must be refused without looking at a second one.
  EXPECT_FALSE(StartsWithMZ(m));
}

TEST(Crc32Test, TheCheckValuesOfZipAndArj) {
  // The check value of the reflected EDB88320h CRC, and gzip's CRC of "a".
  std::string digits = "123456789";
  std::vector<std::uint8_t> bytes(digits.begin(), digits.end());
  EXPECT_EQ(Crc32(bytes), 0xCBF43926u);
  EXPECT_EQ(Crc32(std::vector<std::uint8_t>{'a'}), 0xE8B7BE43u);
  EXPECT_EQ(Crc32({}), 0u);
}

TEST(MethodTablesTest, EntriesAndCodesOutside) {
  EXPECT_EQ(MethodText(ZipMethods, 8), "DeflateN  ");
  EXPECT_EQ(MethodText(ZipMethods, 0), "Stored    ");
  EXPECT_EQ(MethodText(ArcMethods, 1), "Stored    ");
  EXPECT_EQ(MethodText(ArcMethods, 9), "Squased   ");
  EXPECT_EQ(MethodText(ArcMethods, 11), "Distill   ");
  EXPECT_EQ(MethodText(ArcMethods, 12), "Unknown   ");
  EXPECT_EQ(MethodText(ArcMethods, 0), "Unknown   ");
  EXPECT_EQ(MethodText(DwcMethods, 1), "Meth. 1   ");
  // Codes run from 1 to 3 in this table, and Find gives an empty result on either side, where
  // MethodText falls back to Unknown.
  EXPECT_FALSE(DwcMethods.Find(0));
  EXPECT_FALSE(DwcMethods.Find(4));
  EXPECT_EQ(MethodText(ZooMethods, 0), "Stored");
  EXPECT_EQ(MethodText(ZooMethods, 1), "LZW-compr.");
  EXPECT_EQ(MethodText(MdcdMethods, 1), "LZW13     ");
  EXPECT_EQ(MethodText(SqzMethods, 4), "Meth. 4   ");
  EXPECT_EQ(MethodText(ArjMethods, 4), "ARJ 4     ");
  // Every entry but ZOO's "Stored" fills ten columns.
  for (const MethodTable* table :
       {&MdcdMethods, &DwcMethods, &ArcMethods, &SqzMethods, &ArjMethods, &ZipMethods}) {
    // ListingLine adds no padding to the method, so an entry of another width would move the
    // columns after it.
    for (std::string_view entry : table->Entries) EXPECT_EQ(entry.size(), 10u) << entry;
  }
}

TEST(ListingHeadingTest, RunsLieUnderTheirColumns) {
  EXPECT_EQ(HeaderLineText.size(), 75u);
  ASSERT_EQ(RuleLineText.size(), 75u);
  // Each title starts where its run starts.
  const std::pair<const char*, std::size_t> columns[] = {{"Orig", 0},  {"Methode", 7}, {"Comp", 18},
                                                         {"Time", 25}, {"Date", 34},   {"CRC", 46},
                                                         {"Name", 55}, {"Sec", 72}};
  for (auto [title, start] : columns) {
    EXPECT_EQ(HeaderLineText.find(title), start) << title;
    EXPECT_EQ(RuleLineText[start], '\xCD') << title;
    // Orig starts at 0, where start - 1 would wrap to a huge unsigned index.
    if (start > 0) {
      EXPECT_EQ(RuleLineText[start - 1], ' ') << title;
    }
  }
  // Eight runs have seven blanks between them, and 75 - 7 = 68.
  EXPECT_EQ(std::count(RuleLineText.begin(), RuleLineText.end(), '\xCD'), 68);
}

// Entry 0 is a placeholder, so a stamp's month from 1 to 12 can be used as the index without
// subtracting 1.
TEST(MonthNamesTest, ThirteenEntries) {
  EXPECT_EQ(MonthNames[0], "???");
  EXPECT_EQ(MonthNames[1], "Jan");
  EXPECT_EQ(MonthNames[12], "Dec");
}

}  // namespace
}  // namespace sb
