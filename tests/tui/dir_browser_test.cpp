/*
 * Runs the directory browser on real scratch directories with scripted keys and checks what it
 * drew. A test makes files, opens the browser, queues keys and calls Show, which returns on Escape
 * or when Enter picks a file. Each time a key is taken, the OnKey hook stores the screen and the
 * browser's position in seen_. So seen_[0] is the first display and seen_[n] is the state after n
 * keys have been handled. The effect of the last key is never in seen_; it is read from the
 * browser itself after Show. The formatting helpers are tested apart, without a screen.
 */
#include "tui/dir_browser.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "host/dir_search.h"
#include "support/test_support.h"
#include "tui/headless.h"
#include "tui/key_wait.h"
#include "tui/window.h"

namespace sb {
namespace {

using sbtest::ScratchDir;

// The describer's window: (2, 3) with an interior of 53 x 19, so the
// browser area is screen columns 3 to 53 on rows 3 to 19 (0-based) and the
// status line is row 21 from column 2.
constexpr int AreaLeft = 3, AreaRight = 53, AreaTop = 3, AreaRows = 17;
constexpr int StatusRow = 21, StatusLeft = 2, StatusRight = 54;
constexpr std::uint8_t Normal = 0x1F, Highlight = 0x70;

const std::string Bar = "\xB3";

// Sets a file's times from local calendar values. The year counts from 1900 and the month from 0
// in struct tm, hence the two subtractions. The ASSERT ends only this helper, so the calling test
// goes on after a failure.
void SetTime(const std::string& path, int year, int month, int day, int hour, int minute,
             int second) {
  struct tm local {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value lets mktime work out whether summer time applies; a fixed 0 could shift the
  // hour for dates in summer.
  local.tm_isdst = -1;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ::mktime(&local);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// What the screen showed when a key was taken, with the browser's state.
struct Seen {
  // The hooks fill this struct by position, so the order of the fields must match the initializer
  // lists that build it.
  ScreenCells cells;
  std::int32_t current;
  // Index of the entry shown on the first row of the area, counted from 0.
  std::uint16_t top;
  std::string path;

  std::string Row(int areaRow) const {  // 1-based row of the browser area
    std::string text;
    for (int x = AreaLeft; x <= AreaRight; ++x)
      text += static_cast<char>(cells[(AreaTop + areaRow - 1) * GridColumns + x].ch);
    return text;
  }
  // offset counts cells from the left edge of the area: 0 is the first column and 50 the last.
  std::uint8_t RowAttr(int areaRow, int offset = 0) const {
    return cells[(AreaTop + areaRow - 1) * GridColumns + AreaLeft + offset].attr;
  }
  std::string Status() const {
    std::string text;
    for (int x = StatusLeft; x <= StatusRight; ++x)
      text += static_cast<char>(cells[StatusRow * GridColumns + x].ch);
    return text;
  }
};

// Cuts as well as pads: a text longer than width loses its end.
std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// browser_ is declared after the scratch directory and the screen, so it is destroyed before them.
class DirBrowserTest : public ::testing::Test {
 protected:
  DirBrowserTest() {
    // The browser builds full names by appending to the path, so the root has to end in a slash.
    root_ = root.path() + "/";
    screen_.keys.OnKey = [this](const Key&) {
      seen_.push_back({HeadlessScreen::Snapshot(), browser_.Current, browser_.Top, browser_.Path});
    };
  }
  // Some tests have called Done already, and one never opens browser_ at all, so Done has to stand
  // both a repeat and an unused browser.
  ~DirBrowserTest() override { browser_.Done(); }

  // The colours and the root with its mask are set before the first Read fills the list. An empty
  // statusText makes the status line show the current path instead.
  void Open(const std::string& statusText = "Press [F1] for help") {
    browser_.SetColours(Normal, Highlight, statusText);
    browser_.Init(root_, "*.*");
    browser_.Read(root_);
  }
  // The window position and size must agree with the Area and Status constants above. Enough keys
  // have to be queued beforehand to end Show, since a wait on an empty script throws.
  void Show() {
    TextWindow window;
    OpenWindow(window, 2, 3, 53, 19, "(Directory info)", 1);
    browser_.Show();
    CloseWindow(window);
  }
  std::string Write(const std::string& name, std::size_t size = 1) {
    return root.Write(name, std::string(size, 'x'));
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (std::uint16_t i = 0; i < browser_.Count; ++i) names.push_back(browser_.Entry(i).Name);
    return names;
  }
  // Builds the expected status line: the two scroll marks, the count right-aligned in 4 columns, a
  // bar and the text. count may have at most 4 digits, because 4 - counter.size() is unsigned and
  // would wrap.
  static std::string Status(const std::string& marks, int count, const std::string& text) {
    std::string counter = std::to_string(count);
    counter.insert(0, 4 - counter.size(), ' ');
    return Padded(marks + counter + " " + Bar + " " + text, StatusRight - StatusLeft + 1);
  }

  ScratchDir root;
  std::string root_;
  HeadlessScreen screen_;
  DirBrowser browser_;
  std::vector<Seen> seen_;
};

// The first blank cell group holds the mark for entries above the window (0x1E), the second the
// mark for entries below it (0x1F). Here everything fits, so both are blank.
const std::string NoMarks = "   \xB3   \xB3 ";

// The result is 12 columns wide with the extension flush right: "txt" starts at column 10, while a
// single letter stands at column 12. A name too long for its part is cut and ends in "~", and a
// leading dot does not start an extension.
TEST(DirBrowserFormatTest, FormatNamePutsTheExtensionAtColumnTen) {
  EXPECT_EQ(FormatName("readme.txt"), "readme   txt");
  EXPECT_EQ(FormatName("a.b"), "a          b");
  EXPECT_EQ(FormatName("SUBDIR"), "SUBDIR      ");
  EXPECT_EQ(FormatName("abcdefgh.c"), "abcdefgh   c");
  EXPECT_EQ(FormatName("abcdefghij.c"), "abcdefghij c");
  // Host names longer than the column, and a leading dot.
  EXPECT_EQ(FormatName("a_long_name.txt"), "a_long_name~");
  EXPECT_EQ(FormatName(".profile"), ".profile    ");
}

// The value is divided by 1024 as long as it is above 1024, dropping the remainder. 2000000 gives
// 1953, still too large, then 1, so it shows as 1m; 2147483647 gives 2097151 and then 2047.
TEST(DirBrowserFormatTest, SizeStrDividesAbove1024) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "    0"},       {1024, " 1024"},    {1025, "   1k"},
      {2000000, "   1m"}, {1048576, "1024k"}, {2147483647, "2047m"},
  };
  for (auto [size, text] : cases) EXPECT_EQ(SizeStr(size), text) << size;
  // 1048576 / 1024 is 1024, not above it: it stays in k.
}

TEST(DirBrowserFormatTest, DateTimeStrKeepsLeadingBlanksAndZeros) {
  // 7 Mar 1993, 9:05:02 (the seconds are stored as halves).
  std::uint32_t date = ((1993u - 1980u) << 9) | (3u << 5) | 7u;
  // The date goes in the high 16 bits and the time in the low 16. A stored 1 in the seconds field
  // therefore reads as 2 seconds.
  std::uint32_t time = (9u << 11) | (5u << 5) | 1u;
  EXPECT_EQ(DateTimeStr(date << 16 | time), " 7 Mar 1993   9:05:02 ");
  EXPECT_EQ(DateTimeStr(date << 16 | time).size(), 22u);
  // 2107 - 1980 is 127, the largest value the seven year bits hold. 29 halves give 58 seconds.
  std::uint32_t late = ((2107u - 1980u) << 9) | (12u << 5) | 31u;
  EXPECT_EQ(DateTimeStr(late << 16 | (23u << 11) | (59u << 5) | 29u), "31 Dec 2107  23:59:58 ");
  // A damaged month.
  EXPECT_EQ(DateTimeStr(((13u << 5) | 1u) << 16), " 1 ??? 1980   0:00:00 ");
}

// The letters stand in bit order from the left: bit 0 is R and bit 5 is A, so 0x21 sets the first
// and the last.
TEST(DirBrowserFormatTest, AttrStrShowsTheSetBits) {
  EXPECT_EQ(AttrStr(0x20), "-----A");
  EXPECT_EQ(AttrStr(0x10), "----D-");
  EXPECT_EQ(AttrStr(0x3F), "RHSVDA");
  EXPECT_EQ(AttrStr(0x21), "R----A");
}

// A whole path must be shorter than the room to be kept, but a shortened one may fill it exactly.
// With room 20, "TEMP:/.../CCCC/DDDD/" takes all 20 columns; with 19, CCCC has to go too and 15
// columns remain.
TEST(DirBrowserFormatTest, ShortenPathDropsLeadingDirectories) {
  EXPECT_EQ(ShortenPath("TEMP:/", 36), "TEMP:/");
  EXPECT_EQ(ShortenPath("TEMP:/ONE/TWO/", 15), "TEMP:/ONE/TWO/");
  // Not shorter than the room: the root, ".../" and what fits of the rest.
  EXPECT_EQ(ShortenPath("TEMP:/ONE/TWO/", 14), "TEMP:/.../TWO/");
  EXPECT_EQ(ShortenPath("TEMP:/AAAA/BBBB/CCCC/DDDD/", 20), "TEMP:/.../CCCC/DDDD/");
  EXPECT_EQ(ShortenPath("TEMP:/AAAA/BBBB/CCCC/DDDD/", 19), "TEMP:/.../DDDD/");
  EXPECT_EQ(ShortenPath("/home/user/bbs/$TMP$/", 16), "/.../bbs/$TMP$/");
  // Nothing left to drop: the whole path.
  EXPECT_EQ(ShortenPath("TEMP:", 3), "TEMP:");
}

TEST(DirBrowserFormatTest, ChangeDirGoesDownAndUp) {
  EXPECT_EQ(ChangeDir("/a/b/", "SUB"), "/a/b/SUB/");
  EXPECT_EQ(ChangeDir("/a/b/SUB/", ".."), "/a/b/");
  // A host directory whose own name starts with a dot is gone into.
  EXPECT_EQ(ChangeDir("/a/", ".git"), "/a/.git/");
}

TEST_F(DirBrowserTest, TwoFilesAtTheRootAreListedWithoutDirUp) {
  // The odd second is deliberate input for the two-second steps: 9:05:03 is shown as 9:05:02. The
  // sizes 1025 and 1024 lie on either side of the change to k.
  SetTime(Write("README.TXT", 1025), 1993, 3, 7, 9, 5, 3);
  SetTime(Write("Prog.exe", 1024), 2001, 12, 25, 23, 59, 58);
  Open();
  ASSERT_EQ(browser_.Count, 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"prog.exe", "readme.txt"}));
  // Name is the lower-case form for display, while DiskName keeps the spelling on disk.
  EXPECT_EQ(browser_.Entry(1).DiskName, "README.TXT");
  screen_.keys.Press(KeyEscape);
  Show();

  ASSERT_EQ(seen_.size(), 1u);
  const Seen& shown = seen_[0];
  // Column 0 is kept for the tag mark. The name starts at column 1, the size at 14, the date at 21
  // and the attributes at 43, which the substr calls in later tests rely on.
  EXPECT_EQ(shown.Row(1), Padded(" prog     exe  1024  25 Dec 2001  23:59:58 -----A", 51));
  EXPECT_EQ(shown.Row(2), Padded(" readme   txt    1k   7 Mar 1993   9:05:02 -----A", 51));
  EXPECT_EQ(shown.Row(3), std::string(51, ' '));
  EXPECT_EQ(shown.RowAttr(1), Highlight);
  // Offset 50 is the last column: the highlight spans the whole row, not just its text.
  EXPECT_EQ(shown.RowAttr(1, 50), Highlight);
  EXPECT_EQ(shown.RowAttr(2), Normal);
  EXPECT_EQ(shown.Status(), Status(NoMarks, 2, "Press [F1] for help"));
  EXPECT_EQ(shown.cells[StatusRow * GridColumns + StatusLeft].attr, Highlight);
  // Escape: no entry, and the screen is as it was.
  EXPECT_EQ(browser_.Current, -1);
  EXPECT_EQ(HeadlessScreen::Text(StatusRow), std::string(80, ' '));
}

