/*
 * Pins the exact text of an archive listing: the lines of the members, the heading and rule above
 * them, and the property lines that close it. The early tests build entries by hand through Member
 * and compare whole strings and column positions, so that a shift of one column shows. The heading
 * tests tie the titles to those same positions, for standard and wider name columns. The last
 * tests detect real or made archives and check the finished list from ArchiveInfoLines.
 */
#include "archive/archive_lines.h"

#include <algorithm>

#include "archive/archive_routines.h"
#include "archive_test_support.h"

namespace sb {
namespace {

// Packed size, CRC and stamp are the same in each entry, so the expected strings differ just by
// what a test passes or sets. The default method is already padded to its ten columns.
ArchiveEntry Member(std::int32_t origSize, std::string name, std::string method = "DeflateN  ") {
  ArchiveEntry entry;
  entry.Name = name;
  entry.OrigSize = origSize;
  entry.CompSize = 1234;
  entry.Method = method;
  entry.SetCrc16(0x0A3F);
  // High word 0x1D9F is the date: year 14 from 1980, month 12, day 31. Low word 0xBF7D is the
  // time: 23 hours, 59 minutes, 29 steps of two seconds.
  entry.SetDosStamp(0x1D9FBF7D);  // 23:59:58 31 Dec 1994
  return entry;
}

TEST(ListingLineTest, Columns) {
  ArchiveEntry entry = Member(65536, "DIR/SUB/FILE.TXT");
  entry.Security = SecurityMark::Envelope;
  std::string line = ListingLine(entry);
  EXPECT_EQ(line, " 65536 DeflateN     1234 23:59:58 31 Dec 1994 0A3F     FILE.TXT     -SE");
  // Positions count from 0. Sizes are set right in six columns, so 1234 begins at 20 although its
  // field begins at 18.
  EXPECT_EQ(line.find("DeflateN"), 7u);
  EXPECT_EQ(line.find("1234"), 20u);
  EXPECT_EQ(line.find("23:59"), 25u);
  EXPECT_EQ(line.find("31 Dec"), 34u);
  EXPECT_EQ(line.find("0A3F"), 46u);
  EXPECT_EQ(line.find("FILE.TXT"), 55u);
  EXPECT_EQ(line.find("-SE"), 68u);
}

TEST(ListingLineTest, WideValuesShiftTheRest) {
  // Seven digits take seven columns; a long name pushes the mark.
  ArchiveEntry entry = Member(1234567, "A_VERY_LONG_NAME.TEXT");
  entry.Security = SecurityMark::Authenticity;
  std::string line = ListingLine(entry);
  EXPECT_EQ(line.substr(0, 8), "1234567 ");
  // The seventh digit moves the name from 55 to 56; its 21 characters overrun the 12 columns, and
  // one blank still parts it from the mark.
  EXPECT_EQ(line.find("A_VERY_LONG_NAME.TEXT -AV"), 56u);
  // A short method (ZOO's "Stored", LHA's identifiers) is padded to its
  // column, so that the rest stays under the heading; a longer one shifts it.
  EXPECT_EQ(ListingLine(Member(5, "X", "-lh5-")),
            "     5 -lh5-        1234 23:59:58 31 Dec 1994 0A3F     X            ");
  EXPECT_EQ(ListingLine(Member(5, "X", "Stored")), ListingLine(Member(5, "X", "Stored    ")));
  EXPECT_EQ(ListingLine(Member(5, "X", "Compressed!")).find("1234"), 21u);
  // Member does not set OrigSizeUnknown, so -1 is printed as a number and the column is not left
  // blank.
  EXPECT_EQ(ListingLine(Member(-1, "")).substr(0, 6), "    -1");
}

TEST(ListingLineTest, UnpaddedNameIsFollowedByTheMarkAfterOneBlank) {
  ArchiveEntry entry = Member(65536, "DIR/FILE.TXT");
  entry.Security = SecurityMark::Envelope;
  EXPECT_EQ(ListingLine(entry, false),
            " 65536 DeflateN     1234 23:59:58 31 Dec 1994 0A3F     FILE.TXT -SE");
  entry.Security = SecurityMark::None;
  // The blank after the name stays even when no mark follows it.
  EXPECT_EQ(ListingLine(entry, false),
            " 65536 DeflateN     1234 23:59:58 31 Dec 1994 0A3F     FILE.TXT ");
}

TEST(ListingLineTest, NameColumnShowsTheLastComponentOfAtMost79) {
  // The folder goes, then the 125 characters are cut to 79. The expected text borrows its first 65
  // characters from the line itself, so the check is on the name and the mark.
  ArchiveEntry entry = Member(1, "D/" + std::string(125, 'n'));
  entry.Method = std::string(20, 'm');
  entry.Security = SecurityMark::Authenticity;
  // 6+1+20+1+6+1+20+1+8+1 columns before the name, its 79 characters, the mark.
  EXPECT_EQ(ListingLine(entry),
            std::string(ListingLine(entry)).substr(0, 65) + std::string(79, 'n') + " -AV");
}

TEST(NarrowedHeadingTest, TitlesStartAtTheListingColumns) {
  std::string heading = NarrowedHeading(HeaderLineText);
  EXPECT_EQ(heading, "Orig   Methode    Comp   Time     Date        CRC      Name         Sec");
  // These columns count from 1, hence the + 1 on find: Sec at 69 is index 68, where the listing
  // lines have their mark.
  const std::pair<const char*, std::size_t> columns[] = {{"Orig", 1},  {"Methode", 8}, {"Comp", 19},
                                                         {"Time", 26}, {"Date", 35},   {"CRC", 47},
                                                         {"Name", 56}, {"Sec", 69}};
  for (auto [title, column] : columns) EXPECT_EQ(heading.find(title) + 1, column) << title;
  std::string rule = NarrowedHeading(RuleLineText);
  // 55 columns before the name, 12 for it, one blank and 3 for the mark.
  EXPECT_EQ(rule.size(), 71u);
  EXPECT_EQ(rule.substr(55, 12), std::string(12, '\xCD'));
  EXPECT_EQ(rule.substr(67), " \xCD\xCD\xCD");
  EXPECT_EQ(RuleLineText.size(), 75u);  // the reader's own line is not changed
}

// A window grown wider gives the Name column its extra width: names are
// padded to it, the mark and the heading's Sec stay above one another, and
// the columns before it keep their places; NameColumns is the 80 x 25 line.
TEST(NameColumnsTest, AWiderNameColumnMovesOnlySec) {
  ArchiveEntry entry = Member(65536, "DIR/A_LONGER_NAME.TEXT");
  entry.Security = SecurityMark::Envelope;
  std::string line;
  // The line is appended to the string, so it has to be empty here and is cleared before each
  // later call.
  AppendListingLine(line, entry, true, LineText::Cp437, NameColumns);
  EXPECT_EQ(line, ListingLine(entry));
  EXPECT_EQ(HeadingForNames(HeaderLineText, NameColumns), NarrowedHeading(HeaderLineText));
  EXPECT_EQ(HeadingForNames(RuleLineText, NameColumns), NarrowedHeading(RuleLineText));
  // 12 + 255 - 80: the widest that a grid of 255 columns gives.
  for (std::size_t columns : {std::size_t{13}, std::size_t{64}, std::size_t{12 + 255 - 80}}) {
    SCOPED_TRACE(columns);
    line.clear();
    AppendListingLine(line, entry, true, LineText::Cp437, columns);
    const std::string heading = HeadingForNames(HeaderLineText, columns);
    const std::string rule = HeadingForNames(RuleLineText, columns);
    EXPECT_EQ(line.substr(0, 55), ListingLine(entry).substr(0, 55));
    // The name has 18 characters: 13 columns leave no blanks, 64 leave 46 and 187 leave 169.
    const std::size_t blanks = columns > 18 ? columns - 18 : 0;
    EXPECT_EQ(line.substr(55), "A_LONGER_NAME.TEXT" + std::string(blanks, ' ') + " -SE");
    EXPECT_EQ(heading.substr(0, 59), NarrowedHeading(HeaderLineText).substr(0, 59));
    EXPECT_EQ(heading.find("Sec"), 56 + columns);
    // At 13 columns the name overruns, so the mark lands at 56 + 18 = 74 while Sec stays at 69; at
    // 64 both are at 120.
    EXPECT_EQ(line.find("-SE"), 56 + std::max<std::size_t>(columns, 18));
    EXPECT_EQ(rule.substr(55, columns), std::string(columns, '\xCD'));
    EXPECT_EQ(rule.substr(55 + columns), " \xCD\xCD\xCD");
  }
  // Without padding the mark still follows the name after one blank.
  line.clear();
  AppendListingLine(line, entry, false, LineText::Cp437, 64);
  EXPECT_EQ(line, ListingLine(entry, false));
}

class PropertyLinesTest : public sbtest::ReadersTest {};

TEST_F(PropertyLinesTest, FourLinesAndTheExtraLine) {
  ArchiveReader reader;
  reader.LongName = "PK(un)zip 2.0";
  EXPECT_EQ(PropertyLines(reader, {}),
            (std::vector<std::string>{
                " Compressor: PK(un)zip 2.0", " Protected : No protection found",
                " Decompress: Use decompressor", " Structures: File doesn't contain paths"}));
  reader.Secured = reader.SelfExtracting = reader.HasPaths = true;
  reader.HasVolumeLabel = true;
  reader.VolumeLabel = "BACKUP";
  EXPECT_EQ(
      PropertyLines(reader, {}),
      (std::vector<std::string>{" Compressor: PK(un)zip 2.0", " Protected : Has security envelope",
                                " Decompress: File is selfextracting",
                                " Structures: File contains paths", "Vol. Label: BACKUP"}));
}

TEST_F(PropertyLinesTest, ArchiveWithoutMembers) {
  // An ARJ archive of a main header and the end mark.
  std::string arj = "\x60\xEA";
  sbtest::PutU16(arj, 2, 32);
  // 0x1E is 30, the length of the fixed part; the last two zeros are an empty name and an empty
  // comment, which makes 32 bytes.
  std::string basic = std::string(1, '\x1E') + std::string(31, '\0');
  std::string crc;
  sbtest::PutU32(crc, 0, sbtest::Crc32Of(basic));
  arj += basic + crc + std::string(2, '\0');
  // The length is given because a plain literal would end at its first zero byte.
  arj += std::string("\x60\xEA\0\0", 4);
  ArchiveReader* reader = nullptr;
  ASSERT_TRUE(DetectArchive(dir_.Write("E.ARJ", arj), reader));
  std::vector<std::string> lines = ArchiveInfoLines(*reader);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "", NarrowedHeading(HeaderLineText), NarrowedHeading(RuleLineText), "",
                " Compressor: ARJ", " Protected : No protection found",
                " Decompress: Use decompressor", " Structures: File doesn't contain paths"}));
}

TEST_F(PropertyLinesTest, SameHeadingForTwoArchivesOfOneKind) {
  ArchiveReader* reader = nullptr;
  ASSERT_TRUE(DetectArchive(sbtest::ArchiveFixture("stored.zip"), reader));
  std::vector<std::string> first = ArchiveInfoLines(*reader);
  ASSERT_TRUE(DetectArchive(sbtest::ArchiveFixture("dirs.zip"), reader));
  std::vector<std::string> second = ArchiveInfoLines(*reader);
  EXPECT_EQ(first[1], second[1]);
  EXPECT_EQ(first[2], second[2]);
  EXPECT_EQ(ArchiveInfoLines(*reader)[1], NarrowedHeading(HeaderLineText));
  // Three lines down to the rule, five for the members, a blank line and four property lines; the
  // empty ARJ archive above gives the same without the five.
  EXPECT_EQ(second.size(), 3u + 5u + 1u + 4u);
  EXPECT_EQ(second.back(), " Structures: File contains paths");
}

}  // namespace
}  // namespace sb
