// nc_sb -t FILE: the "(Compressed file info)" window keeps its listing and
// property lines and ends in the test's lines, also past the pages that a
// long listing walks again for (which do not test again).
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_routines.h"
#include "tui/archive_pages.h"
#include "tui/info_windows.h"
#include "tui/key_wait.h"
#include "viewer/viewer_test_support.h"

namespace sbtest {
namespace {

using sb::KeyEscape;
using sb::ScanEnd;

constexpr int ArcListLeft = 3, ArcListRight = 75, ArcListTop = 4, ArcListBottom = 19;

void PutLE(std::string& bytes, std::uint64_t value, int width) {
  // Bytes past the value's own eight are zero, as a wider field's high part.
  for (int i = 0; i < width; ++i) bytes += static_cast<char>(i < 8 ? (value >> (8 * i)) & 0xFF : 0);
}

// A ZIP of stored members D0001.TXT on, each holding its own name; the
// members in wrong keep a CRC one off from their data's.
std::string ZipOfStoredMembers(int members, const std::set<int>& wrong) {
  constexpr std::uint32_t DosStamp = (14u << 25) | (6u << 21) | (1u << 16) | (12u << 11);
  std::string local;
  std::string central;
  for (int i = 1; i <= members; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "D%04d.TXT", i);
    std::string data = name;
    std::uint32_t crc = sb::Crc32(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    if (wrong.contains(i)) crc ^= 1;
    auto offset = static_cast<std::uint32_t>(local.size());
    std::string fields;
    PutLE(fields, 10, 2);
    PutLE(fields, 0, 2);
    PutLE(fields, 0, 2);  // stored
    PutLE(fields, DosStamp, 4);
    PutLE(fields, crc, 4);
    PutLE(fields, static_cast<std::uint32_t>(data.size()), 4);
    PutLE(fields, static_cast<std::uint32_t>(data.size()), 4);
    PutLE(fields, static_cast<std::uint32_t>(data.size()), 2);
    PutLE(fields, 0, 2);
    local += "PK\x03\x04" + fields + name + data;
    central += "PK\x01\x02";
    PutLE(central, 20, 2);
    central += fields;
    PutLE(central, 0, 2 + 2 + 2 + 4);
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

std::string CrcOf(const std::string& text, bool wrong) {
  std::uint32_t crc = sb::Crc32(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", wrong ? crc ^ 1 : crc);
  return hex;
}

class TestWindowTest : public ViewerScreenTest {
 protected:
  static std::string Row(const std::string& text) {
    return Padded(text, ArcListRight - ArcListLeft + 1);
  }
};

TEST_F(TestWindowTest, TheWindowEndsInTheTestsLines) {
  dir_.Write("WRONG.ZIP", ZipOfStoredMembers(3, {2}));
  sb::InfoTest test;
  screen_.keys.PressExtended(ScanEnd).Press(KeyEscape);
  sb::ShowArchiveInfo(dir_.path() + "/", "WRONG.ZIP", sb::ViewerInfoStyle, &test);
  ASSERT_EQ(seen_.size(), 2u);
  const SeenScreen& end = seen_[1];
  SCOPED_TRACE(Dump(end));
  const std::vector<std::string> expected = {
      " Compressor: PK(un)zip 1.0",
      " Protected : No protection found",
      " Decompress: Use decompressor",
      " Structures: File doesn't contain paths",
      " Tested    : 2 OK, 1 bad CRC",
      "  D0002.TXT: bad CRC (stored " + CrcOf("D0002.TXT", true) + ", got " +
          CrcOf("D0002.TXT", false) + ")",
  };
  // The empty line, two heading lines, three members and an empty line
  // come first: the whole list fits the window.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    int y = ArcListTop + 7 + static_cast<int>(i);
    EXPECT_EQ(end.Text(y, ArcListLeft, ArcListRight), Row(expected[i])) << "row " << y;
  }
  ASSERT_TRUE(test.Verdict.has_value());
  EXPECT_EQ(*test.Verdict, sb::TestVerdict::Damaged);
}

TEST_F(TestWindowTest, WithoutTheTestTheWindowIsAsEver) {
  dir_.Write("WRONG.ZIP", ZipOfStoredMembers(3, {2}));
  screen_.keys.PressExtended(ScanEnd).Press(KeyEscape);
  sb::ShowArchiveInfo(dir_.path() + "/", "WRONG.ZIP");
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[1].Text(ArcListTop + 10, ArcListLeft, ArcListRight),
            Row(" Structures: File doesn't contain paths"));
  EXPECT_EQ(seen_[1].Text(ArcListTop + 11, ArcListLeft, ArcListRight), Row(""));
  EXPECT_EQ(seen_[1].Text(ArcListBottom, ArcListLeft, ArcListRight), Row(""));
}

TEST_F(TestWindowTest, ALongListingTestsOnceAndKeepsTheTestsLinesPastItsPages) {
  constexpr int Members = 3000;
  const std::set<int> wrong = {7, 1500, 2999};
  std::string path = dir_.Write("LONG.ZIP", ZipOfStoredMembers(Members, wrong));
  sb::ArchiveReader* reader = nullptr;
  ASSERT_TRUE(sb::DetectArchive(path, reader));
  sb::InfoTest test;
  sb::ArchivePages pages(path, true, *reader, &test);
  // The empty line, two heading lines, the members, the empty line, four
  // property lines, the Tested line and one line per wrong member.
  ASSERT_EQ(pages.Count(), 3 + Members + 5 + 1 + wrong.size());
  EXPECT_EQ(*test.Verdict, sb::TestVerdict::Damaged);
  std::uint32_t tested = 3 + Members + 5;
  EXPECT_EQ(pages.Line(tested), " Tested    : 2997 OK, 3 bad CRC");
  EXPECT_EQ(pages.Line(tested + 1).substr(0, 22), "  D0007.TXT: bad CRC (");
  EXPECT_EQ(pages.Line(tested + 3).substr(0, 22), "  D2999.TXT: bad CRC (");
  // Back at the start and on to the end again: the pages walk the listing,
  // and the test's lines stay.
  unsigned walks = pages.Walks();
  EXPECT_EQ(pages.Line(3).substr(55, 9), "D0001.TXT");
  EXPECT_EQ(pages.Line(3 + Members - 1).substr(55, 9), "D3000.TXT");
  EXPECT_GT(pages.Walks(), walks);
  EXPECT_EQ(pages.Line(tested), " Tested    : 2997 OK, 3 bad CRC");
  EXPECT_EQ(pages.Line(tested - 1), " Structures: File doesn't contain paths");
  EXPECT_EQ(pages.Line(pages.Count()), "");
}

}  // namespace
}  // namespace sbtest