TEST_F(DirBrowserTest, DirectoriesComeFirstAndASubdirectoryHasDirUp) {
  Write("zeta.txt");
  Write("Sub/inner.txt");
  Write("Sub/Deeper/x");
  Open("");
  // Directories are shown in upper case and files in lower case, and the directory comes first
  // whatever its letter.
  EXPECT_EQ(Names(), (std::vector<std::string>{"SUB", "zeta.txt"}));
  // Enter on SUB, Enter on "(Dir up)", Escape.
  screen_.keys.Press(KeyEnter).Press(KeyEnter).Press(KeyEscape);
  Show();

  ASSERT_EQ(seen_.size(), 3u);
  EXPECT_EQ(seen_[0].Row(1).substr(0, 20), " SUB          <DIR> ");
  EXPECT_EQ(seen_[0].Row(1).substr(43, 6), "----D-");
  // The status line puts "TEMP:/" in place of the real root, so the scratch path is not shown.
  EXPECT_EQ(seen_[0].Status(), Status(NoMarks, 2, "TEMP:/"));

  EXPECT_EQ(seen_[1].path, root_ + "Sub/");
  EXPECT_EQ(seen_[1].Row(1).substr(0, 20), " (Dir up)     <DIR> ");
  EXPECT_EQ(seen_[1].Row(2).substr(0, 14), " DEEPER       ");
  EXPECT_EQ(seen_[1].Row(3).substr(0, 14), " inner    txt ");
  EXPECT_EQ(seen_[1].RowAttr(1), Highlight);
  // "(Dir up)" counts as an entry: with DEEPER and inner.txt the count is 3.
  EXPECT_EQ(seen_[1].Status(), Status(NoMarks, 3, "TEMP:/Sub/"));

  // Back at the root "(Dir up)" is hidden again.
  EXPECT_EQ(seen_[2].path, root_);
  EXPECT_EQ(seen_[2].Row(1).substr(0, 5), " SUB ");
  EXPECT_EQ(seen_[2].Status(), Status(NoMarks, 2, "TEMP:/"));
}

