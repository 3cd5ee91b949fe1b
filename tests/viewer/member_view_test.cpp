// Enter on a member of the archive listing: the member's text in the view
// that the describer's Alt-V shows, decoded in memory, and Escape back to
// the listing as it was.
#include "tui/member_view.h"

#include <gtest/gtest.h>

#include "decode/decoder.h"
#include "tui/info_windows.h"
#include "tui/key_wait.h"
#include "viewer/stored_zip.h"
#include "viewer/viewer_test_support.h"

namespace sbtest {
namespace {

using sb::KeyEnter;
using sb::KeyEscape;
using sb::ScanDown;
using sb::ScanEnd;
using sb::ScanF1;

// The view's window covers the screen: its list area is columns 2 to 77 of
// rows 2 to 21, its status line row 23.
constexpr int ViewLeft = 2, ViewRight = 77, ViewTop = 2, ViewBottom = 21, ViewStatusRow = 23;
constexpr int ViewWidth = ViewRight - ViewLeft + 1;

const std::string Bar = "\xB3";
const std::string Separator = " " + std::string(74, '\xCD');

const std::string ReadmeText = "Read me first\r\n\tindented\r\npage one\f\r\npage two\r\n";

std::vector<ZipMember> TestMembers() {
  return {
      {"README.TXT", ReadmeText},
      {"DATA.GZ", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10)},
      {"LICENSE", "Secret terms\r\n", true},
      {"BAD.TXT", "Changed after packing\r\n", false, true},
      {"EMPTY.TXT", ""},
      // Method 17 was given out for IBM's TERSE, which no decoder here reads.
      {"TERSE.TXT", "text", false, false, 17},
  };
}

class MemberViewTest : public ViewerScreenTest {
 protected:
  void SetUp() override {
    ViewerScreenTest::SetUp();
    dir_.Write("TEST.ZIP", StoredZip(TestMembers()));
  }
  // Opens the listing, moves down to member (0 is the first), presses
  // Enter, then the keys given, Escape to close the view where it opens
  // and Escape to close the listing.
  void EnterOn(int member, bool viewOpens = true, const std::vector<sb::Key>& more = {},
               const sb::InfoWindowStyle& style = sb::ViewerInfoStyle) {
    seen_.clear();
    for (int i = 0; i < member + 2; ++i) screen_.keys.PressExtended(ScanDown);
    screen_.keys.Press(KeyEnter);
    for (const sb::Key& key : more) {
      if (key.extended) {
        screen_.keys.PressExtended(key.code);
      } else {
        screen_.keys.Press(key.code);
      }
    }
    if (viewOpens) screen_.keys.Press(KeyEscape);
    screen_.keys.Press(KeyEscape);
    sb::ShowArchiveInfo(dir_.path() + "/", "TEST.ZIP", style);
  }
  // The screen that the key after Enter found.
  const SeenScreen& AfterEnter(int member) const { return seen_.at(member + 3); }
  const SeenScreen& BeforeEnter(int member) const { return seen_.at(member + 2); }
  static std::string ViewRow(const SeenScreen& seen, int line) {
    return seen.Text(ViewTop + line, ViewLeft, ViewRight);
  }
  static bool IsView(const SeenScreen& seen) {
    return seen.Text(0, 0, 12) == "\xC9\xCD(View file)";
  }
  static std::string ViewStatus(const std::string& counter, const std::string& text) {
    return Padded("   " + Bar + "   " + Bar + " " + counter + " " + Bar + " " + text, 78);
  }
};

// What Enter shows of each member, and Escape going back to the listing
// with the same line highlighted.
TEST_F(MemberViewTest, EnterShowsTheMembersTextOrSaysWhyAndEscapeGoesBack) {
  struct Case {
    int member;
    bool view;                       // the view opens
    std::vector<std::string> lines;  // its first lines
    std::string counter;
  } cases[] = {
      {0,
       true,
       {"Read me first", "        indented", "page one", Separator, "page two", ""},
       "   1/   5"},
      // Taken for a binary file: nothing shows, as for such a file.
      {1, false, {}, ""},
      {2, true, {"LICENSE: encrypted, not shown", ""}, "   1/   1"},
      {3, true, {"BAD.TXT: bad CRC (shown as decoded)", "Changed after packing", ""}, "   1/   2"},
      {4, true, {""}, "   1/   0"},
      {5, true, {"TERSE.TXT: unsupported method (ZIP method 17)", ""}, "   1/   1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    EnterOn(c.member, c.view);
    const SeenScreen& listing = BeforeEnter(c.member);
    const SeenScreen& after = AfterEnter(c.member);
    SCOPED_TRACE(Dump(after));
    if (!c.view) {
      ASSERT_EQ(seen_.size(), static_cast<std::size_t>(c.member + 4));
      EXPECT_EQ(after.cells, listing.cells);
      continue;
    }
    ASSERT_EQ(seen_.size(), static_cast<std::size_t>(c.member + 5));
    ASSERT_TRUE(IsView(after));
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(ViewRow(after, static_cast<int>(i)), Padded(c.lines[i], ViewWidth)) << i;
    const std::string name = TestMembers()[static_cast<std::size_t>(c.member)].name;
    EXPECT_EQ(after.Text(ViewStatusRow, 1, 78),
              ViewStatus(c.counter, name + " " + Bar + " [F1] = help, [ESC] = exit."));
    // Escape: the listing as it was, the member's line still highlighted.
    EXPECT_EQ(seen_.back().cells, listing.cells);
    EXPECT_TRUE(IsView(after));
    EXPECT_TRUE(listing.AllAttr(4 + 3 + c.member, 3, 75, 0x70));
  }
  EXPECT_EQ(screen_.keys.PendingKeys(), 0u);
}

TEST_F(MemberViewTest, TheDescribersListingShowsTheSameViewWithItsStatusText) {
  // The describer's listing starts on its first line: three lines down to
  // the first member.
  screen_.keys.PressExtended(ScanDown).PressExtended(ScanDown).PressExtended(ScanDown);
  screen_.keys.Press(KeyEnter).Press(KeyEscape).Press(KeyEscape);
  sb::ShowArchiveInfo(dir_.path() + "/", "TEST.ZIP", sb::DescriberInfoStyle);
  ASSERT_EQ(seen_.size(), 6u);
  const SeenScreen& view = seen_[4];
  SCOPED_TRACE(Dump(view));
  ASSERT_TRUE(IsView(view));
  EXPECT_EQ(ViewRow(view, 0), Padded("Read me first", ViewWidth));
  EXPECT_EQ(view.Text(ViewStatusRow, 1, 78),
            ViewStatus("   1/   5", "README.TXT " + Bar + " Press [F1] for help."));
  EXPECT_EQ(seen_[5].cells, seen_[3].cells);
}

TEST_F(MemberViewTest, EnterOnALineThatIsNoMemberDoesNothing) {
  // The heading, the empty line after the members and a property line.
  screen_.keys.Press(KeyEnter).PressExtended(ScanEnd).Press(KeyEnter).Press(KeyEscape);
  sb::ShowArchiveInfo(dir_.path() + "/", "TEST.ZIP");
  ASSERT_EQ(seen_.size(), 4u);
  EXPECT_EQ(seen_[1].cells, seen_[0].cells);
  EXPECT_EQ(seen_[3].cells, seen_[2].cells);
}

TEST_F(MemberViewTest, F1InTheViewShowsItsKeysAndInTheListingTheEnterAndILines) {
  EnterOn(0, true, {sb::Key{ScanF1, true}, sb::Key{'x', false}});
  ASSERT_EQ(seen_.size(), 7u);
  const SeenScreen& help = seen_[4];
  SCOPED_TRACE(Dump(help));
  EXPECT_EQ(help.Text(7, 4, 12), "\xC9\xCD(Help)\xCD");
  EXPECT_EQ(help.Text(13, 5, 74),
            Padded("   ESC ........................... Back to the listing", 70));
  EXPECT_EQ(seen_[5].cells, seen_[3].cells);

  seen_.clear();
  screen_.keys.PressExtended(ScanF1).Press('x').Press(KeyEscape);
  sb::ShowArchiveInfo(dir_.path() + "/", "TEST.ZIP");
  ASSERT_EQ(seen_.size(), 3u);
  EXPECT_EQ(seen_[1].Text(15, 20, 59), Padded(" Sec     = Security. -AV or -EV", 40));
  EXPECT_EQ(seen_[1].Text(16, 20, 59), Padded(" Enter   = Text of the member", 40));
  EXPECT_EQ(seen_[1].Text(17, 20, 59), Padded(" I       = What the member is", 40));
  EXPECT_EQ(seen_[1].Text(18, 20, 59), Padded(" Press [ANY KEY] to continue..", 40));

  // The file information window has no members: its legend stays as it was.
  seen_.clear();
  dir_.Write("NOTE.TXT", NoKindBytes);
  screen_.keys.PressExtended(ScanF1).Press('x').Press(KeyEscape);
  sb::ShowArchiveInfo(dir_.path() + "/", "NOTE.TXT");
  ASSERT_EQ(seen_.size(), 3u);
  EXPECT_EQ(seen_[1].Text(16, 20, 59), std::string(40, ' '));
}

// A member of more than the bound shows the first MemberTextBound bytes,
// as far as the view's lines hold them, and a line that says so.
TEST_F(MemberViewTest, ALargeMemberShowsItsFirstMebibyteAndSaysSo) {
  const std::string line = std::string(4000, 'a') + "\r\n";
  std::string big;
  while (big.size() <= sb::MemberTextBound) big += line;
  dir_.Write("BIG.ZIP", StoredZip({{"BIG.TXT", big}, {"FIT.TXT", big.substr(0, 4002)}}));

  sb::MemberText text = sb::DecodeMemberText(dir_ / "BIG.ZIP", 0, sb::decode::Limits{});
  EXPECT_TRUE(text.Reason.empty()) << text.Reason;
  EXPECT_EQ(text.Bytes.size(), sb::MemberTextBound);
  EXPECT_TRUE(text.Cut);
  sb::MemberText fit = sb::DecodeMemberText(dir_ / "BIG.ZIP", 1, sb::decode::Limits{});
  EXPECT_FALSE(fit.Cut);
  EXPECT_EQ(fit.Bytes.size(), 4002u);

  screen_.keys.PressExtended(ScanDown).PressExtended(ScanDown).Press(KeyEnter);
  screen_.keys.PressExtended(ScanEnd).Press(KeyEscape).Press(KeyEscape);
  sb::ShowArchiveInfo(dir_.path() + "/", "BIG.ZIP");
  ASSERT_EQ(seen_.size(), 6u);
  const SeenScreen& end = seen_[4];
  SCOPED_TRACE(Dump(end));
  // 1 MiB holds 262 whole lines of 4002 bytes and the start of one more.
  const std::size_t lines = sb::MemberTextBound / line.size() + 1;
  EXPECT_EQ(ViewRow(end, ViewBottom - ViewTop), Padded(sb::CutLine(), ViewWidth));
  const std::size_t rest = sb::MemberTextBound % line.size();
  EXPECT_EQ(ViewRow(end, ViewBottom - ViewTop - 1), Padded(std::string(rest, 'a'), ViewWidth));
  const std::string count = std::to_string(lines + 1);
  EXPECT_EQ(end.Text(ViewStatusRow, 1, 78).substr(9, 9), " " + count + "/ " + count);
  EXPECT_EQ(sb::CutLine().size(), 75u);
  EXPECT_EQ(sb::CutLine().substr(0, 23), " \xCD\xCD\xCD first 1 MiB shown ");
}

TEST_F(MemberViewTest, MembersThatCannotBeShownSayWhy) {
  struct Case {
    const char* fixture;
    std::uint64_t member;
    const char* reason;
  } cases[] = {
      {"archive/dirs.zip", 0, "src/: a directory, nothing to show"},
      // Made-up codes after a real header.
      {"archive/main.cz", 0, "MAIN.C: damaged (Crunch 2.x: a code not yet defined)"},
      {"archive/dwc_plain.dwc", 0, "README.TXT: damaged (DWC LZW: a code not yet defined)"},
      {"archive/stored.zip", 2, "The member is no longer in the archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    sb::MemberText text = sb::DecodeMemberText(FixturePath(c.fixture), c.member, {});
    EXPECT_NE(text.Reason.find(c.reason), std::string::npos) << text.Reason;
    EXPECT_TRUE(text.Bytes.empty());
  }
}

// Members packed by real archivers: README.DOC deflated, and MAIN.C the
// second member of a solid 7z folder, after HELLO.TXT.
TEST_F(MemberViewTest, PackedAndSolidMembersAreDecoded) {
  sb::MemberText readme =
      sb::DecodeMemberText(FixturePath("archive/deflated.zip"), 1, sb::decode::Limits{});
  EXPECT_TRUE(readme.Reason.empty()) << readme.Reason;
  EXPECT_EQ(readme.FileName, "README.DOC");
  EXPECT_EQ(readme.Bytes.size(), 3410u);
  EXPECT_TRUE(readme.Note.empty());
  sb::MemberText solid =
      sb::DecodeMemberText(FixturePath("archive/7z_solid.7z"), 4, sb::decode::Limits{});
  EXPECT_TRUE(solid.Reason.empty()) << solid.Reason;
  EXPECT_EQ(solid.FileName, "MAIN.C");
  EXPECT_EQ(solid.Bytes.size(), 62u);
  // A crunched file's one member, whose size no header keeps.
  for (const char* file : {"decode/cpm/text.tzt", "decode/cpm/text.tyt"}) {
    sb::MemberText crunched = sb::DecodeMemberText(FixturePath(file), 0, sb::decode::Limits{});
    EXPECT_TRUE(crunched.Reason.empty()) << file << ": " << crunched.Reason;
    EXPECT_EQ(crunched.FileName, "TEXT.TXT") << file;
    EXPECT_EQ(crunched.Bytes.size(), 1076u) << file;
    EXPECT_EQ(crunched.Bytes.substr(0, 14), "CRUNCH and CrL") << file;
  }
}

// The limits bound the member and the solid run decoded before it.
TEST_F(MemberViewTest, TheLimitsBoundASolidMemberAndItsRun) {
  sb::decode::Limits small;
  small.maxOutput = 10;
  sb::MemberText solid = sb::DecodeMemberText(FixturePath("archive/7z_solid.7z"), 4, small);
  // "src/MAIN.C: ..." would be cut at the view's width: the name alone
  // leaves the words their room.
  EXPECT_EQ(solid.Reason,
            "MAIN.C: over the limits (more than the limit on decoded bytes), not shown");
  EXPECT_TRUE(solid.Bytes.empty());
}

}  // namespace
}  // namespace sbtest
