// The key I on a member of the archive listing: what the member is, in a
// window over the listing, examined from its bytes in memory as the file
// on disk with those bytes would be; again inside an archive that is a
// member, down to the depth limit, and Escape back one window at a time.
#include "tui/member_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/byte_source.h"
#include "tui/archive_pages.h"
#include "tui/info_lines.h"
#include "tui/info_windows.h"
#include "tui/key_wait.h"
#include "tui/member_view.h"
#include "viewer/stored_zip.h"
#include "viewer/viewer_test_support.h"

namespace sbtest {
namespace {

using sb::KeyEnter;
using sb::KeyEscape;
using sb::ScanDown;
using sb::ScanEnd;

// The listing's window: line i of its list on row 4 + i, columns 3 to 75,
// its status line on row 21. The "(File info)" window: line i on row
// 10 + i, columns 5 to 73, its status line on row 20.
constexpr int ListingTop = 4, ListingLeft = 3, ListingRight = 75, ListingStatusRow = 21;
constexpr int InfoTop = 10, InfoLeft = 5, InfoRight = 73, InfoStatusRow = 20;
constexpr int ListingWidth = ListingRight - ListingLeft + 1;
constexpr int InfoWidth = InfoRight - InfoLeft + 1;

const std::string Bar = "\xB3";

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<std::string> InfoLinesOf(const std::string& directory, const std::string& name) {
  std::vector<std::string> lines;
  sb::ForEachInfoLine(directory, name,
                      [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

class MemberInfoTest : public ViewerScreenTest {
 protected:
  void SetUp() override {
    ViewerScreenTest::SetUp();
    std::filesystem::copy_file(FixturePath("viewer/GAME.ZIP"), dir_ / "GAME.ZIP");
  }
  void Press(const std::vector<sb::Key>& keys) {
    for (const sb::Key& key : keys) {
      if (key.extended) {
        screen_.keys.PressExtended(key.code);
      } else {
        screen_.keys.Press(key.code);
      }
    }
  }
  static std::string ListingRow(const SeenScreen& seen, int line) {
    return seen.Text(ListingTop + line, ListingLeft, ListingRight);
  }
  static std::string InfoRow(const SeenScreen& seen, int line) {
    return seen.Text(InfoTop + line, InfoLeft, InfoRight);
  }
  static bool IsListing(const SeenScreen& seen) {
    return seen.Text(2, 1, 25) == "\xC9\xCD(Compressed file info)\xCD";
  }
  static bool IsInfo(const SeenScreen& seen) {
    return seen.Text(8, 3, 16) == "\xC9\xCD(File info)\xCD";
  }
};

const sb::Key Down{ScanDown, true};
const sb::Key Escape{KeyEscape, false};
const sb::Key Enter{KeyEnter, false};
const sb::Key KeyI{'I', false};
const sb::Key Keyi{'i', false};

// GAME.ZIP holds SETUP.ARJ, which holds SOUND.LZH, which holds MUSIC.MOD:
// the key three times shows the MOD's lines three archives deep, each
// window as the file on disk shows, and Escape three times goes back to
// the listing of GAME.ZIP with SETUP.ARJ still highlighted.
TEST_F(MemberInfoTest, TheKeyGoesDownThreeArchivesAndEscapeComesBackTheSameWay) {
  SB_NEED_PROGRAM("unzip");
  // SETUP.ARJ as unzip unpacks it, and the MOD that SOUND.LZH was made
  // from, each shown as a file on disk.
  ASSERT_EQ(
      std::system(("unzip -p " + dir_ / "GAME.ZIP" + " SETUP.ARJ > " + dir_ / "SETUP.ARJ").c_str()),
      0);
  std::filesystem::copy_file(FixturePath("ident/song.MOD"), dir_ / "MUSIC.MOD");
  const std::vector<std::string> arjLines = InfoLinesOf(dir_.path() + "/", "SETUP.ARJ");
  const std::vector<std::string> modLines =
      sb::IdentifyAndComposeFileInfo(dir_.path() + "/", "MUSIC.MOD");
  ASSERT_GT(arjLines.size(), 8u);
  ASSERT_EQ(modLines.size(), 3u);

  // Down to SETUP.ARJ (line 4), I; down to SOUND.LZH (line 3), i; down to
  // MUSIC.MOD (line 3), I; Escape three times and once more to close.
  Press(
      {Down, Down, Down, KeyI, Down, Down, Keyi, Down, Down, KeyI, Escape, Escape, Escape, Escape});
  sb::ShowArchiveInfo(dir_.path() + "/", "GAME.ZIP");
  ASSERT_EQ(seen_.size(), 14u);
  EXPECT_EQ(screen_.keys.PendingKeys(), 0u);

  const SeenScreen& outer = seen_[3];
  EXPECT_TRUE(outer.AllAttr(ListingTop + 4, ListingLeft, ListingRight, 0x70));
  EXPECT_EQ(ListingRow(outer, 4).substr(55, 12), "SETUP.ARJ   ");

  const SeenScreen& arj = seen_[4];
  SCOPED_TRACE(Dump(arj));
  ASSERT_TRUE(IsListing(arj));
  EXPECT_EQ(ListingRow(arj, 0), Padded(" GAME.ZIP//SETUP.ARJ", ListingWidth));
  for (std::size_t i = 1; i < 16 && i < arjLines.size(); ++i)
    EXPECT_EQ(ListingRow(arj, static_cast<int>(i)), Padded(arjLines[i], ListingWidth)) << i;
  EXPECT_NE(arj.Text(ListingStatusRow, 2, 76).find(" SETUP.ARJ    " + Bar + " [F1] = help"),
            std::string::npos);
  // The highlight starts on the heading, as in the outer listing.
  EXPECT_TRUE(arj.AllAttr(ListingTop + 1, ListingLeft, ListingRight, 0x70));

  const SeenScreen& lha = seen_[7];
  ASSERT_TRUE(IsListing(lha));
  EXPECT_EQ(ListingRow(lha, 0), Padded(" GAME.ZIP//SETUP.ARJ//SOUND.LZH", ListingWidth));
  EXPECT_EQ(ListingRow(lha, 3).substr(0, 16), "  2140 -lh5-    ");
  EXPECT_EQ(ListingRow(lha, 3).substr(55, 12), "MUSIC.MOD   ");

  const SeenScreen& mod = seen_[10];
  SCOPED_TRACE(Dump(mod));
  ASSERT_TRUE(IsInfo(mod));
  EXPECT_EQ(InfoRow(mod, 0), Padded(" GAME.ZIP//SETUP.ARJ//SOUND.LZH//MUSIC.MOD", InfoWidth));
  EXPECT_EQ(InfoRow(mod, 1), Padded(modLines[1], InfoWidth));
  EXPECT_EQ(InfoRow(mod, 2), Padded(modLines[2], InfoWidth));
  EXPECT_EQ(modLines[2], "    MOD music file title: Tiny test tune");
  EXPECT_NE(mod.Text(InfoStatusRow, 4, 74).find(" MUSIC.MOD " + Bar + " [F1] = help"),
            std::string::npos);

  // Each Escape gives back the window below as it was.
  EXPECT_EQ(seen_[11].cells, seen_[9].cells);
  EXPECT_EQ(seen_[12].cells, seen_[6].cells);
  EXPECT_EQ(seen_[13].cells, outer.cells);
}

// What the key shows of members that cannot be examined: one line that
// says why, as Enter's view says it, under the line naming the member.
TEST_F(MemberInfoTest, AMemberThatCannotBeDecodedSaysWhy) {
  dir_.Write("TEST.ZIP", StoredZip({
                             {"LICENSE", "Secret terms\r\n", true},
                             // Method 17 was given out for IBM's TERSE.
                             {"TERSE.TXT", "text", false, false, 17},
                             {"DOCS/", ""},
                             {std::string(80, 'N') + ".TXT", "x", true},
                         }));
  // A way too long for the row keeps its end, a reason its start.
  const std::string longName = std::string(80, 'N') + ".TXT";
  const std::string longWay = " ..." + ("TEST.ZIP//" + longName).substr(94 - 65);
  struct Case {
    std::string file;
    int line;  // of the member in the listing
    std::string path, reason;
  } cases[] = {
      {"GAME.ZIP", 5, " GAME.ZIP//SECRET.TXT", " SECRET.TXT: encrypted, not shown"},
      {"TEST.ZIP", 3, " TEST.ZIP//LICENSE", " LICENSE: encrypted, not shown"},
      {"TEST.ZIP", 4, " TEST.ZIP//TERSE.TXT", " TERSE.TXT: unsupported method (ZIP method 17)"},
      {"TEST.ZIP", 5, " TEST.ZIP//DOCS/", " DOCS/: a directory, nothing to show"},
      {"TEST.ZIP", 6, longWay, (" " + longName + ": encrypted, not shown").substr(0, InfoWidth)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.reason);
    seen_.clear();
    for (int i = 1; i < c.line; ++i) screen_.keys.PressExtended(ScanDown);
    Press({KeyI, Escape, Escape});
    sb::ShowArchiveInfo(dir_.path() + "/", c.file);
    ASSERT_EQ(seen_.size(), static_cast<std::size_t>(c.line + 2));
    const SeenScreen& info = seen_[static_cast<std::size_t>(c.line)];
    SCOPED_TRACE(Dump(info));
    ASSERT_TRUE(IsInfo(info));
    EXPECT_EQ(InfoRow(info, 0), Padded(c.path, InfoWidth));
    EXPECT_EQ(InfoRow(info, 1), Padded(c.reason, InfoWidth));
    EXPECT_EQ(InfoRow(info, 2), std::string(InfoWidth, ' '));
    EXPECT_EQ(seen_.back().cells, seen_[seen_.size() - 3].cells);
  }
}

// Archives in archives six deep: the key opens windows four archives deep
// and no deeper; the fifth says why.
TEST_F(MemberInfoTest, TheKeyStopsFourArchivesDeep) {
  std::string inner = StoredZip({{"DEEP.TXT", "at the bottom\r\n"}});
  for (int level = 5; level >= 1; --level)
    inner = StoredZip({{"Z" + std::to_string(level) + ".ZIP", inner}});
  dir_.Write("Z0.ZIP", inner);
  // Each listing starts on its heading: its one member is two lines down.
  for (int i = 0; i < 5; ++i) Press({Down, Down, KeyI});
  for (int i = 0; i < 6; ++i) Press({Escape});
  sb::ShowArchiveInfo(dir_.path() + "/", "Z0.ZIP");
  ASSERT_EQ(seen_.size(), 21u);
  std::string path = " Z0.ZIP";
  for (int level = 1; level <= 4; ++level) {
    path += "//Z" + std::to_string(level) + ".ZIP";
    const SeenScreen& listing = seen_[static_cast<std::size_t>(3 * level)];
    ASSERT_TRUE(IsListing(listing)) << level;
    EXPECT_EQ(ListingRow(listing, 0), Padded(path, ListingWidth)) << level;
  }
  const SeenScreen& deepest = seen_[15];
  SCOPED_TRACE(Dump(deepest));
  ASSERT_TRUE(IsInfo(deepest));
  EXPECT_EQ(InfoRow(deepest, 0), Padded(path + "//Z5.ZIP", InfoWidth));
  EXPECT_EQ(InfoRow(deepest, 1),
            Padded(" Z5.ZIP: more than 4 archives deep, not examined", InfoWidth));
  // Back out window by window to the first listing.
  EXPECT_EQ(seen_[16].cells, seen_[14].cells);
  EXPECT_EQ(seen_[20].cells, seen_[2].cells);
}

// The key does nothing on a line that lists no member, nor in the "(File
// info)" window of a member; Enter in a member's listing shows the text of
// its own member.
TEST_F(MemberInfoTest, TheKeyOnALineThatIsNoMemberDoesNothingAndEnterWorksInside) {
  // The heading, then the last property line.
  Press({KeyI, sb::Key{ScanEnd, true}, Keyi, Escape});
  sb::ShowArchiveInfo(dir_.path() + "/", "GAME.ZIP");
  ASSERT_EQ(seen_.size(), 4u);
  EXPECT_EQ(seen_[1].cells, seen_[0].cells);
  EXPECT_EQ(seen_[3].cells, seen_[2].cells);

  // README.TXT's window, where I does nothing; its lines are those of the
  // same bytes on disk.
  dir_.Write("README.TXT", "GAME 1.0 - unpack SETUP.ARJ and run SETUP.\r\n");
  const std::vector<std::string> readme =
      sb::IdentifyAndComposeFileInfo(dir_.path() + "/", "README.TXT");
  ASSERT_EQ(readme.size(), 3u);
  seen_.clear();
  Press({Down, Down, KeyI, KeyI, Escape, Escape});
  sb::ShowArchiveInfo(dir_.path() + "/", "GAME.ZIP");
  ASSERT_EQ(seen_.size(), 6u);
  ASSERT_TRUE(IsInfo(seen_[3]));
  EXPECT_EQ(InfoRow(seen_[3], 1), Padded(readme[1], InfoWidth));
  EXPECT_EQ(InfoRow(seen_[3], 2), Padded(readme[2], InfoWidth));
  EXPECT_EQ(readme[1], " README.TXT:");
  EXPECT_EQ(seen_[4].cells, seen_[3].cells);

  // Enter on SOUND.TXT in the listing of SOUND.LZH, two archives deep.
  seen_.clear();
  Press({Down, Down, Down, KeyI, Down, Down, KeyI, Down, Down, Down, Enter, Escape, Escape, Escape,
         Escape});
  sb::ShowArchiveInfo(dir_.path() + "/", "GAME.ZIP");
  ASSERT_EQ(seen_.size(), 15u);
  const SeenScreen& view = seen_[11];
  SCOPED_TRACE(Dump(view));
  EXPECT_EQ(view.Text(0, 0, 12), "\xC9\xCD(View file)");
  EXPECT_EQ(view.Text(2, 2, 77), Padded("Sound drivers for the game.", 76));
  EXPECT_EQ(seen_[12].cells, seen_[10].cells);
}

TEST_F(MemberInfoTest, TheDescribersListingHasTheSameKey) {
  // Its listing starts on the empty first line: SETUP.ARJ is four down.
  Press({Down, Down, Down, Down, KeyI, Escape, Escape});
  sb::ShowArchiveInfo(dir_.path() + "/", "GAME.ZIP", sb::DescriberInfoStyle);
  ASSERT_EQ(seen_.size(), 7u);
  const SeenScreen& arj = seen_[5];
  SCOPED_TRACE(Dump(arj));
  ASSERT_TRUE(IsListing(arj));
  EXPECT_EQ(ListingRow(arj, 0), Padded(" GAME.ZIP//SETUP.ARJ", ListingWidth));
  EXPECT_TRUE(arj.AllAttr(ListingTop, ListingLeft, ListingRight, 0x70));
  EXPECT_NE(
      arj.Text(ListingStatusRow, 2, 76).find(" SETUP.ARJ    " + Bar + " Press [F1] for help."),
      std::string::npos);
  EXPECT_EQ(seen_[6].cells, seen_[4].cells);
}

// The line that names the way to a window keeps the end of a way too long
// for its row.
TEST(PlaceLineTest, AWayTooLongForTheRowKeepsItsEnd) {
  struct Case {
    std::string inside;
    std::size_t width;
    std::string line;
  } cases[] = {
      {"A.ZIP//B.ARJ", 20, " A.ZIP//B.ARJ"},
      {"A.ZIP//B.ARJ", 13, " A.ZIP//B.ARJ"},
      {"A.ZIP//B.ARJ", 12, " ...P//B.ARJ"},
      {"A.ZIP//B.ARJ", 8, " ....ARJ"},
      {"A.ZIP//B.ARJ", 3, " .."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sb::PlaceLine(c.inside, c.width), c.line) << c.width;
    EXPECT_LE(sb::PlaceLine(c.inside, c.width).size(), c.width);
  }
}

// The pages of an archive in memory are those of the same bytes on disk,
// and its members decode the same.
TEST_F(MemberInfoTest, AnArchiveInMemoryListsAndDecodesAsOnDisk) {
  const std::string path = dir_ / "GAME.ZIP";
  const host::ByteSource memory = host::ByteSource::Memory(ReadBytes(path), "GAME.ZIP");
  auto pagesOf = [](const host::ByteSource& source) {
    host::FileHead file;
    file.Open(source);
    std::unique_ptr<sb::ArchiveReader> reader = sb::DetectArchive(file);
    EXPECT_TRUE(reader);
    std::vector<std::string> lines;
    if (!reader) return lines;
    sb::ArchivePages pages(source, true, *reader);
    for (std::uint32_t i = 0; i < pages.Count(); ++i) lines.emplace_back(pages.Line(i));
    return lines;
  };
  EXPECT_EQ(pagesOf(memory), pagesOf(host::ByteSource::File(path)));
  const sb::MemberText fromMemory = sb::DecodeMemberText(memory, 1, sb::decode::Limits{});
  const sb::MemberText fromDisk = sb::DecodeMemberText(path, 1, sb::decode::Limits{});
  EXPECT_TRUE(fromMemory.Reason.empty()) << fromMemory.Reason;
  EXPECT_EQ(fromMemory.Name, "SETUP.ARJ");
  EXPECT_EQ(fromMemory.Bytes.size(), 500u);
  EXPECT_EQ(fromMemory.Bytes, fromDisk.Bytes);
}

// A member wanted whole that is larger than the bytes held is refused, by
// the size its header gives, before anything is decoded.
TEST_F(MemberInfoTest, AMemberLargerThanTheBoundIsRefusedWhole) {
  const std::string path = dir_ / "GAME.ZIP";
  const sb::MemberText whole =
      sb::DecodeMemberText(host::ByteSource::File(path), 1, sb::decode::Limits{}, 499, true);
  EXPECT_EQ(whole.Reason, "SETUP.ARJ: over the limits (more than 499 bytes), not shown");
  EXPECT_TRUE(whole.Bytes.empty());
  const sb::MemberText fits =
      sb::DecodeMemberText(host::ByteSource::File(path), 1, sb::decode::Limits{}, 500, true);
  EXPECT_TRUE(fits.Reason.empty()) << fits.Reason;
  EXPECT_FALSE(fits.Cut);
  // Enter's view keeps the start of such a member instead.
  const sb::MemberText start =
      sb::DecodeMemberText(host::ByteSource::File(path), 1, sb::decode::Limits{}, 499);
  EXPECT_TRUE(start.Cut);
  EXPECT_EQ(start.Bytes.size(), 499u);
}

}  // namespace
}  // namespace sbtest