TEST_F(DirBrowserTest, EnterOnAFilePicksItAndKeepsThePathShown) {
  Write("a.txt");
  Write("Sub/b.txt");
  Write("Sub/c.txt");
  Open();
  // Directories come first: Enter goes into Sub, where Down twice passes
  // "(Dir up)" and b.txt.
  screen_.keys.Press(KeyEnter).PressExtended(ScanDown).PressExtended(ScanDown).Press(KeyEnter);
  Show();
  // Inside Sub, index 0 is "(Dir up)", 1 is b.txt and 2 is c.txt.
  EXPECT_EQ(browser_.Current, 2);
  EXPECT_EQ(browser_.Path, root_ + "Sub/");
  // The full name uses the spelling on disk, Sub, not the upper-case form that is displayed.
  EXPECT_EQ(browser_.FullName(2), root_ + "Sub/c.txt");
}

TEST_F(DirBrowserTest, EveryEntryOfALargeDirectoryIsRead) {
  // An archive of thousands of members unpacks to a directory as large.
  for (int i = 0; i < 3000; ++i) Write("f" + std::to_string(i));
  Open();
  ASSERT_EQ(browser_.Count, 3000);
  std::set<std::string> all;
  host::DirSearch search;
  // The expected set comes from the directory search itself, less "." and "..", which the list at
  // the root does not show.
  for (bool found = search.First(root_, "*.*"); found; found = search.Next())
    if (search.Entry().Name != "." && search.Entry().Name != "..") all.insert(search.Entry().Name);
  std::set<std::string> read;
  for (std::uint16_t i = 0; i < browser_.Count; ++i) read.insert(browser_.Entry(i).DiskName);
  EXPECT_EQ(read, all);
  // The strict comparison also rules out duplicates. The order is that of text, so f10 comes
  // before f2.
  for (std::uint16_t i = 1; i < browser_.Count; ++i)
    EXPECT_LT(browser_.Entry(i - 1).Name, browser_.Entry(i).Name);

  // End goes to the last entry and shows it on the last row; the counter
  // shows the count only.
  screen_.keys.PressExtended(ScanEnd).PressExtended(ScanHome).Press(KeyEscape);
  Show();
  ASSERT_EQ(seen_.size(), 3u);
  EXPECT_EQ(seen_[0].Status().substr(0, 13), "   \xB3 \x1F \xB3 3000");
  EXPECT_EQ(seen_[1].current, 2999);
  // With 17 rows, the last full page starts at entry 2983.
  EXPECT_EQ(seen_[1].top, 3000 - AreaRows);
  EXPECT_EQ(seen_[1].RowAttr(AreaRows), Highlight);
  EXPECT_EQ(seen_[1].Status().substr(0, 13), " \x1E \xB3   \xB3 3000");
  EXPECT_EQ(seen_[2].current, 0);
  EXPECT_EQ(seen_[2].top, 0);
}

