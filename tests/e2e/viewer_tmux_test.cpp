// The real nc_sb on a real terminal (tmux at 80 x 25): what a user of a file
// manager sees, key by key, and the terminal given back at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "e2e/tmux_pane.h"
#include "support/test_support.h"

namespace sbtest {
namespace {

// Printed on the normal screen before the viewer starts and looked for on the first line once it
// has ended. ViewerScript pastes it into a single-quoted printf format, so it must hold no quote,
// percent sign or backslash.
const std::string Marker = "BEFORE-MARK";

// The pane's script: a line on the normal screen, the viewer, then its exit
// code, and the pane stays so that it can be read.
std::string ViewerScript(const std::string& spec, bool noColour) {
  // SORBEL is removed either way, and NO_COLOR is either set to 1 or removed, so that neither
  // reaches the viewer from the environment the tests run in.
  std::string env = noColour ? "env -u SORBEL NO_COLOR=1" : "env -u SORBEL -u NO_COLOR";
  return "printf '" + Marker + "\\n'\n" + env + " TERM=screen-256color TZ=UTC " +
         ShellQuoted(BinaryPath("nc_sb")) + " " + ShellQuoted(spec) +
         "\necho \"EXIT=$?\"\nexec sleep 600\n";
}

// What nc_sb --print gives for the file: the lines the window lists.
std::vector<std::string> PrintedLines(const std::string& path) {
  // The time zone must be the one ViewerScript sets: the lists hold file times, and the window's
  // lines are compared with these.
  RunOutput run = RunCommand(BinaryPath("nc_sb"), {"--print", path}, {"TZ=UTC", "SORBEL="});
  // EXPECT rather than ASSERT, because a fatal assertion can only return from a void function.
  // After a failure the lines are still returned.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Glyphs gives cells up to the right edge of an area, so a short line comes back padded with
// blanks. Both sides of a comparison pass through here, which also means that a difference in
// trailing blanks goes unseen.
std::string TrimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The list area of a window, as the terminal shows it.
struct ListArea {
  // Columns and rows count from 0 and both ends belong to the area: FileList has rows 10 to 18, so
  // 9 lines of 69 cells, and ArchiveList rows 4 to 19, so 16 lines of 73 cells.
  int left, right, top, bottom, statusRow, statusLeft, statusRight;
};
constexpr ListArea FileList{5, 73, 10, 18, 20, 4, 74};
constexpr ListArea ArchiveList{3, 75, 4, 19, 21, 2, 76};

// Compares each row of the area with the line of the same index, counted from the top. Lines
// beyond the area's height are not compared, so a long list is checked for its first page only.
void ExpectListShows(const PaneRows& rows, const ListArea& area,
                     const std::vector<std::string>& lines) {
  for (int y = area.top; y <= area.bottom; ++y) {
    std::size_t index = static_cast<std::size_t>(y - area.top);
    // Rows below the last line must be blank: with 3 lines in FileList, indexes 3 to 8 expect an
    // empty string, so leftovers of an earlier drawing fail.
    std::string expected = index < lines.size() ? lines[index] : "";
    EXPECT_EQ(TrimmedRight(Glyphs(rows, y, area.left, area.right)), TrimmedRight(expected))
        << "list row " << index;
  }
}

// The same comparison as ExpectListShows, but as an answer instead of test failures. It is polled
// while the screen is being redrawn, when a mismatch is no fault yet.
bool ListShows(const PaneRows& rows, const ListArea& area, const std::vector<std::string>& lines) {
  for (int y = area.top; y <= area.bottom; ++y) {
    std::size_t index = static_cast<std::size_t>(y - area.top);
    std::string expected = index < lines.size() ? lines[index] : "";
    if (TrimmedRight(Glyphs(rows, y, area.left, area.right)) != TrimmedRight(expected))
      return false;
  }
  return true;
}

std::string StatusLine(const PaneRows& rows, const ListArea& area) {
  return TrimmedRight(Glyphs(rows, area.statusRow, area.statusLeft, area.statusRight));
}

// Each number is set right in four places: Counter(2, 12) gives "   2/  12".
std::string Counter(std::size_t current, std::size_t count) {
  auto right4 = [](std::size_t n) {
    std::string s = std::to_string(n);
    // The size is tested before the subtraction because 4 - s.size() is unsigned and would wrap
    // for five digits or more. Such a number is written whole.
    return std::string(s.size() < 4 ? 4 - s.size() : 0, ' ') + s;
  };
  return right4(current) + "/" + right4(count);
}

class ViewerTerminalTest : public ::testing::Test {
 protected:
  // Starts the viewer on spec and waits for the window with this title.
  void Start(const std::string& spec, const std::string& title, bool noColour = false) {
    pane_ = std::make_unique<TmuxPane>(ViewerScript(spec, noColour));
    ASSERT_TRUE(pane_->Started()) << pane_->Error();
    ASSERT_TRUE(pane_->WaitFor(title)) << pane_->Text();
    // The status line or the prompt comes last: then the window is whole.
    ASSERT_TRUE(pane_->WaitUntil([](const std::string& text) {
      return text.find("[ESC] = exit.") != std::string::npos ||
             text.find("continue..") != std::string::npos;
    })) << pane_->Text();
  }
  // Escape, then the exit code 0 and the previous screen, nothing of the
  // window left on it.
  void ExpectEscapeEndsTheProgram(const std::string& key = "Escape") {
    pane_->Send({key});
    ASSERT_TRUE(pane_->WaitFor("EXIT=")) << pane_->Text();
    std::string text = pane_->Text();
    std::istringstream in(text);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, Marker) << text;
    EXPECT_EQ(second, "EXIT=0") << text;
    EXPECT_EQ(text.find("\u2554"), std::string::npos) << text;  // no frame corner
  }
  // The legend; an archive's listing adds the lines of its keys.
  void ExpectColumnHelp(bool listing = false) {
    pane_->Send({"F1"});
    ASSERT_TRUE(pane_->WaitFor("(Help)")) << pane_->Text();
    ASSERT_TRUE(pane_->WaitFor("continue..")) << pane_->Text();
    PaneRows rows = pane_->Cells();
    EXPECT_EQ(Glyphs(rows, 6, 19, 60), "\u2554\u2550(Help)" + Repeat("\u2550", 33) + "\u2557");
    const char* legend[] = {
        " Orig    = Original size",      " Methode = Compression methode",
        " Comp    = Compressed size",    " Time    = Original file time",
        " Date    = Original file date", " CRC     = CRC of file",
        " Name    = Original filename",  " Sec     = Security. -AV or -EV",
    };
    for (int i = 0; i < 8; ++i) EXPECT_EQ(TrimmedRight(Glyphs(rows, 8 + i, 20, 59)), legend[i]);
    const int prompt = listing ? 18 : 17;
    if (listing) {
      EXPECT_EQ(TrimmedRight(Glyphs(rows, 16, 20, 59)), " Enter   = Text of the member");
      EXPECT_EQ(TrimmedRight(Glyphs(rows, 17, 20, 59)), " I       = What the member is");
    }
    EXPECT_EQ(TrimmedRight(Glyphs(rows, prompt, 20, 59)), " Press [ANY KEY] to continue..");
    EXPECT_TRUE(HasAttr(rows[6][19], 0x1B));
    EXPECT_TRUE(HasAttr(rows[8][21], 0x1F));
    EXPECT_TRUE(HasAttr(rows[prompt][21], 0x70));
    pane_->Send({"x"});
    ASSERT_TRUE(pane_->WaitGone("continue..")) << pane_->Text();
  }
  static std::string Repeat(const std::string& glyph, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += glyph;
    return all;
  }

  std::unique_ptr<TmuxPane> pane_;
};

TEST_F(ViewerTerminalTest, ZipArchiveListingColumnHelpAndEscape) {
  std::string zip = FixturePath("archive/deflated.zip");
  ASSERT_NO_FATAL_FAILURE(Start(zip, "(Compressed file info)"));
  std::vector<std::string> lines = PrintedLines(zip);
  ASSERT_GE(lines.size(), 8u);

  PaneRows rows = pane_->Cells();
  EXPECT_EQ(Glyphs(rows, 2, 1, 24), "\u2554\u2550(Compressed file info)");
  EXPECT_EQ(rows[2][77].glyph, "\u2557");
  EXPECT_EQ(rows[22][1].glyph, "\u255A");
  EXPECT_EQ(rows[22][77].glyph, "\u255D");
  ExpectListShows(rows, ArchiveList, lines);
  EXPECT_EQ(StatusLine(rows, ArchiveList), "   \u2502   \u2502 " + Counter(2, lines.size()) +
                                               " \u2502 deflated.zip \u2502 [F1] = help, "
                                               "[ESC] = exit.");
  // Colours: frame light cyan on blue, text white on blue, the highlighted
  // heading and the status line black on grey, the shadow black.
  EXPECT_TRUE(HasAttr(rows[2][1], 0x1B));
  EXPECT_TRUE(HasAttr(rows[4][3], 0x1F));
  EXPECT_TRUE(HasAttr(rows[5][3], 0x70));
  EXPECT_TRUE(HasAttr(rows[6][3], 0x1F));
  EXPECT_TRUE(HasAttr(rows[21][2], 0x70));
  EXPECT_TRUE(HasAttr(rows[10][78], 0x00));
  EXPECT_TRUE(HasAttr(rows[23][5], 0x00));
  EXPECT_TRUE(HasAttr(rows[10][0], 0x07));

  ASSERT_NO_FATAL_FAILURE(ExpectColumnHelp(true));
  pane_->WaitUntil(
      [&](const std::string&) { return ListShows(pane_->Cells(), ArchiveList, lines); });
  ExpectListShows(pane_->Cells(), ArchiveList, lines);
  pane_->Send({"Enter"});  // does nothing
  ExpectEscapeEndsTheProgram();
}

TEST_F(ViewerTerminalTest, ArjArchiveListing) {
  std::string arj = FixturePath("archive/plain.arj");
  ASSERT_NO_FATAL_FAILURE(Start(arj, "(Compressed file info)"));
  std::vector<std::string> lines = PrintedLines(arj);
  PaneRows rows = pane_->Cells();
  ExpectListShows(rows, ArchiveList, lines);
  // Screen row 7 is the list's fourth line. Its text is written out here because the comparison
  // with --print would pass if both were wrong in the same way.
  EXPECT_EQ(TrimmedRight(Glyphs(rows, 7, 3, 75)),
            "    23 Stored         23 12:30:44 15 Aug 1994 038B7131 HELLO.TXT");
  EXPECT_EQ(StatusLine(rows, ArchiveList), "   \u2502   \u2502 " + Counter(2, lines.size()) +
                                               " \u2502 plain.arj    \u2502 [F1] = help, "
                                               "[ESC] = exit.");
  ExpectEscapeEndsTheProgram();
}

// The kinds added after the older ones, in the same two windows: each list
// shows what --print gives, property lines and a SAUCE record's lines too.
TEST_F(ViewerTerminalTest, LaterKindsInTheirWindows) {
  struct Case {
    const char* fixture;
    const char* title;
    const char* shownName;
    const char* expectedLine;  // one line that the list must hold
  } cases[] = {
      {"archive/rar15_flags.rar", "(Compressed file info)", "rar15_flags.rar", " Archive   :"},
      {"archive/7z_plain.7z", "(Compressed file info)", "7z_plain.7z", " Compressor: 7-Zip"},
      {"archive/cpm_plain.lbr", "(Compressed file info)", "cpm_plain.lbr", " Compressor: LBR"},
      {"ident/bbs/sauce_ansi.ans", "(File info)", "sauce_ansi.ans", "SAUCE: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    std::string path = FixturePath(c.fixture);
    bool archive = std::string(c.title) == "(Compressed file info)";
    ASSERT_NO_FATAL_FAILURE(Start(path, c.title));
    std::vector<std::string> lines = PrintedLines(path);
    bool holds = false;
    // The search covers all printed lines, also those below the visible page. It shows that the
    // kind's own lines are there at all, where ExpectListShows only shows that window and print
    // agree.
    for (const std::string& line : lines)
      holds = holds || line.find(c.expectedLine) != std::string::npos;
    EXPECT_TRUE(holds) << c.expectedLine;
    const ListArea& area = archive ? ArchiveList : FileList;
    PaneRows rows = pane_->Cells();
    ExpectListShows(rows, area, lines);
    EXPECT_NE(StatusLine(rows, area).find(c.shownName), std::string::npos)
        << StatusLine(rows, area);
    ExpectEscapeEndsTheProgram();
  }
}

TEST_F(ViewerTerminalTest, GifFileInfoWithColumnHelp) {
  std::string gif = FixturePath("viewer/logo.gif");
  ASSERT_NO_FATAL_FAILURE(Start(gif, "(File info)"));
  std::vector<std::string> lines = PrintedLines(gif);
  // Guards the indexes 1 and 2 used next.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], " logo.gif:");
  EXPECT_NE(lines[2].find("GIF"), std::string::npos) << lines[2];

  PaneRows rows = pane_->Cells();
  EXPECT_EQ(Glyphs(rows, 8, 3, 15), "\u2554\u2550(File info)");
  EXPECT_EQ(rows[8][75].glyph, "\u2557");
  EXPECT_EQ(rows[21][3].glyph, "\u255A");
  ExpectListShows(rows, FileList, lines);
  EXPECT_TRUE(HasAttr(rows[10][5], 0x1F));
  EXPECT_TRUE(HasAttr(rows[11][5], 0x70));
  EXPECT_EQ(StatusLine(rows, FileList), "   \u2502   \u2502 " + Counter(2, lines.size()) +
                                            " \u2502 logo.gif \u2502 [F1] = help, [ESC] = exit.");
  ASSERT_NO_FATAL_FAILURE(ExpectColumnHelp());
  pane_->WaitUntil([&](const std::string&) { return ListShows(pane_->Cells(), FileList, lines); });
  ExpectListShows(pane_->Cells(), FileList, lines);
  ExpectEscapeEndsTheProgram();
}

TEST_F(ViewerTerminalTest, FileOfNoKnownKind) {
  ScratchDir dir;
  std::string file = dir.Write("MYSTERY.QQ9", "\x01\x02\xff\xff");
  ASSERT_NO_FATAL_FAILURE(Start(file, "(File info)"));
  PaneRows rows = pane_->Cells();
  // Written out instead of taken from --print, so the wording itself is checked. The six rows
  // below must be blank.
  ExpectListShows(rows, FileList, {"", " MYSTERY.QQ9:", "    Unknown filetype. No information."});
  EXPECT_EQ(StatusLine(rows, FileList),
            "   \u2502   \u2502    2/   3 \u2502 MYSTERY.QQ9 \u2502 [F1] = help, [ESC] = exit.");
  ExpectEscapeEndsTheProgram();
}

TEST_F(ViewerTerminalTest, MissingFile) {
  ScratchDir dir;
  // Neither DATA nor the file is made. The message is expected to name only the last part of the
  // path.
  ASSERT_NO_FATAL_FAILURE(Start(dir / "DATA/GONE.ZIP", "(Error)"));
  PaneRows rows = pane_->Cells();
  EXPECT_EQ(Glyphs(rows, 9, 9, 17), "\u2554\u2550(Error)");
  EXPECT_EQ(rows[9][50].glyph, "\u2557");
  // The message has 24 characters, so 8 blanks on each side centre it in the 40 cells of columns
  // 10 to 49.
  EXPECT_EQ(Glyphs(rows, 11, 10, 49),
            std::string(8, ' ') + "File GONE.ZIP not found." + std::string(8, ' '));
  EXPECT_EQ(TrimmedRight(Glyphs(rows, 13, 10, 49)), " Press [ANY KEY] to continue..");
  EXPECT_TRUE(HasAttr(rows[9][9], 0x4F));
  EXPECT_TRUE(HasAttr(rows[11][20], 0x4F));
  EXPECT_TRUE(HasAttr(rows[13][11], 0x70));
  // Any key closes the error window, and the exit code is expected to be 0 even though the file
  // was missing.
  ExpectEscapeEndsTheProgram("a");
}

// Enter on a member of the listing: its text, decoded in memory, in the
// "(View file)" window; Escape goes back to the listing as it was.
TEST_F(ViewerTerminalTest, EnterShowsAMembersTextAndEscapeGoesBack) {
  SB_NEED_PROGRAM("zip");
  ScratchDir dir;
  dir.Write("README.TXT", "Welcome to the archive.\r\n\tTabbed line\r\nLast line\r\n");
  dir.Write("NOTES.TXT", "notes\r\n");
  RunOutput zip = RunCommand(NeededProgram("zip"), {"-q", "-9", "-X", "-j", dir / "DOCS.ZIP",
                                                    dir / "README.TXT", dir / "NOTES.TXT"});
  ASSERT_EQ(zip.exitCode, 0) << zip.err;
  ASSERT_NO_FATAL_FAILURE(Start(dir / "DOCS.ZIP", "(Compressed file info)"));
  std::vector<std::string> lines = PrintedLines(dir / "DOCS.ZIP");
  ASSERT_GE(lines.size(), 5u);
  ASSERT_NE(lines[3].find("README.TXT"), std::string::npos) << lines[3];

  // Down twice from the heading to README.TXT, the first member.
  pane_->Send({"Down", "Down"});
  ASSERT_TRUE(pane_->WaitFor(Counter(4, lines.size()))) << pane_->Text();
  PaneRows listing = pane_->Cells();
  EXPECT_TRUE(HasAttr(listing[7][3], 0x70));
  pane_->Send({"Enter"});
  ASSERT_TRUE(pane_->WaitFor("(View file)")) << pane_->Text();
  // The status line comes after the text: then the view is whole.
  ASSERT_TRUE(pane_->WaitUntil([](const std::string& text) {
    return text.find("Last line") != std::string::npos &&
           text.find("1/   3 \u2502 README.TXT") != std::string::npos;
  })) << pane_->Text();
  PaneRows rows = pane_->Cells();
  EXPECT_EQ(Glyphs(rows, 0, 0, 12), "\u2554\u2550(View file)");
  EXPECT_EQ(TrimmedRight(Glyphs(rows, 2, 2, 77)), "Welcome to the archive.");
  EXPECT_EQ(TrimmedRight(Glyphs(rows, 3, 2, 77)), "        Tabbed line");
  EXPECT_EQ(TrimmedRight(Glyphs(rows, 4, 2, 77)), "Last line");
  EXPECT_EQ(TrimmedRight(Glyphs(rows, 23, 1, 78)),
            "   \u2502   \u2502    1/   3 \u2502 README.TXT \u2502 [F1] = help, [ESC] = exit.");

  pane_->Send({"Escape"});
  ASSERT_TRUE(pane_->WaitGone("(View file)")) << pane_->Text();
  ASSERT_TRUE(pane_->WaitUntil([&](const std::string&) {
    return ListShows(pane_->Cells(), ArchiveList, lines);
  })) << pane_->Text();
  rows = pane_->Cells();
  EXPECT_EQ(StatusLine(rows, ArchiveList), "   \u2502   \u2502 " + Counter(4, lines.size()) +
                                               " \u2502 DOCS.ZIP     \u2502 [F1] = help, "
                                               "[ESC] = exit.");
  EXPECT_TRUE(HasAttr(rows[7][3], 0x70));
  EXPECT_TRUE(HasAttr(rows[6][3], 0x1F));
  ExpectEscapeEndsTheProgram();
}

// The key I on a member: what it is, in a window over the listing, again
// inside each archive that is a member. GAME.ZIP holds SETUP.ARJ, which
// holds SOUND.LZH, which holds MUSIC.MOD: three times I shows the MOD's
// lines, as nc_sb shows the MOD on disk, and three times Escape goes back
// to GAME.ZIP's listing with SETUP.ARJ still highlighted.
TEST_F(ViewerTerminalTest, TheKeyIShowsAMemberThreeArchivesDeepAndEscapeComesBack) {
  const std::string game = FixturePath("viewer/GAME.ZIP");
  ASSERT_NO_FATAL_FAILURE(Start(game, "(Compressed file info)"));
  std::vector<std::string> lines = PrintedLines(game);
  ASSERT_GE(lines.size(), 6u);
  ASSERT_NE(lines[4].find("SETUP.ARJ"), std::string::npos) << lines[4];
  ScratchDir dir;
  std::filesystem::copy_file(FixturePath("ident/song.MOD"), dir / "MUSIC.MOD");
  std::vector<std::string> mod = PrintedLines(dir / "MUSIC.MOD");
  ASSERT_EQ(mod.size(), 3u);

  pane_->Send({"Down", "Down", "Down"});
  ASSERT_TRUE(pane_->WaitFor(Counter(5, lines.size()))) << pane_->Text();
  PaneRows outer = pane_->Cells();
  EXPECT_TRUE(HasAttr(outer[8][3], 0x70));
  pane_->Send({"I"});
  ASSERT_TRUE(pane_->WaitFor(" GAME.ZIP//SETUP.ARJ ")) << pane_->Text();
  ASSERT_TRUE(pane_->WaitFor(" SETUP.ARJ    \u2502 [F1]")) << pane_->Text();
  pane_->Send({"Down", "Down", "i"});
  ASSERT_TRUE(pane_->WaitFor(" GAME.ZIP//SETUP.ARJ//SOUND.LZH ")) << pane_->Text();
  ASSERT_TRUE(pane_->WaitFor(" SOUND.LZH    \u2502 [F1]")) << pane_->Text();
  pane_->Send({"Down", "Down", "I"});
  ASSERT_TRUE(pane_->WaitFor("(File info)")) << pane_->Text();
  ASSERT_TRUE(pane_->WaitFor(" MUSIC.MOD \u2502 [F1]")) << pane_->Text();
  PaneRows rows = pane_->Cells();
  EXPECT_EQ(TrimmedRight(Glyphs(rows, FileList.top, FileList.left, FileList.right)),
            " GAME.ZIP//SETUP.ARJ//SOUND.LZH//MUSIC.MOD");
  EXPECT_EQ(TrimmedRight(Glyphs(rows, FileList.top + 1, FileList.left, FileList.right)), mod[1]);
  EXPECT_EQ(TrimmedRight(Glyphs(rows, FileList.top + 2, FileList.left, FileList.right)), mod[2]);
  EXPECT_EQ(mod[2], "    MOD music file title: Tiny test tune");
  EXPECT_TRUE(HasAttr(rows[FileList.top + 1][FileList.left], 0x70));

  pane_->Send({"Escape"});
  ASSERT_TRUE(pane_->WaitGone("(File info)")) << pane_->Text();
  pane_->Send({"Escape"});
  ASSERT_TRUE(pane_->WaitGone("//SOUND.LZH")) << pane_->Text();
  pane_->Send({"Escape"});
  ASSERT_TRUE(pane_->WaitGone("//SETUP.ARJ")) << pane_->Text();
  ASSERT_TRUE(pane_->WaitUntil([&](const std::string&) {
    return ListShows(pane_->Cells(), ArchiveList, lines);
  })) << pane_->Text();
  rows = pane_->Cells();
  EXPECT_EQ(StatusLine(rows, ArchiveList), "   \u2502   \u2502 " + Counter(5, lines.size()) +
                                               " \u2502 GAME.ZIP     \u2502 [F1] = help, "
                                               "[ESC] = exit.");
  EXPECT_TRUE(HasAttr(rows[8][3], 0x70));
  EXPECT_TRUE(HasAttr(rows[7][3], 0x1F));

  // The encrypted member says why in one line.
  pane_->Send({"Down", "I"});
  ASSERT_TRUE(pane_->WaitFor(" SECRET.TXT: encrypted, not shown")) << pane_->Text();
  rows = pane_->Cells();
  EXPECT_EQ(TrimmedRight(Glyphs(rows, FileList.top, FileList.left, FileList.right)),
            " GAME.ZIP//SECRET.TXT");
  pane_->Send({"Escape"});
  ASSERT_TRUE(pane_->WaitGone("(File info)")) << pane_->Text();
  ExpectEscapeEndsTheProgram();
}

// NO_COLOR: the monochrome schemes on a terminal that shows no colour at
// all: frame and text in reverse video (70h), the highlight and the status
// line bright (0Fh).
TEST_F(ViewerTerminalTest, NoColorShowsTheMonochromeScheme) {
  std::string zip = FixturePath("archive/deflated.zip");
  ASSERT_NO_FATAL_FAILURE(Start(zip, "(Compressed file info)", true));
  PaneRows rows = pane_->Cells();
  // The whole screen is searched, not just the window, and the first cell with a colour of its own
  // ends the test. A value of -1 in both fields is a cell in the terminal's default colours.
  for (const auto& row : rows)
    for (const PaneCell& cell : row) ASSERT_TRUE(cell.fg == -1 && cell.bg == -1) << cell.glyph;
  const PaneCell& frame = rows[2][1];
  EXPECT_EQ(frame.glyph, "\u2554");
  EXPECT_TRUE(frame.reverse && !frame.bold);
  EXPECT_TRUE(rows[4][3].reverse && !rows[4][3].bold);       // text 70h
  EXPECT_TRUE(!rows[5][3].reverse && rows[5][3].bold);       // highlight 0Fh
  EXPECT_TRUE(!rows[21][2].reverse && rows[21][2].bold);     // status 0Fh
  EXPECT_TRUE(!rows[10][78].reverse && !rows[10][78].bold);  // shadow 00h
  ExpectEscapeEndsTheProgram();
}

}  // namespace
}  // namespace sbtest
