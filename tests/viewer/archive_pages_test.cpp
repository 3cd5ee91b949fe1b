// An archive of 10,000 members in the "(Compressed file info)" window: every
// member and the property lines after them are there, and the window holds
// a page of its lines at a time.
#include "tui/archive_pages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_lines.h"
#include "tui/info_windows.h"
#include "tui/key_wait.h"
#include "viewer/viewer_test_support.h"

namespace sbtest {
namespace {

using sb::ArchivePages;
using sb::KeyEscape;
using sb::ScanDown;
using sb::ScanEnd;
using sb::ScanHome;
using sb::ScanPgUp;

constexpr int ArcListLeft = 3, ArcListRight = 75, ArcListTop = 4, ArcListBottom = 19;
constexpr int ArcStatusRow = 21;
constexpr int TenThousand = 10000;
// The empty line and the two heading lines, then the members, then the
// empty line and the four property lines.
constexpr std::uint32_t LinesAround = 3 + 5;

void PutLE(std::string& bytes, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string MemberName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "F%05d.TXT", number);
  return name;
}

// A ZIP of empty stored members F00001.TXT on, as a streaming writer lays it
// out: the local headers, the central directory, the end record.
std::string ZipOfEmptyMembers(int members) {
  constexpr std::uint32_t DosStamp = (14u << 25) | (6u << 21) | (1u << 16) | (12u << 11);
  std::string local;
  std::string central;
  for (int i = 1; i <= members; ++i) {
    std::string name = MemberName(i);
    auto offset = static_cast<std::uint32_t>(local.size());
    std::string fields;
    PutLE(fields, 10, 2);        // version needed
    PutLE(fields, 0, 2);         // flags
    PutLE(fields, 0, 2);         // stored
    PutLE(fields, DosStamp, 4);  // time and date
    PutLE(fields, 0, 4);         // CRC
    PutLE(fields, 0, 4);         // compressed size
    PutLE(fields, 0, 4);         // uncompressed size
    PutLE(fields, static_cast<std::uint32_t>(name.size()), 2);
    PutLE(fields, 0, 2);  // extra field
    local += "PK\x03\x04" + fields + name;
    central += "PK\x01\x02";
    PutLE(central, 20, 2);  // made by
    central += fields;
    PutLE(central, 0, 2);  // comment
    PutLE(central, 0, 2);  // disk
    PutLE(central, 0, 2);  // internal attributes
    PutLE(central, 0, 4);  // external attributes
    PutLE(central, offset, 4);
    central += name;
  }
  std::string end = "PK\x05\x06";
  PutLE(end, 0, 4);
  PutLE(end, static_cast<std::uint32_t>(members), 2);
  PutLE(end, static_cast<std::uint32_t>(members), 2);
  PutLE(end, static_cast<std::uint32_t>(central.size()), 4);
  PutLE(end, static_cast<std::uint32_t>(local.size()), 4);
  PutLE(end, 0, 2);
  return local + central + end;
}

class ArchivePagesTest : public ViewerScreenTest {
 protected:
  void SetUp() override {
    ViewerScreenTest::SetUp();
    path_ = dir_.Write("MANY.ZIP", ZipOfEmptyMembers(TenThousand));
  }
  std::string ArcRow(const SeenScreen& seen, int y) const {
    return seen.Text(y, ArcListLeft, ArcListRight);
  }
  static std::string Row(const std::string& text) {
    return Padded(text, ArcListRight - ArcListLeft + 1);
  }
  // What the printed listing has for the archive, line by line.
  std::vector<std::string> PrintedLines() {
    sb::ArchiveReader* reader = nullptr;
    EXPECT_TRUE(sb::DetectArchive(path_, reader));
    return reader ? sb::ArchiveInfoLines(*reader) : std::vector<std::string>{};
  }
  std::string path_;
};

TEST_F(ArchivePagesTest, EveryLineAsTheListingHasItAPageAtATime) {
  // Some pages' worth of members is enough to cross many page ends.
  constexpr int Members = 4000;
  path_ = dir_.Write("SOME.ZIP", ZipOfEmptyMembers(Members));
  std::vector<std::string> printed = PrintedLines();
  ASSERT_EQ(printed.size(), Members + LinesAround);

  sb::ArchiveReader* reader = nullptr;
  ASSERT_TRUE(sb::DetectArchive(path_, reader));
  ArchivePages pages(path_, true, *reader);
  ASSERT_EQ(pages.Count(), printed.size());
  EXPECT_EQ(pages.Walks(), 1u);
  EXPECT_EQ(pages.HeldLines(), ArchivePages::PageLines);

  // Forward through every line, then back over a stretch: each line is the
  // listing's, a page of them is held at most, and a walk serves half a page
  // or more.
  for (std::uint32_t i = 0; i < pages.Count(); ++i) {
    ASSERT_EQ(pages.Line(i), printed[i]) << i;
    ASSERT_LE(pages.HeldLines(), ArchivePages::PageLines);
  }
  unsigned forward = pages.Walks();
  EXPECT_LE(forward, 2 * pages.Count() / ArchivePages::PageLines + 2);
  for (std::uint32_t i = 3500; i-- > 500;) ASSERT_EQ(pages.Line(i), printed[i]) << i;
  EXPECT_LE(pages.Walks(), forward + 2 * 3000 / ArchivePages::PageLines + 2);

  // Lines inside the page held cost no walk.
  unsigned walks = pages.Walks();
  EXPECT_EQ(pages.Line(2002).substr(55, 10), MemberName(2000));
  EXPECT_EQ(pages.Line(2003).substr(55, 10), MemberName(2001));
  EXPECT_EQ(pages.Line(1990).substr(55, 10), MemberName(1988));
  EXPECT_EQ(pages.Walks(), walks + 1);
  // Past the end there is nothing, and nothing is walked for it.
  EXPECT_EQ(pages.Line(pages.Count()), "");
  EXPECT_EQ(pages.Line(0xFFFFFFFFu), "");
  EXPECT_EQ(pages.Walks(), walks + 1);
}

// A window that grows gives the Name column more width: the lines are
// composed for it from the first walk on, and a new width (a resize) walks
// again for the lines in view, with the same count of lines.
TEST_F(ArchivePagesTest, TheNameColumnsWidthComesInEveryLine) {
  constexpr int Members = 3000;
  path_ = dir_.Write("SOME.ZIP", ZipOfEmptyMembers(Members));
  std::vector<std::string> printed = PrintedLines();
  sb::ArchiveReader* reader = nullptr;
  ASSERT_TRUE(sb::DetectArchive(path_, reader));
  ArchivePages pages(path_, true, *reader, nullptr, sb::NameColumns + 30);
  ASSERT_EQ(pages.Count(), printed.size());
  auto widened = [](const std::string& line, std::size_t extra) {
    std::string wide = line;
    if (wide.size() > 55 + sb::NameColumns) wide.insert(55 + sb::NameColumns, extra, wide[66]);
    return wide;
  };
  EXPECT_EQ(pages.Line(1), widened(printed[1], 30));
  EXPECT_EQ(pages.Line(2), widened(printed[2], 30));
  EXPECT_EQ(pages.Line(3), printed[3] + std::string(30, ' '));
  const unsigned walks = pages.Walks();
  pages.SetNameColumns(sb::NameColumns + 30);
  EXPECT_EQ(pages.Line(2500), printed[2500] + std::string(30, ' '));
  EXPECT_EQ(pages.Walks(), walks + 1);
  pages.SetNameColumns(sb::NameColumns);
  EXPECT_EQ(pages.Line(2500), printed[2500]);
  EXPECT_EQ(pages.Walks(), walks + 2);
  for (std::uint32_t i = 2000; i < pages.Count(); ++i) ASSERT_EQ(pages.Line(i), printed[i]) << i;
  EXPECT_EQ(pages.Count(), printed.size());
}

TEST_F(ArchivePagesTest, AFileThatChangedSinceTheFirstWalkGivesEmptyLines) {
  sb::ArchiveReader* reader = nullptr;
  ASSERT_TRUE(sb::DetectArchive(path_, reader));
  ArchivePages pages(path_, true, *reader);
  ASSERT_EQ(pages.Count(), TenThousand + LinesAround);
  EXPECT_EQ(pages.HeldLines(), ArchivePages::PageLines);  // of 10008 lines
  // Now an archive of three members.
  dir_.Write("MANY.ZIP", ZipOfEmptyMembers(3));
  EXPECT_EQ(pages.Line(pages.Count() - 1), "");
  EXPECT_EQ(pages.Line(1).substr(0, 4), "Orig");
  EXPECT_EQ(pages.Line(5).substr(55, 10), MemberName(3));
  EXPECT_EQ(pages.Line(7), " Compressor: PK(un)zip 1.0");
  // Now no archive at all.
  dir_.Write("MANY.ZIP", NoKindBytes);
  EXPECT_EQ(pages.Line(9000), "");
  EXPECT_EQ(pages.Line(9001), "");
  EXPECT_LE(pages.HeldLines(), ArchivePages::PageLines);
}

// The window of the viewer: End shows the last members and the property
// lines, Home the first members again, and the counter counts them all.
TEST_F(ArchivePagesTest, TheWindowShowsEveryMemberAndThePropertiesAfterThem) {
  screen_.keys.PressExtended(ScanEnd)
      .PressExtended(ScanPgUp)
      .PressExtended(ScanHome)
      .PressExtended(ScanDown)
      .Press(KeyEscape);
  sb::ShowArchiveInfo(dir_.path() + "/", "MANY.ZIP");
  ASSERT_EQ(seen_.size(), 5u);

  const SeenScreen& end = seen_[1];
  SCOPED_TRACE(Dump(end));
  const std::string bar = "\xB3";
  EXPECT_EQ(end.Text(ArcStatusRow, 2, 76),
            Padded(" \x1E " + bar + "   " + bar + " 10008/10008 " + bar +
                       " MANY.ZIP     \xB3 [F1] = help, [ESC] = exit.",
                   75));
  const std::vector<std::string> tail = {
      "",
      " Compressor: PK(un)zip 1.0",
      " Protected : No protection found",
      " Decompress: Use decompressor",
      " Structures: File doesn't contain paths",
  };
  for (std::size_t i = 0; i < tail.size(); ++i) {
    EXPECT_EQ(ArcRow(end, ArcListBottom - 4 + static_cast<int>(i)), Row(tail[i])) << i;
  }
  for (int member = TenThousand; member > TenThousand - 11; --member) {
    std::string row = ArcRow(end, ArcListBottom - 5 - (TenThousand - member));
    EXPECT_EQ(row.substr(0, 54), "     0 Stored          0 12:00:00 01 Jun 1994 00000000");
    EXPECT_EQ(row.substr(55, 13), MemberName(member) + "   ") << member;
  }
  // The last line is highlighted.
  EXPECT_TRUE(end.AllAttr(ArcListBottom, ArcListLeft, ArcListRight, 0x70));

  // PgUp: seven lines up, inside the rows shown.
  const SeenScreen& up = seen_[2];
  EXPECT_EQ(ArcRow(up, ArcListTop).substr(55, 10), MemberName(TenThousand - 10));
  EXPECT_EQ(ArcRow(up, ArcListTop + 8).substr(55, 10), MemberName(TenThousand - 2));
  EXPECT_TRUE(up.AllAttr(ArcListTop + 8, ArcListLeft, ArcListRight, 0x70));
  EXPECT_TRUE(up.AllAttr(ArcListBottom, ArcListLeft, ArcListRight, 0x1F));

  // Home and Down: the first members, the second member line highlighted.
  const SeenScreen& home = seen_[4];
  SCOPED_TRACE(Dump(home));
  EXPECT_EQ(ArcRow(home, ArcListTop), Row(""));
  EXPECT_EQ(ArcRow(home, ArcListTop + 1).substr(0, 4), "Orig");
  EXPECT_EQ(ArcRow(home, ArcListTop + 3).substr(55, 10), MemberName(1));
  EXPECT_EQ(ArcRow(home, ArcListBottom).substr(55, 10), MemberName(13));
  EXPECT_TRUE(home.AllAttr(ArcListTop + 1, ArcListLeft, ArcListRight, 0x70));
  const std::string counter = "   " + bar + " \x1F " + bar + "    2/10008 " + bar;
  EXPECT_EQ(home.Text(ArcStatusRow, 2, 1 + static_cast<int>(counter.size())), counter);
}

}  // namespace
}  // namespace sbtest
