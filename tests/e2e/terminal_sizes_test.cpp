// nc_sb on the terminals people have today: larger and smaller than the PC
// screen, resized while the window is open, with a character set that is not
// UTF-8, and with no alternate screen in the terminal's entry. At 80 x 25 and
// below the window is the PC screen's drawing; a larger terminal gives the
// archive window its extra rows and columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/tmux_pane.h"
#include "support/test_support.h"

namespace {

using sbtest::ShellQuoted;
using sbtest::TmuxPane;

class TerminalSizesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SB_NEED_PROGRAM("tmux");
    scratch_.Write("SORBEL.DAT", "TXT Plain text\r\n");
    file_ = sbtest::FixturePath("archive/zoo_plain.zoo");
  }
  std::string Script(const std::string& env) const {
    return "printf 'BEFORE\\n'; env " + env + " SORBEL=" + ShellQuoted(scratch_.path()) + " " +
           ShellQuoted(sbtest::BinaryPath("nc_sb")) + " " + ShellQuoted(file_) +
           "; echo \"EXIT=$?\"; exec sleep 600\n";
  }
  static std::vector<std::string> Rows(const std::string& text) {
    std::vector<std::string> rows;
    std::size_t at = 0;
    while (at <= text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      rows.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return rows;
  }
  // The row and the column (in characters) where the window's frame starts.
  static bool FrameCorner(const std::string& text, const std::string& corner, int& row,
                          int& column) {
    std::vector<std::string> rows = Rows(text);
    for (std::size_t y = 0; y < rows.size(); ++y) {
      std::size_t at = rows[y].find(corner + "\u2550(Compressed file info)");
      if (at == std::string::npos) continue;
      row = static_cast<int>(y);
      column = static_cast<int>(at);  // blanks before it: one byte each
      return true;
    }
    return false;
  }
  // The column (in characters) where glyph first stands in row, or -1.
  static int ColumnOf(const std::string& row, const std::string& glyph) {
    std::size_t at = row.find(glyph);
    if (at == std::string::npos) return -1;
    int column = 0;
    for (std::size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++column;
    return column;
  }
  sbtest::ScratchDir scratch_;
  std::string file_;
};

// At 80 x 25 the frame starts at (1, 2), as the PC screen has it; a larger
// terminal gives the window its room: the frame keeps its corner and its
// margins, its far corner moving with the terminal's size.
TEST_F(TerminalSizesTest, ALargerTerminalGivesTheWindowItsRoom) {
  struct Case {
    int columns, rows;
  };
  for (const Case& size : {Case{80, 25}, Case{132, 43}, Case{100, 30}}) {
    const std::string name = std::to_string(size.columns) + "x" + std::to_string(size.rows);
    SCOPED_TRACE(name);
    TmuxPane pane(Script("LANG=C.UTF-8 LC_ALL= TERM=tmux-256color"));
    ASSERT_TRUE(pane.Started()) << pane.Error();
    pane.Resize(size.columns, size.rows);
    ASSERT_TRUE(pane.WaitFor("[ESC] = exit.")) << pane.Text();
    // A resize before the first drawing is laid out at once; one after it
    // lays the window out again.
    ASSERT_TRUE(pane.WaitUntil([&](const std::string& text) {
      int row = -1, column = -1;
      if (!FrameCorner(text, "\u2554", row, column) || row != 2 || column != 1) return false;
      std::vector<std::string> rows = Rows(text);
      const std::size_t bottom = static_cast<std::size_t>(size.rows - 3);
      return rows.size() > bottom && rows[bottom].rfind(" \u255A", 0) == 0 &&
             ColumnOf(rows[bottom], "\u255D") == size.columns - 3;
    })) << name
        << "\n"
        << pane.Format("#{pane_width}x#{pane_height}") << "\n"
        << pane.Text();
    EXPECT_NE(pane.Text().find("   200 Stored        200 23:59:58"), std::string::npos);
    pane.Send({"Escape"});
    ASSERT_TRUE(pane.WaitFor("EXIT=0")) << pane.Text();
  }
}

// The listing of a ZIP of 60 members with long names, each name
// LONG_MEMBER_NAME_NUMBER_<n>.TXT (29 or 30 characters): the member rows
// shown, and how many of them show their name whole.
struct ListingRows {
  int members = 0;
  int wholeNames = 0;
};

ListingRows CountListingRows(const std::string& text) {
  ListingRows shown;
  std::size_t at = 0;
  while ((at = text.find("LONG_MEMBER_NAME_", at)) != std::string::npos) {
    ++shown.members;
    std::size_t end = text.find(".TXT", at);
    std::size_t lineEnd = text.find('\n', at);
    if (end != std::string::npos && end < lineEnd) ++shown.wholeNames;
    at = lineEnd == std::string::npos ? text.size() : lineEnd;
  }
  return shown;
}

// The list area takes a larger terminal's extra rows (16 rows at 80 x 25,
// the heading's three among them) and the Name column its extra columns, so
// a long name shows whole; the other columns stay where they are.
TEST_F(TerminalSizesTest, TheListShowsMoreMembersAndWholeNamesOnALargerTerminal) {
  file_ = scratch_.Write("LONG.ZIP", sbtest::ManyMemberZip(60, "LONG_MEMBER_NAME_NUMBER_"));
  struct Case {
    int columns, rows, members, wholeNames;
  };
  for (const Case& size :
       {Case{80, 25, 13, 0}, Case{132, 43, 13 + 18, 13 + 18}, Case{100, 30, 13 + 5, 13 + 5}}) {
    const std::string name = std::to_string(size.columns) + "x" + std::to_string(size.rows);
    SCOPED_TRACE(name);
    TmuxPane pane(Script("LANG=C.UTF-8 LC_ALL= TERM=tmux-256color"));
    ASSERT_TRUE(pane.Started()) << pane.Error();
    pane.Resize(size.columns, size.rows);
    ASSERT_TRUE(pane.WaitUntil([&](const std::string& text) {
      ListingRows shown = CountListingRows(text);
      return shown.members == size.members && shown.wholeNames == size.wholeNames;
    })) << pane.Text();
    const std::string text = pane.Text();
    // The columns before Name keep their places; Sec follows the Name
    // column's extra width.
    const std::string heading = "Orig   Methode    Comp   Time     Date        CRC      Name" +
                                std::string(12 - 4 + size.columns - 80, ' ') + " Sec";
    EXPECT_NE(text.find(" \u2551 " + heading + "   \u2551"), std::string::npos) << text;
    EXPECT_NE(text.find(" \u2551      0 Stored          0 "), std::string::npos) << text;
    if (size.columns > 80) {
      EXPECT_NE(text.find("LONG_MEMBER_NAME_NUMBER_0.TXT"), std::string::npos) << text;
    }
    pane.Send({"Escape"});
    ASSERT_TRUE(pane.WaitFor("EXIT=0")) << pane.Text();
  }
}

// A resize while the window is open lays it out again in the new size, and
// back: the highlighted line stays where it was in the list.
TEST_F(TerminalSizesTest, AResizeLaysTheWindowOutAgainInEachSize) {
  file_ = scratch_.Write("LONG.ZIP", sbtest::ManyMemberZip(60, "LONG_MEMBER_NAME_NUMBER_"));
  TmuxPane pane(Script("LANG=C.UTF-8 LC_ALL= TERM=tmux-256color"));
  ASSERT_TRUE(pane.Started()) << pane.Error();
  auto shows = [&](int members, int wholeNames) {
    return pane.WaitUntil([&](const std::string& text) {
      ListingRows shown = CountListingRows(text);
      return shown.members == members && shown.wholeNames == wholeNames;
    });
  };
  ASSERT_TRUE(shows(13, 0)) << pane.Text();
  pane.Send({"Down", "Down"});
  ASSERT_TRUE(pane.WaitFor("   4/  68 \u2502")) << pane.Text();
  pane.Resize(132, 43);
  ASSERT_TRUE(shows(31, 31)) << pane.Text();
  EXPECT_NE(pane.Text().find("   4/  68 \u2502"), std::string::npos) << pane.Text();
  pane.Resize(80, 25);
  ASSERT_TRUE(shows(13, 0)) << pane.Text();
  pane.Resize(100, 30);
  ASSERT_TRUE(shows(18, 18)) << pane.Text();
  // The keys go on in the new size: End shows the property lines.
  pane.Send({"End"});
  ASSERT_TRUE(pane.WaitFor("  68/  68 \u2502")) << pane.Text();
  pane.Resize(80, 25);
  ASSERT_TRUE(pane.WaitUntil([](const std::string& text) {
    return text.find("  68/  68 \u2502") != std::string::npos &&
           text.find("\u255D") != std::string::npos &&
           text.find("This window") == std::string::npos;
  })) << pane.Text();
  // Under a window over the listing (F1's help) the listing waits for it to
  // close before it takes the new size; the help stays in the middle.
  pane.Send({"Home", "F1"});
  ASSERT_TRUE(pane.WaitFor("(Help)")) << pane.Text();
  pane.Resize(132, 43);
  ASSERT_TRUE(pane.WaitUntil([](const std::string& text) {
    std::vector<std::string> rows = Rows(text);
    return rows.size() > 15 && rows[15].find("(Help)") != std::string::npos;
  })) << pane.Text();
  pane.Send({"Escape"});
  ASSERT_TRUE(pane.WaitGone("(Help)")) << pane.Text();
  ASSERT_TRUE(shows(31, 31)) << pane.Text();
  pane.Send({"Escape"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0")) << pane.Text();
}

// A window that does not fit is not drawn cut: one message says how large
// the terminal must be, Esc still closes it, and growing the terminal brings
// the window. A terminal of 24 rows holds the window, which ends above the
// PC screen's last row.
TEST_F(TerminalSizesTest, ATerminalTooSmallSaysSoAndTheWindowComesWhenItGrows) {
  {
    TmuxPane pane(Script("LANG=C.UTF-8 LC_ALL= TERM=tmux-256color"));
    ASSERT_TRUE(pane.Started()) << pane.Error();
    ASSERT_TRUE(pane.WaitFor("[ESC] = exit.")) << pane.Text();
    pane.Resize(40, 12);
    ASSERT_TRUE(pane.WaitFor("This window needs a terminal of at least")) << pane.Text();
    EXPECT_NE(pane.Text().find("this one is 40x12."), std::string::npos) << pane.Text();
    EXPECT_EQ(pane.Text().find("\u2550"), std::string::npos) << pane.Text();
    pane.Resize(80, 24);
    ASSERT_TRUE(pane.WaitGone("This window needs")) << pane.Text();
    ASSERT_TRUE(pane.WaitFor("   200 Stored        200 23:59:58")) << pane.Text();
    EXPECT_NE(pane.Text().find("[F1] = help, [ESC] = exit."), std::string::npos) << pane.Text();
    pane.Resize(40, 12);
    ASSERT_TRUE(pane.WaitFor("This window needs a terminal of at least")) << pane.Text();
    pane.Send({"Escape"});
    ASSERT_TRUE(pane.WaitFor("EXIT=0")) << pane.Text();
  }
}

// LANG=C: the terminal is sent no UTF-8. The frames come from its
// line-drawing set, which tmux keeps as such (capture shows its letters), and
// the text stays readable.
TEST_F(TerminalSizesTest, ACharacterSetOtherThanUtf8GetsNoUtf8) {
  for (const char* locale : {"C", "POSIX"}) {
    SCOPED_TRACE(locale);
    TmuxPane pane(Script(std::string("LANG=") + locale + " LC_ALL= TERM=tmux-256color"));
    ASSERT_TRUE(pane.Started()) << pane.Error();
    ASSERT_TRUE(pane.WaitFor("[ESC] = exit.")) << pane.Text();
    std::string text = pane.Text();
    for (unsigned char c : text) ASSERT_LT(c, 0x80) << text;
    EXPECT_NE(text.find("Orig   Methode    Comp   Time     Date        CRC      Name"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("   200 Stored        200 23:59:58 31 Dec 1994 04A0     README.TXT"),
              std::string::npos)
        << text;
    // The frame's corner and double line, sent in the line-drawing set, whose
    // codes tmux's capture shows as the letters they are sent as.
    EXPECT_NE(text.find("lq(Compressed file info)qqq"), std::string::npos) << text;
    pane.Send({"Escape"});
    ASSERT_TRUE(pane.WaitFor("EXIT=0")) << pane.Text();
  }
}

// linux and vt100 name no alternate screen: the program switches to xterm's
// itself, so that inside tmux (or screen, or an xterm) Esc gives back the
// shell's screen as it was, instead of leaving it blank.
TEST_F(TerminalSizesTest, TerminalsWithoutAnAlternateScreenGetTheShellsScreenBack) {
  for (const char* term : {"linux", "vt100", "tmux-256color"}) {
    SCOPED_TRACE(term);
    TmuxPane pane(Script(std::string("LANG=C.UTF-8 LC_ALL= TERM=") + term));
    ASSERT_TRUE(pane.Started()) << pane.Error();
    ASSERT_TRUE(pane.WaitFor("[ESC] = exit.")) << pane.Text();
    EXPECT_EQ(pane.Format("#{alternate_on}"), "1");
    pane.Send({"Escape"});
    ASSERT_TRUE(pane.WaitFor("EXIT=0")) << pane.Text();
    EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
    std::string text = pane.Text();
    EXPECT_EQ(text.rfind("BEFORE\n", 0), 0u) << text;
    EXPECT_EQ(text.find("README.TXT"), std::string::npos) << text;
  }
}

}  // namespace