// Past the 32,767 that a 16-bit cursor reaches: End, Up and Home still move
// to the entries they name.
TEST_F(DirBrowserTest, TheCursorReachesEveryEntryOfTheLargestList) {
  // More than a signed 16-bit index can hold, yet within the 65,535 of the unsigned one used by
  // the loops here.
  constexpr int Files = 40000;
  // Starting at 100000 gives the names equal length, so their text order is also their numeric
  // order. Size 0 keeps so many files cheap.
  for (int i = 0; i < Files; ++i) Write("f" + std::to_string(100000 + i), 0);
  Open();
  ASSERT_EQ(browser_.Count, Files);
  for (std::uint16_t i = 1; i < browser_.Count; ++i)
    ASSERT_LT(browser_.Entry(i - 1).Name, browser_.Entry(i).Name);
  screen_.keys.PressExtended(ScanEnd).PressExtended(ScanUp).PressExtended(ScanHome).Press(
      KeyEscape);
  Show();
  ASSERT_EQ(seen_.size(), 4u);
  EXPECT_EQ(seen_[1].current, Files - 1);
  EXPECT_EQ(seen_[1].top, Files - AreaRows);
  EXPECT_EQ(seen_[1].RowAttr(AreaRows), Highlight);
  EXPECT_EQ(seen_[2].current, Files - 2);
  EXPECT_EQ(seen_[3].current, 0);
}

