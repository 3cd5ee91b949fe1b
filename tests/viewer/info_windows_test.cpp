/*
 * Checks, cell by cell, what the file info, archive listing, help and wait windows draw on a
 * headless 80 x 25 screen. A test first queues the keys, then calls the window, which reads them
 * itself and returns once Escape closes it. The fixture's seen_ then holds one recorded screen for
 * each key read, taken before that key acts, so seen_[0] is the window as it opened. The keys must
 * therefore be queued before the call, and the number of screens tells whether the expected keys
 * were read. Comparing a snapshot from before the call with one after it shows that closing
 * restores the screen.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tui/info_windows.h"
#include "tui/key_wait.h"
#include "viewer/viewer_test_support.h"

namespace sbtest {
namespace {

using sb::HeadlessScreen;
using sb::KeyEnter;
using sb::KeyEscape;
using sb::ScanEnd;
using sb::ScanF1;

// Where the windows lie on the 80 x 25 screen (0-based cells).
constexpr int FileLeft = 3, FileTop = 8, FileRight = 75;
// The list area lies two cells inside the frame at either side, so a row holds 73 - 5 + 1 = 69
// characters.
constexpr int FileListLeft = 5, FileListRight = 73, FileStatusRow = 20;
constexpr int ArcLeft = 1, ArcTop = 2, ArcRight = 77, ArcBottom = 22;
// Here a row holds 75 - 3 + 1 = 73 characters, and rows 4 to 19 give 16 lines at a time; tests
// with longer listings count their rows from these bounds.
constexpr int ArcListLeft = 3, ArcListRight = 75, ArcListTop = 4, ArcListBottom = 19;
constexpr int ArcStatusRow = 21;

const std::string Bar = "\xB3";
// Ends the status line of the default style only; the describer style has its own ending, which
// its test spells out.
const std::string StatusSuffix = " \xB3 [F1] = help, [ESC] = exit.";

// The two fields between the bars are blank, so this fits only a list shown from its first line to
// its last. Once lines are scrolled off the top, the first field holds the character 1Eh, and such
// a test has to build the line itself.
std::string Status(const std::string& counter, const std::string& text) {
  return "   " + Bar + "   " + Bar + " " + counter + " " + Bar + " " + text;
}

// The two row readers take a row of the screen, not a line of the list, and return the full width
// of the list area with its trailing blanks. Expected texts are therefore padded to that width,
// which also proves that nothing is left over behind the text.
class ViewerScreensTest : public ViewerScreenTest {
 protected:
  std::string ArcRow(const SeenScreen& seen, int y) const {
    return seen.Text(y, ArcListLeft, ArcListRight);
  }
  std::string FileRow(const SeenScreen& seen, int y) const {
    return seen.Text(y, FileListLeft, FileListRight);
  }
};

// The list has three lines, an empty one, the name and the description, and opens with the second
// highlighted, hence the counter 2/3.
TEST_F(ViewerScreensTest, FileInfoWindowShowsTheDescriptionWithTheSecondLineHighlighted) {
  const sb::ScreenCells before = HeadlessScreen::Snapshot();
  std::string file = dir_.Write("NOTE.TXT", NoKindBytes);
  screen_.keys.Press(KeyEscape);
  sb::ShowFileInfo(dir_.path() + "/", "NOTE.TXT");

  ASSERT_EQ(seen_.size(), 1u);
  const SeenScreen& shown = seen_[0];
  SCOPED_TRACE(Dump(shown));
  EXPECT_EQ(shown.At(FileLeft, FileTop).ch, 0xC9);
  EXPECT_EQ(shown.At(FileRight, 21).ch, 0xBC);
  EXPECT_EQ(shown.Text(FileTop, FileLeft + 2, FileLeft + 12), "(File info)");
  EXPECT_EQ(shown.At(FileLeft, FileTop).attr, 0x1B);

  const std::size_t width = FileListRight - FileListLeft + 1;
  EXPECT_EQ(FileRow(shown, 10), Padded("", width));
  EXPECT_EQ(FileRow(shown, 11), Padded(" NOTE.TXT:", width));
  EXPECT_EQ(FileRow(shown, 12), Padded("    Plain text (?)", width));
  // Attribute 70h marks the highlighted line and 1Fh the others; checking the rows above and below
  // shows that the highlight covers one row only.
  EXPECT_TRUE(shown.AllAttr(10, FileListLeft, FileListRight, 0x1F));
  EXPECT_TRUE(shown.AllAttr(11, FileListLeft, FileListRight, 0x70));
  EXPECT_TRUE(shown.AllAttr(12, FileListLeft, FileListRight, 0x1F));

  // Columns 4 to 74 are 71 cells, so the padding also checks the blanks behind the text.
  EXPECT_EQ(shown.Text(FileStatusRow, 4, 74),
            Padded(Status("   2/   3", "NOTE.TXT" + StatusSuffix), 71));
  EXPECT_TRUE(shown.AllAttr(FileStatusRow, 4, 74, 0x70));

  // Escape closed the window: the screen is as it was.
  EXPECT_EQ(HeadlessScreen::Snapshot(), before);
  // A key left over would mean that the window closed before it had read them all.
  EXPECT_EQ(screen_.keys.PendingKeys(), 0u);
}

// The same bytes as in the test before, under an extension that gives no description: the default
// style fills the gap with a line of its own, so the counter still says 3.
TEST_F(ViewerScreensTest, FileWithoutDescriptionShowsTheUnknownLine) {
  dir_.Write("BLOB.QQQ", NoKindBytes);
  screen_.keys.Press(KeyEscape);
  sb::ShowFileInfo(dir_.path() + "/", "BLOB.QQQ");
  ASSERT_EQ(seen_.size(), 1u);
  const std::size_t width = FileListRight - FileListLeft + 1;
  EXPECT_EQ(FileRow(seen_[0], 11), Padded(" BLOB.QQQ:", width));
  EXPECT_EQ(FileRow(seen_[0], 12), Padded("    Unknown filetype. No information.", width));
  EXPECT_EQ(FileRow(seen_[0], 13), Padded("", width));
  EXPECT_EQ(seen_[0].Text(FileStatusRow, 4, 74),
            Padded(Status("   2/   3", "BLOB.QQQ" + StatusSuffix), 71));
}

// The file is never written. Its extension alone must not bring up the plain text description that
// NOTE.TXT gets when it exists.
TEST_F(ViewerScreensTest, AFileThatCannotBeOpenedHasNoDescription) {
  screen_.keys.Press(KeyEscape);
  sb::ShowFileInfo(dir_.path() + "/", "GONE.TXT");
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(FileRow(seen_[0], 12).substr(0, 37), "    Unknown filetype. No information.");
}

// A row shows as much of its line as the list area holds: a longer line
// would wrap into the next row and scroll the list area.
TEST_F(ViewerScreensTest, ALongNameIsShownAsFarAsTheRowHasRoom) {
  // The name has 94 characters and its line, with the leading blank and the colon, 96, while the
  // row holds 69: the blank and 68 times the letter n.
  std::string name = std::string(90, 'n') + ".TXT";
  dir_.Write(name, NoKindBytes);
  screen_.keys.Press(KeyEscape);
  sb::ShowFileInfo(dir_.path() + "/", name);
  ASSERT_EQ(seen_.size(), 1u);
  const SeenScreen& shown = seen_[0];
  SCOPED_TRACE(Dump(shown));
  EXPECT_EQ(FileRow(shown, 10), std::string(69, ' '));
  EXPECT_EQ(FileRow(shown, 11), (" " + name).substr(0, 69));
  // The description stands on the very next row, so the long name took up one row and no more.
  EXPECT_EQ(FileRow(shown, 12).substr(0, 18), "    Plain text (?)");
  EXPECT_EQ(shown.At(FileRight, 11).ch, 0xBA);  // the frame is untouched
}

// In this style the list has two lines instead of three, since no line stands in for the missing
// description. The window ends on row 17 instead of 21, and its status line moves up from row 20
// to 16.
TEST_F(ViewerScreensTest, DescriberStyleKeepsAnEmptyDescriptionEmptyInALowerWindow) {
  dir_.Write("BLOB.QQQ", NoKindBytes);
  screen_.keys.PressExtended(ScanF1).Press(KeyEscape);
  sb::ShowFileInfo(dir_.path() + "/", "BLOB.QQQ", sb::DescriberInfoStyle);
  ASSERT_EQ(seen_.size(), 2u);
  const SeenScreen& shown = seen_[0];
  SCOPED_TRACE(Dump(shown));
  EXPECT_EQ(shown.At(FileLeft, 17).ch, 0xC8);  // bottom frame edge of height 8
  EXPECT_EQ(FileRow(shown, 11).substr(0, 10), " BLOB.QQQ:");
  EXPECT_EQ(FileRow(shown, 12), std::string(69, ' '));
  EXPECT_EQ(shown.Text(16, 4, 74),
            Padded(Status("   2/   2", "BLOB.QQQ \xB3 Press [F1] for help."), 71));
  // Its F1 opens nothing.
  EXPECT_EQ(seen_[1].cells, seen_[0].cells);
}

TEST_F(ViewerScreensTest, ArchiveWindowListsTheMembersAndProperties) {
  const sb::ScreenCells before = HeadlessScreen::Snapshot();
  screen_.keys.Press(KeyEscape);
  sb::ShowArchiveInfo(FixturePath("archive/"), "stored.zip");

  ASSERT_EQ(seen_.size(), 1u);
  const SeenScreen& shown = seen_[0];
  SCOPED_TRACE(Dump(shown));
  EXPECT_EQ(shown.At(ArcLeft, ArcTop).ch, 0xC9);
  EXPECT_EQ(shown.At(ArcRight, ArcBottom).ch, 0xBC);
  EXPECT_EQ(shown.Text(ArcTop, ArcLeft + 2, ArcLeft + 23), "(Compressed file info)");

  const std::size_t width = ArcListRight - ArcListLeft + 1;
  // Ten lines and one row beyond them: three of heading, two members, an empty line and four
  // properties. The last entry checks that the row after the list's end stays blank, which is why
  // the counter below says 10 and not 11.
  const std::vector<std::string> expected = {
      "",
      "Orig   Methode    Comp   Time     Date        CRC      Name         Sec",
      "\xCD\xCD\xCD\xCD\xCD\xCD \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD \xCD\xCD\xCD\xCD\xCD\xCD "
      "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD "
      "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD \xCD\xCD"
      "\xCD",
      "    23 Stored         23 12:30:44 15 Aug 1994 038B7131 HELLO.TXT    ",
      "  3410 Stored       3410 08:59:58 31 Dec 1995 C49DE82E README.DOC   ",
      "",
      " Compressor: PK(un)zip 1.0",
      " Protected : No protection found",
      " Decompress: Use decompressor",
      " Structures: File doesn't contain paths",
      "",
  };
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(ArcRow(shown, ArcListTop + static_cast<int>(i)), Padded(expected[i], width))
        << "list row " << i;
  // The first heading line is highlighted, the empty line above it is not.
  EXPECT_TRUE(shown.AllAttr(ArcListTop, ArcListLeft, ArcListRight, 0x1F));
  EXPECT_TRUE(shown.AllAttr(ArcListTop + 1, ArcListLeft, ArcListRight, 0x70));
  EXPECT_TRUE(shown.AllAttr(ArcListTop + 2, ArcListLeft, ArcListRight, 0x1F));
  // The name in the status line is padded to 12.
  EXPECT_EQ(shown.Text(ArcStatusRow, 2, 76),
            Padded(Status("   2/  10", "stored.zip  " + StatusSuffix), 75));
  EXPECT_TRUE(shown.AllAttr(ArcStatusRow, 2, 76, 0x70));

  EXPECT_EQ(HeadlessScreen::Snapshot(), before);
}

TEST_F(ViewerScreensTest, AFileOfNoArchiveKindGoesToTheFileInfoWindow) {
  // The length must be given, because the text holds zero bytes: without it the string would end
  // at the first of them and have four bytes instead of eight. The bytes begin like a ZIP end
  // record but stop short of the 22 that one needs, so no archive is found.
  dir_.Write("NOTE.TXT", std::string("PK\x05\x06\0\0\0\0", 8));
  screen_.keys.Press(KeyEscape);
  sb::ShowArchiveInfo(dir_.path() + "/", "NOTE.TXT");
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].Text(FileTop, FileLeft + 2, FileLeft + 12), "(File info)");
  EXPECT_EQ(FileRow(seen_[0], 12).substr(0, 18), "    Plain text (?)");
}

TEST_F(ViewerScreensTest, AnEmptyDirectoryStandsForTheCurrentOne) {
  ScratchDir cwd;
  cwd.Write("NOTE.TXT", NoKindBytes);
  // The current directory belongs to the whole process, so it is put back before the ASSERT below,
  // which leaves the test when it fails and would skip the restoring.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(cwd.path());
  screen_.keys.Press(KeyEscape);
  sb::ShowArchiveInfo("", "NOTE.TXT");
  std::filesystem::current_path(before);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(FileRow(seen_[0], 12).substr(0, 18), "    Plain text (?)");
}

// F1 in either window opens the column help over the list; any key closes
// it and the list goes on as it was.
TEST_F(ViewerScreensTest, F1ShowsTheColumnHelpOverEitherListAndAnyKeyClosesIt) {
  struct Case {
    const char* file;
    bool archive;
  };
  for (Case c : {Case{"stored.zip", true}, Case{"NOTE.TXT", false}}) {
    SCOPED_TRACE(c.file);
    // The recorded screens add up over the calls within one test; without clearing them the count
    // and the indexes below would be wrong in the second round.
    seen_.clear();
    dir_.Write("NOTE.TXT", NoKindBytes);
    std::string directory = c.archive ? FixturePath("archive/") : dir_.path() + "/";
    // Three keys give three screens: the list, the help over it, and the list again after the x
    // has closed the help.
    screen_.keys.PressExtended(ScanF1).Press('x').Press(KeyEscape);
    sb::ShowArchiveInfo(directory, c.file);
    ASSERT_EQ(seen_.size(), 3u);
    const SeenScreen& help = seen_[1];
    SCOPED_TRACE(Dump(help));
    // An archive's listing adds the lines of its keys, Enter and I, below
    // the legend: its help is a row higher.
    const int prompt = c.archive ? 18 : 17;
    EXPECT_EQ(help.At(19, 6).ch, 0xC9);
    EXPECT_EQ(help.At(60, prompt + 1).ch, 0xBC);
    EXPECT_EQ(help.Text(6, 21, 26), "(Help)");
    EXPECT_EQ(help.At(19, 6).attr, 0x1B);
    const char* legend[] = {
        " Orig    = Original size",      " Methode = Compression methode",
        " Comp    = Compressed size",    " Time    = Original file time",
        " Date    = Original file date", " CRC     = CRC of file",
        " Name    = Original filename",  " Sec     = Security. -AV or -EV",
    };
    EXPECT_EQ(help.Text(7, 20, 59), std::string(40, ' '));
    // The eight legend lines fill rows 8 to 15. Row 16 is where the two kinds of window part: an
    // archive has its two key lines there, a file a blank row before the prompt.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(help.Text(8 + i, 20, 59), Padded(legend[i], 40));
    EXPECT_TRUE(help.AllAttr(8, 20, 59, 0x1F));
    if (c.archive) {
      EXPECT_EQ(help.Text(16, 20, 59), Padded(" Enter   = Text of the member", 40));
      EXPECT_EQ(help.Text(17, 20, 59), Padded(" I       = What the member is", 40));
    } else {
      EXPECT_EQ(help.Text(16, 20, 59), std::string(40, ' '));
    }
    EXPECT_EQ(help.Text(prompt, 20, 59), Padded(" Press [ANY KEY] to continue..", 40));
    EXPECT_TRUE(help.AllAttr(prompt, 20, 59, 0x70));
    // The help's own shadow falls on the list.
    EXPECT_EQ(help.At(61, 10).attr, 0x08);

    // Equality of all cells covers the highlight and the cells under the help's shadow as well as
    // the text.
    EXPECT_EQ(seen_[2].cells, seen_[0].cells);
    EXPECT_EQ(screen_.keys.PendingKeys(), 0u);
  }
}

// The archive's list opens with its heading highlighted, so Enter meets no member there and has
// nothing to show.
TEST_F(ViewerScreensTest, EnterDoesNothingAndEscapeCloses) {
  dir_.Write("NOTE.TXT", NoKindBytes);
  for (const char* file : {"stored.zip", "NOTE.TXT"}) {
    SCOPED_TRACE(file);
    seen_.clear();
    std::string directory =
        std::string(file) == "stored.zip" ? FixturePath("archive/") : dir_.path() + "/";
    screen_.keys.Press(KeyEnter).Press(KeyEnter).Press(KeyEscape);
    sb::ShowArchiveInfo(directory, file);
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_[1].cells, seen_[0].cells);
    EXPECT_EQ(seen_[2].cells, seen_[0].cells);
    EXPECT_EQ(screen_.keys.PendingKeys(), 0u);
  }
}

// The wait window stands while the file is examined and goes 100 ms after
// the work is done.
TEST_F(ViewerScreensTest, WaitWindowAndItsPause) {
  const sb::ScreenCells before = HeadlessScreen::Snapshot();
  sb::ShowWait();
  // No key is queued in this test, so the screen is captured directly instead of being taken from
  // seen_.
  SeenScreen shown{HeadlessScreen::Snapshot(), true};
  SCOPED_TRACE(Dump(shown));
  EXPECT_EQ(shown.At(19, 9).ch, 0xC9);
  EXPECT_EQ(shown.At(60, 13).ch, 0xBC);
  EXPECT_EQ(shown.Text(9, 21, 26), "(Wait)");
  EXPECT_EQ(shown.At(19, 9).attr, 0x4F);
  EXPECT_EQ(shown.Text(10, 20, 59), std::string(40, ' '));
  EXPECT_EQ(shown.Text(11, 20, 59), Padded(std::string(9, ' ') + "Please wait a moment..", 40));
  EXPECT_TRUE(shown.AllAttr(11, 20, 59, 0x4F));

  const std::int32_t start = screen_.clock.TenthsNow();
  sb::CloseWait();
  // The clock counts tenths of a second, so a difference of 1 is the pause of 100 ms.
  EXPECT_EQ(screen_.clock.TenthsNow() - start, 1);
  EXPECT_EQ(HeadlessScreen::Snapshot(), before);
}

// An archive of n empty members made by zip, named M0001.TXT on (with the
// tail in front of the extension).
std::string ZipOfMembers(const ScratchDir& dir, int count, const std::string& tail = "") {
  // zip stores the members without compressing them (-0), leaves out extra file attributes (-X)
  // and drops the directory m/ from the names (-j). Without -j the listing would no longer say
  // that the file contains no paths.
  std::vector<std::string> args = {"-q", "-0", "-X", "-j", dir / "MANY.ZIP"};
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%04d", i);
    args.push_back(dir.Write(std::string("m/") + name + tail + ".TXT", ""));
  }
  RunOutput zip = RunCommand(FindProgram("zip"), args);
  EXPECT_EQ(zip.exitCode, 0) << zip.err;
  // Returns the bare name, since the window takes the directory and the name apart.
  return "MANY.ZIP";
}

// The listing holds every member and the property lines after them, beyond
// the 200 lines that a DOS list had room for.
TEST_F(ViewerScreensTest, TheListHoldsEveryMemberAndThePropertyLines) {
  // The counts lie around 200 lines: 192 members make exactly 200, 193 one more. With 197 the
  // heading and the members alone fill 200, so that the properties all come after them, and with
  // 230 the members themselves pass that mark.
  const int members[] = {192, 193, 197, 230};
  for (int count : members) {
    SCOPED_TRACE(count);
    seen_.clear();
    ScratchDir dir;
    std::string name = ZipOfMembers(dir, count);
    screen_.keys.PressExtended(ScanEnd).Press(KeyEscape);
    sb::ShowArchiveInfo(dir.path() + "/", name);
    ASSERT_EQ(seen_.size(), 2u);
    const SeenScreen& end = seen_[1];
    SCOPED_TRACE(Dump(end));
    // Eight lines are not members: three of heading above, and an empty line and four properties
    // below. The status text below relies on this total having three digits.
    const std::string lines = std::to_string(count + 8);
    EXPECT_EQ(end.Text(ArcStatusRow, 2, 76),
              Padded(" \x1E " + Bar + "   " + Bar + "  " + lines + "/ " + lines + " " + Bar +
                         " MANY.ZIP    " + StatusSuffix,
                     75));
    char last[16];
    std::snprintf(last, sizeof last, "M%04d.TXT   ", count);
    // At the list's end the four properties take rows 16 to 19 and the empty line row 15, which
    // leaves row 14 for the last member. Its name starts at offset 55 of the row.
    EXPECT_EQ(ArcRow(end, ArcListBottom - 5).substr(0, 24), "     0 Stored          0");
    EXPECT_EQ(ArcRow(end, ArcListBottom - 5).substr(55, 12), last);
    EXPECT_EQ(ArcRow(end, ArcListBottom - 4), Padded("", ArcListRight - ArcListLeft + 1));
    EXPECT_EQ(ArcRow(end, ArcListBottom - 3),
              Padded(" Compressor: PK(un)zip 1.0", ArcListRight - ArcListLeft + 1));
    EXPECT_EQ(ArcRow(end, ArcListBottom),
              Padded(" Structures: File doesn't contain paths", ArcListRight - ArcListLeft + 1));
  }
}

// Member names longer than the list area is wide, down to its last row: each
// row shows what fits, and nothing scrolls the rows above.
TEST_F(ViewerScreensTest, LongListingLinesFillTheirRowsWithoutScrolling) {
  // Each name has 39 characters, but from offset 55 a row has room for 18: M0001 and 13 times the
  // letter x. Of the 16 rows three go to the heading, so 13 of the 14 members show and the
  // thirteenth lies on the last row, where an overflow would scroll the list.
  ScratchDir dir;
  const std::string tail(30, 'x');
  std::string name = ZipOfMembers(dir, 14, tail);
  screen_.keys.Press(KeyEscape);
  sb::ShowArchiveInfo(dir.path() + "/", name);
  ASSERT_EQ(seen_.size(), 1u);
  const SeenScreen& shown = seen_[0];
  SCOPED_TRACE(Dump(shown));
  EXPECT_EQ(ArcRow(shown, ArcListTop), std::string(73, ' '));
  EXPECT_EQ(ArcRow(shown, ArcListTop + 1).substr(0, 4), "Orig");
  for (int member = 1; member <= 13; ++member) {
    char start[8];
    std::snprintf(start, sizeof start, "M%04d", member);
    std::string row = ArcRow(shown, ArcListTop + 2 + member);
    EXPECT_EQ(row.substr(55), (start + tail).substr(0, 18)) << "member " << member;
  }
  EXPECT_EQ(shown.At(ArcRight, ArcListBottom).ch, 0xBA);
  // The row between the list and the status line is where text running over the last list row
  // would land.
  EXPECT_EQ(shown.Text(ArcListBottom + 1, ArcListLeft, ArcListRight), std::string(73, ' '));
}

// The bytes of an ARJ archive that holds no member: the main header of a
// real archive and the end-of-archive header (60h EAh, size 0).
std::string EmptyArj() {
  std::string arj = ReadFile(FixturePath("archive/plain.arj"));
  // The header's size is stored low byte first. The casts matter where char is signed: a byte of
  // 80h or more would turn negative and spoil the sum. Bytes 2Bh 00h, for example, give 43.
  std::size_t size = static_cast<unsigned char>(arj[2]) | static_cast<unsigned char>(arj[3]) << 8;
  // Keeps the id and size (4 bytes), the header itself, its CRC (4) and the size field of an
  // extended header (2), then adds the end mark. For a header of 43 bytes that is 53 bytes and 4
  // more. It relies on the fixture's main header having no extended header, whose bytes would be
  // cut off.
  return arj.substr(0, 4 + size + 4 + 2) + Bytes({0x60, 0xEA, 0, 0});
}

// With no member the empty line follows the heading's rule directly, and the properties start on
// row 8. The total is the eight lines that are not members, hence 2/8.
TEST_F(ViewerScreensTest, AnArchiveWithoutMembersShowsTheHeadingAndTheProperties) {
  dir_.Write("EMPTY.ARJ", EmptyArj());
  screen_.keys.Press(KeyEscape);
  sb::ShowArchiveInfo(dir_.path() + "/", "EMPTY.ARJ");
  ASSERT_EQ(seen_.size(), 1u);
  const SeenScreen& shown = seen_[0];
  SCOPED_TRACE(Dump(shown));
  const std::size_t width = ArcListRight - ArcListLeft + 1;
  EXPECT_EQ(ArcRow(shown, 4), Padded("", width));
  EXPECT_EQ(ArcRow(shown, 5).substr(0, 4), "Orig");
  EXPECT_EQ(ArcRow(shown, 6).substr(0, 6), std::string(6, '\xCD'));
  EXPECT_EQ(ArcRow(shown, 7), Padded("", width));
  EXPECT_EQ(ArcRow(shown, 8), Padded(" Compressor: ARJ", width));
  EXPECT_EQ(ArcRow(shown, 11), Padded(" Structures: File doesn't contain paths", width));
  EXPECT_EQ(ArcRow(shown, 12), Padded("", width));
  EXPECT_EQ(shown.Text(ArcStatusRow, 2, 76),
            Padded(Status("   2/   8", "EMPTY.ARJ   " + StatusSuffix), 75));
}

}  // namespace
}  // namespace sbtest