TEST_F(DirBrowserTest, MovingScrollsOneRowAndStopsAtTheEnds) {
  // The leading zero makes entry n carry the name f followed by n, so rows can be checked by
  // number.
  for (int i = 0; i < 20; ++i) Write("f" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  Open();
  screen_.keys.PressExtended(ScanUp);                                 // nothing above
  for (int i = 0; i < 17; ++i) screen_.keys.PressExtended(ScanDown);  // past the last row
  screen_.keys.PressExtended(ScanPgDn).PressExtended(ScanPgDn);       // 8 each, stops at 19
  screen_.keys.PressExtended(ScanPgUp).Press(KeyEscape);
  Show();
  // One Up, 17 Downs, two PgDns, one PgUp and Escape make 22 keys.
  ASSERT_EQ(seen_.size(), 22u);
  EXPECT_EQ(seen_[1].current, 0);
  // After Up and 16 Downs the cursor is on the 17th and last row; the next Down has to scroll.
  EXPECT_EQ(seen_[17].current, 16);
  EXPECT_EQ(seen_[17].top, 0);
  EXPECT_EQ(seen_[18].current, 17);
  EXPECT_EQ(seen_[18].top, 1);
  EXPECT_EQ(seen_[18].Row(1).substr(0, 4), " f01");
  EXPECT_EQ(seen_[18].Row(17).substr(0, 4), " f17");
  EXPECT_EQ(seen_[18].RowAttr(17), Highlight);
  EXPECT_EQ(seen_[18].RowAttr(16), Normal);
  // 17 + 8 would be 25, so the cursor stops at 19 and the first entry shown becomes 20 - 17 = 3.
  EXPECT_EQ(seen_[19].current, 19);
  EXPECT_EQ(seen_[19].top, 3);
  EXPECT_EQ(seen_[20].current, 19);
  // 19 - 8 is 11, which is still within the visible entries 3 to 19, so the list does not scroll.
  EXPECT_EQ(seen_[21].current, 11);
  EXPECT_EQ(seen_[21].top, 3);
  EXPECT_EQ(seen_[21].Row(17).substr(0, 4), " f19");
}

TEST_F(DirBrowserTest, TabMarksFilesButNotDirectories) {
  Write("Sub/x");
  Write("file.txt");
  Open();
  screen_.keys
      .Press(KeyTab)  // on SUB: nothing
      .PressExtended(ScanDown)
      .Press(KeyTab)
      .Press(KeyTab)
      .Press(KeyEscape);
  Show();
  ASSERT_EQ(seen_.size(), 5u);
  EXPECT_EQ(seen_[1].Row(1)[0], ' ');
  EXPECT_FALSE(browser_.Entry(0).Tagged);
  // The first Tab on the file sets the mark in column 0 and the second takes it away. Neither
  // moves the cursor.
  EXPECT_EQ(seen_[3].Row(2)[0], '\x10');
  EXPECT_EQ(seen_[3].RowAttr(2), Highlight);
  EXPECT_EQ(seen_[4].Row(2)[0], ' ');
}

// A hook type as the describer derives it: marked entries in their own
// colour, F1 and one extended key counted.
class MarkingBrowser : public DirBrowser {
 public:
  // Called while an entry is being read: the new entry already stands at index Count, but Count
  // has not yet been raised to include it. The answer is kept in the entry's Marked field. The
  // comparison uses the lower-case display name, so FILE_ID.DIZ on disk matches.
  bool IsMarked() override { return Entry(Count).Name == "file_id.diz"; }
  // Gives the colour of a row that is not under the cursor; the highlight replaces it on the
  // current row.
  std::uint8_t EntryAttr(std::uint8_t normal, bool marked) override {
    return marked ? 0x1D : normal;
  }
  bool ExtendedKey(std::uint8_t code) override {
    keys.push_back(code);
    return true;
  }
  void Help() override { ++helps; }
  void BeforeRead() override { ++reads; }
  std::vector<std::uint8_t> keys;
  int helps = 0;
  int reads = 0;
};

TEST_F(DirBrowserTest, HooksDecideColoursKeysAndHelp) {
  Write("a.txt");
  Write("FILE_ID.DIZ");
  Write("z.txt");
  MarkingBrowser browser;
  browser.SetColours(Normal, Highlight, "x");
  browser.Init(root_, "*.*");
  browser.Read(root_);
  EXPECT_EQ(browser.reads, 1);
  ASSERT_EQ(browser.Count, 3);
  EXPECT_TRUE(browser.Entry(1).Marked);
  // Replaces the fixture's hook, which would record browser_ instead of this local browser. The
  // browser is captured by reference, so no key may be taken after the test body ends.
  screen_.keys.OnKey = [&](const Key&) {
    seen_.push_back({HeadlessScreen::Snapshot(), browser.Current, browser.Top, browser.Path});
  };
  screen_.keys.PressExtended(ScanF1).PressExtended(ScanAltI).PressExtended(ScanDown).Press(
      KeyEscape);
  TextWindow window;
  OpenWindow(window, 2, 3, 53, 19, "(Directory info)", 1);
  browser.Show();
  CloseWindow(window);
  ASSERT_EQ(seen_.size(), 4u);
  EXPECT_EQ(seen_[0].RowAttr(1), Highlight);
  EXPECT_EQ(seen_[0].RowAttr(2), 0x1D);
  EXPECT_EQ(seen_[0].RowAttr(2, 50), 0x1D);
  EXPECT_EQ(seen_[0].RowAttr(3), Normal);
  // On the marked entry the highlight wins.
  EXPECT_EQ(seen_[3].RowAttr(2), Highlight);
  EXPECT_EQ(seen_[3].RowAttr(1), Normal);
  EXPECT_EQ(browser.helps, 1);
  // F1 went to Help and Down was handled by the browser itself, so only Alt-I reached ExtendedKey.
  EXPECT_EQ(browser.keys, std::vector<std::uint8_t>{ScanAltI});
  browser.Done();
}

TEST_F(DirBrowserTest, LinksAndOtherEntriesAreListedButNeverEnteredOrPicked) {
  ScratchDir outside;
  outside.Write("secret.txt", "private");
  std::filesystem::create_symlink(outside / "secret.txt", root_ + "FILE_ID.DIZ");
  std::filesystem::create_directory_symlink(outside.path(), root_ + "Away");
  ASSERT_EQ(::mkfifo((root_ + "pipe").c_str(), 0600), 0);
  Write("real.txt");
  Open();
  // The link to a directory sorts among the files and is shown in lower case, because the search
  // reports the link itself and not its target.
  ASSERT_EQ(Names(), (std::vector<std::string>{"away", "file_id.diz", "pipe", "real.txt"}));
  EXPECT_FALSE(IsDirectoryEntry(browser_.Entry(0)));
  EXPECT_FALSE(IsPlainFileEntry(browser_.Entry(1)));
  EXPECT_TRUE(IsPlainFileEntry(browser_.Entry(3)));
  // Enter on each of the three does nothing; Enter on real.txt picks it.
  screen_.keys.Press(KeyEnter)
      .PressExtended(ScanDown)
      .Press(KeyEnter)
      .PressExtended(ScanDown)
      .Press(KeyEnter)
      .PressExtended(ScanDown)
      .Press(KeyEnter);
  Show();
  // Seven snapshots prove that none of the first three Enters ended Show; an early pick would have
  // left keys unread.
  ASSERT_EQ(seen_.size(), 7u);
  EXPECT_EQ(seen_[1].path, root_);
  EXPECT_EQ(seen_[1].current, 0);
  EXPECT_EQ(seen_[0].Row(1).substr(43, 6), "------");
  EXPECT_EQ(browser_.Current, 3);
  EXPECT_EQ(browser_.Path, root_);
}

TEST_F(DirBrowserTest, ControlCharactersInNamesShowAsGlyphs) {
  Write("a\nb\rc");
  Write("d.txt");
  Open();
  screen_.keys.Press(KeyEscape);
  Show();
  ASSERT_EQ(seen_.size(), 1u);
  // Each control character takes one cell, so the five-byte name fills five columns. If the
  // newline moved the cursor, the next entry would not be on row 2.
  EXPECT_EQ(seen_[0].Row(1).substr(0, 14), " a\nb\rc        ");
  EXPECT_EQ(seen_[0].Row(2).substr(0, 14), " d        txt ");
  EXPECT_EQ(seen_[0].Row(3), std::string(51, ' '));
}

TEST_F(DirBrowserTest, FreeEntriesAndDoneEmptyTheBrowser) {
  Write("a");
  Write("b");
  Open();
  browser_.Current = 1;
  // Empties the list and resets the cursor but keeps the table, so the browser can be read again
  // without another Init.
  browser_.FreeEntries();
  EXPECT_EQ(browser_.Count, 0);
  EXPECT_EQ(browser_.Current, 0);
  browser_.Read("");
  EXPECT_EQ(browser_.Count, 2);
  EXPECT_EQ(browser_.Root, root_);
  // Done gives up the table as well, which is why the Read after it finds nothing to fill.
  browser_.Done();
  EXPECT_EQ(browser_.Count, 0);
  EXPECT_FALSE(browser_.Entries);
  browser_.Read("");  // without a table: empty, no harm
  EXPECT_EQ(browser_.Count, 0);
}

}  // namespace
}  // namespace sb
