/*
 * Drives TextList on a headless screen with scripted keys and checks the drawn rows, the
 * attributes, the status line and the list's position. A test fills the list, queues keys and runs
 * Show in a window; a hook on the key queue copies the screen while Show is still running, before
 * the window is closed. The script has to hold a key that ends Show, in most tests Escape as the
 * last one. Derived lists cover the overridable key handlers and lines that are generated instead
 * of stored.
 */
#include "tui/text_list.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tui/headless.h"
#include "tui/window.h"

namespace sb {
namespace {

// Gives eight characters for numbers up to 999, which is why several tests compare only the first
// eight columns of a row.
std::string Numbered(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "Line %03d", n);
  return text;
}

// Bytes of code page 437, as the screen cells hold them: 1E and 1F are the triangles, B3 is the
// separator. The forms with and without a triangle are equally wide, so the counter after them
// does not shift.
const std::string Up = " \x1E \xB3";
const std::string NoUp = "   \xB3";
const std::string Down = " \x1F \xB3 ";
const std::string NoDown = "   \xB3 ";

// The full-screen window of the text view: 78 x 23 inside, so 20 list rows
// on screen rows 2 to 21 and the status line on row 23.
class TextListTest : public ::testing::Test {
 protected:
  void Fill(int lines) {
    list_.Init(1000);
    list_.SetStatus(0x1F, 0x70, 0x70, "NOTE.TXT \xB3 [F1] = help, [ESC] = exit.");
    for (int i = 1; i <= lines; ++i) list_.Add(Numbered(i));
  }
  // Shows the list in the window; the screen is read when the last key of
  // the script is taken, that is as Show drew it before that key.
  void ShowWithKeys() {
    // Runs as each key is taken, when that key is no longer pending, so 0 means the last one. The
    // copies show the state before this key acts; result_ can therefore differ from list_.Result
    // after Show.
    screen_.keys.OnKey = [this](const Key&) {
      if (screen_.keys.PendingKeys() == 0) {
        status_ = HeadlessScreen::Text(23, 1, 78);
        shown_ = HeadlessScreen::Snapshot();
        current_ = list_.Current;
        top_ = list_.Top;
        result_ = list_.Result;
      }
    };
    TextWindow window;
    OpenWindow(window, 1, 1, 78, 23, "(View file)", 1);
    list_.Show();
    CloseWindow(window);
  }
  static std::string Status(const std::string& marks, const std::string& counter) {
    return PadRight(marks + counter + " \xB3 NOTE.TXT \xB3 [F1] = help, [ESC] = exit.", 78);
  }
  // resize also shortens, so a text longer than width comes back cut. The test with the overlong
  // line relies on this for its expected row.
  static std::string PadRight(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
  }
  std::string RowText(int row) const {  // list row 1 to 20
    std::string text;
    // List row 1 is screen row 2, hence row + 1. The text fills columns 2 to 77, 76 characters,
    // which leaves one column free on either side inside the window.
    for (int x = 2; x <= 77; ++x) text += static_cast<char>(shown_[(row + 1) * GridColumns + x].ch);
    return text;
  }
  std::uint8_t RowAttr(int row) const { return shown_[(row + 1) * GridColumns + 2].attr; }

  HeadlessScreen screen_;
  TextList list_;
  std::string status_;
  ScreenCells shown_{};
  std::uint16_t current_ = 0, top_ = 0, result_ = 0;
};

TEST_F(TextListTest, InitRaisesTheCapacityAndSetsTheDefaults) {
  list_.Init(12);
  EXPECT_EQ(list_.Capacity, 25);
  EXPECT_EQ(list_.Count, 0);
  EXPECT_EQ(list_.NormalAttr, 0x0F);
  EXPECT_EQ(list_.HighlightAttr, 0x70);
  EXPECT_EQ(list_.StatusAttr, 0x70);
  EXPECT_FALSE(list_.EnterEnds);
  list_.Init(1000);
  EXPECT_EQ(list_.Capacity, 1000);
}

TEST_F(TextListTest, TheFirstLineThatDoesNotFitSetsFull) {
  list_.Init(12);
  for (int i = 1; i <= 25; ++i) list_.Add(Numbered(i));
  EXPECT_EQ(list_.Count, 25);
  EXPECT_EQ(list_.Full, 0);
  list_.Add("one more");
  EXPECT_EQ(list_.Count, 25);
  EXPECT_EQ(list_.Full, 0xFFFF);
  // Line counts from 0, so 24 is the last of the 25 lines; the refused line has not replaced it.
  EXPECT_EQ(list_.Line(24), "Line 025");
  list_.Add(std::string(300, 'x'));
  list_.Done();
  EXPECT_EQ(list_.Count, 0);
  list_.Init(30);
  list_.Add(std::string(300, 'x'));
  // A stored line is cut to 255 characters. The same text was turned away above because the list
  // was full, not because of its length.
  EXPECT_EQ(list_.Line(0).size(), 255u);
}

TEST_F(TextListTest, ThreeLinesEndShowsNeitherTriangle) {
  Fill(3);
  screen_.keys.PressExtended(ScanEnd).Press(KeyEscape);
  ShowWithKeys();
  EXPECT_EQ(status_, Status(NoUp + NoDown, "   3/   3"));
  EXPECT_EQ(current_, 2);
  EXPECT_EQ(RowText(3), PadRight("Line 003", 76));
  EXPECT_EQ(RowAttr(3), 0x70);
  EXPECT_EQ(RowAttr(1), 0x1F);
  EXPECT_EQ(RowText(4), std::string(76, ' '));
  for (int x = 1; x <= 78; ++x) EXPECT_EQ(shown_[23 * GridColumns + x].attr, 0x70);
  // Rows 1 and H - 1 of the interior stay blank.
  EXPECT_EQ(HeadlessScreen::Text(22, 1, 78), std::string(78, ' '));
}

TEST_F(TextListTest, ControlBytesAndOverlongLinesStayInTheirRow) {
  // Member names and description lines come from files: a CR, LF or BS in
  // them, or a line wider than the list area, must not move other rows.
  list_.Init(100);
  list_.SetStatus(0x1F, 0x70, 0x70, "NOTE.TXT \xB3 [F1] = help, [ESC] = exit.");
  for (int i = 1; i <= 19; ++i) list_.Add(Numbered(i));
  list_.Add("ab\r\ncd\bX" + std::string(100, 'w'));
  list_.Add(Numbered(21));
  screen_.keys.Press(KeyEscape);
  ShowWithKeys();
  EXPECT_EQ(RowText(1), PadRight("Line 001", 76));
  EXPECT_EQ(RowText(19), PadRight("Line 019", 76));
  EXPECT_EQ(RowText(20), PadRight("ab\r\ncd\bX" + std::string(100, 'w'), 76));
  EXPECT_EQ(top_, 0);
}

TEST_F(TextListTest, AHundredLinesEndShowsTheLastTwentyWithTheUpTriangle) {
  Fill(100);
  screen_.keys.PressExtended(ScanEnd).Press(KeyEscape);
  ShowWithKeys();
  // The last line, index 99, sits on the last of the 20 rows: 99 - 19 = 80.
  EXPECT_EQ(top_, 80);
  EXPECT_EQ(current_, 99);
  EXPECT_EQ(status_, Status(Up + NoDown, " 100/ 100"));
  for (int row = 1; row <= 20; ++row) EXPECT_EQ(RowText(row).substr(0, 8), Numbered(80 + row));
  EXPECT_EQ(RowAttr(20), 0x70);
  EXPECT_EQ(RowAttr(19), 0x1F);
}

TEST_F(TextListTest, PgDnNearTheEndStopsAtTheLastLineScrollingRowByRow) {
  Fill(100);
  for (int i = 0; i < 10; ++i) screen_.keys.PressExtended(ScanPgDn);
  screen_.keys.Press(KeyEscape);
  ShowWithKeys();
  // Each PgDn moves 19 / 2 = 9 lines, so ten of them reach 90, and Top follows to 90 - 19 = 71.
  EXPECT_EQ(current_, 90);
  EXPECT_EQ(top_, 71);
  EXPECT_EQ(status_, Status(Up + Down, "  91/ 100"));
  for (int row = 1; row <= 20; ++row) EXPECT_EQ(RowText(row).substr(0, 8), Numbered(71 + row));

  screen_.keys.PressExtended(ScanPgDn).Press(KeyEscape);
  ShowWithKeys();  // Show starts at Top 0 again with Current 90
  EXPECT_EQ(current_, 99);
  EXPECT_EQ(top_, 80);
  EXPECT_EQ(status_, Status(Up + NoDown, " 100/ 100"));
  for (int row = 1; row <= 20; ++row) {
    EXPECT_EQ(RowText(row), PadRight(Numbered(80 + row), 76)) << row;
    EXPECT_EQ(RowAttr(row), row == 20 ? 0x70 : 0x1F) << row;
  }
}

TEST_F(TextListTest, UpOnTheFirstLineAndDownOnTheLastChangeNothing) {
  Fill(100);
  screen_.keys.PressExtended(ScanUp).Press(KeyEscape);
  ShowWithKeys();
  EXPECT_EQ(current_, 0);
  EXPECT_EQ(top_, 0);
  EXPECT_EQ(status_, Status(NoUp + Down, "   1/ 100"));
  EXPECT_EQ(RowAttr(1), 0x70);
  for (int row = 1; row <= 20; ++row) EXPECT_EQ(RowText(row).substr(0, 8), Numbered(row));

  screen_.keys.PressExtended(ScanEnd).PressExtended(ScanDown).Press(KeyEscape);
  ShowWithKeys();
  EXPECT_EQ(current_, 99);
  EXPECT_EQ(top_, 80);
}

TEST_F(TextListTest, TheEmptyListCountsOneOfNothingAndNoKeyMovesIt) {
  Fill(0);
  for (std::uint8_t scan : {ScanUp, ScanDown, ScanPgUp, ScanPgDn, ScanEnd, ScanHome, ScanEnd})
    screen_.keys.PressExtended(scan);
  screen_.keys.Press(KeyEscape);
  ShowWithKeys();
  // The counter shows Current + 1 over Count, which makes it 1 of 0 for an empty list.
  EXPECT_EQ(status_, Status(NoUp + NoDown, "   1/   0"));
  EXPECT_EQ(current_, 0);
  EXPECT_EQ(top_, 0);
  // The empty first row is highlighted as the list's bar.
  EXPECT_EQ(RowAttr(1), 0x70);
  EXPECT_EQ(RowAttr(2), 0x1F);
}

TEST_F(TextListTest, ScrollingDownAndUpKeepsEveryRowRight) {
  Fill(50);
  // The first 19 steps down stay inside the area and the other 6 scroll. On the way back 19 steps
  // reach the first row and the last 4 scroll, so rows are moved in both directions.
  for (int i = 0; i < 25; ++i) screen_.keys.PressExtended(ScanDown);
  for (int i = 0; i < 23; ++i) screen_.keys.PressExtended(ScanUp);
  screen_.keys.Press(KeyEscape);
  ShowWithKeys();
  // Down 25 times: Current 25, Top 6; Up 23 times: Current 2, Top 2.
  EXPECT_EQ(current_, 2);
  EXPECT_EQ(top_, 2);
  for (int row = 1; row <= 20; ++row) {
    EXPECT_EQ(RowText(row), PadRight(Numbered(2 + row), 76)) << row;
    EXPECT_EQ(RowAttr(row), row == 1 ? 0x70 : 0x1F) << row;
  }
  EXPECT_EQ(status_, Status(Up + Down, "   3/  50"));
}

TEST_F(TextListTest, EscapeEndsWithResultZeroAndEnterOnlyWhenEnterEnds) {
  Fill(10);
  screen_.keys.PressExtended(ScanDown).Press(KeyEnter).Press(KeyEscape);
  ShowWithKeys();
  EXPECT_EQ(result_, 2);  // Enter did not end Show but set Result
  EXPECT_EQ(list_.Result, 0);

  list_.EnterEnds = true;
  screen_.keys.PressExtended(ScanDown).Press(KeyEnter);
  ShowWithKeys();
  // The first Show left Current at 1 and Down makes it 2. Result counts lines from 1, hence 3,
  // which keeps 0 free for Escape.
  EXPECT_EQ(list_.Result, 3);
  EXPECT_EQ(screen_.keys.PendingKeys(), 0u);
}

TEST_F(TextListTest, ShowLeavesTheListAreaAsTheRegion) {
  Fill(5);
  screen_.keys.Press(KeyEscape);
  TextWindow window;
  OpenWindow(window, 4, 9, 71, 12, "(File info)", 1);
  list_.Show();
  // The inside of the window is columns 4 to 74 and rows 9 to 20, counted from 0, while the region
  // counts from 1. It stands for columns 5 to 73 and rows 10 to 18, nine list rows, and so LastRow
  // is 8.
  EXPECT_EQ((Console().Region()), (TextRegion{6, 11, 74, 19}));
  EXPECT_EQ(list_.LastRow, 8);
  CloseWindow(window);
}

// PgUp and PgDn move half the visible rows: 9 in the text view (20 rows), 2
// in the describer's file information (5 rows).
TEST_F(TextListTest, PageKeysMoveHalfTheVisibleRows) {
  struct Case {
    int height;
    std::uint16_t moved;
  };
  // The list has three rows less than the window: heights 23, 8 and 12 give 20, 5 and 9 rows.
  // LastRow is then 19, 4 and 8, and half of that, rounded down, is 9, 2 and 4.
  for (Case c : {Case{23, 9}, Case{8, 2}, Case{12, 4}}) {
    Fill(100);
    screen_.keys.PressExtended(ScanPgDn).Press(KeyEscape);
    TextWindow window;
    OpenWindow(window, 4, 1, 71, c.height, "", 1);
    list_.Show();
    CloseWindow(window);
    EXPECT_EQ(list_.Current, c.moved) << c.height;
    screen_.keys.PressExtended(ScanPgUp).Press(KeyEscape);
    OpenWindow(window, 4, 1, 71, c.height, "", 1);
    list_.Show();
    CloseWindow(window);
    EXPECT_EQ(list_.Current, 0) << c.height;
  }
}

TEST_F(TextListTest, AStatusLineAsWideAsTheWindowDoesNotScrollTheList) {
  list_.Init(25);
  list_.SetStatus(0x1F, 0x70, 0x70, std::string(50, 'S'));  // 21 + 50 = 71 characters
  for (int i = 1; i <= 20; ++i) list_.Add(Numbered(i));
  screen_.keys.Press(KeyEscape);
  TextWindow window;
  OpenWindow(window, 4, 9, 71, 12, "(File info)", 1);
  list_.Show();
  EXPECT_EQ(HeadlessScreen::Text(20, 4, 74),
            NoUp + Down + "   1/  20 \xB3 " + std::string(50, 'S'));
  EXPECT_EQ(HeadlessScreen::Text(10, 5, 12), "Line 001");
  EXPECT_EQ(HeadlessScreen::Text(9, 4, 74), std::string(71, ' '));
  EXPECT_EQ(HeadlessScreen::At(3, 8).ch, 0xC9);
  CloseWindow(window);
}

// Logs what Show hands to the overridable handlers. Help opens a window of its own over the list
// and copies the screen before and after, so a test can tell whether closing it restored each
// cell.
class RecordingList : public TextList {
 public:
  int helps = 0;
  std::string ordinary;
  std::vector<std::uint8_t> extended;
  TextWindow helpWindow;
  ScreenCells underHelp{};
  ScreenCells afterHelp{};

  void Help() override {
    ++helps;
    underHelp = HeadlessScreen::Snapshot();
    OpenWindow(helpWindow, 20, 7, 40, 11, "(Help)", 5);
    Console().WriteLine(" Orig    = Original size");
    PromptAnyKey(helpWindow);
    CloseWindow(helpWindow);
    afterHelp = HeadlessScreen::Snapshot();
  }
  bool ExtendedKey(std::uint8_t key) override {
    extended.push_back(key);
    // Returning true ends Show, so F10 acts as a second way out; after false, Show goes on to the
    // next key.
    return key == ScanF10;
  }
  bool OrdinaryKey(std::uint8_t key) override {
    ordinary += static_cast<char>(key);
    return false;
  }
};

TEST_F(TextListTest, DerivedListsGetF1AndTheKeysThatShowLeavesAlone) {
  RecordingList list;
  list.Init(25);
  list.SetStatus(0x1F, 0x70, 0x70, "name");
  for (int i = 1; i <= 8; ++i) list.Add(Numbered(i));
  // The space answers the prompt that Help opens. Without it the prompt would take the a, which
  // would then be missing from ordinary.
  screen_.keys.PressExtended(ScanF1).Press(' ').Type("ab\t").PressExtended(ScanAltI);
  screen_.keys.PressExtended(ScanF10).Press(KeyEscape);
  TextWindow window;
  OpenWindow(window, 4, 9, 71, 12, "(File info)", 1);
  list.Show();
  EXPECT_EQ(list.helps, 1);
  EXPECT_EQ(list.afterHelp, list.underHelp);
  EXPECT_EQ(list.ordinary, "ab\t");
  EXPECT_EQ(list.extended, (std::vector<std::uint8_t>{ScanAltI, ScanF10}));
  EXPECT_EQ(screen_.keys.PendingKeys(), 1u);  // F10 ended Show before Escape
  CloseWindow(window);
}

// A list whose lines come from elsewhere (the viewer pages an archive's
// lines in) sets Count itself and draws its lines in DrawLine; its positions
// go past 65535.
class GeneratedList : public TextList {
 public:
  void DrawLine(bool selected, std::uint32_t index) override {
    Console().SetAttr(selected ? HighlightAttr : NormalAttr);
    char text[24];
    std::snprintf(text, sizeof text, "Line %06u", static_cast<unsigned>(index + 1));
    // An index at or past Count writes an empty row, so nothing is made up below the end of the
    // list.
    Console().WriteRow(index < Count ? std::string_view(text) : std::string_view());
  }
};

TEST_F(TextListTest, AListOfMoreThan65535LinesScrollsToItsEnd) {
  GeneratedList list;
  // The capacity of 25 does not limit Count here, because no line is ever added; Init is needed
  // for the defaults.
  list.Init(25);
  list.SetStatus(0x1F, 0x70, 0x70, "NOTE.TXT \xB3 [F1] = help, [ESC] = exit.");
  list.Count = 100000;
  std::vector<std::string> statuses;
  std::vector<ScreenCells> screens;
  std::vector<std::uint32_t> currents, tops, results;
  // Entry n of each vector is the state after n keys, as it is copied before the next key acts.
  // Entry 1 thus shows the effect of End and entry 4 that of Enter.
  screen_.keys.OnKey = [&](const Key&) {
    statuses.push_back(HeadlessScreen::Text(23, 1, 78));
    screens.push_back(HeadlessScreen::Snapshot());
    currents.push_back(list.Current);
    tops.push_back(list.Top);
    results.push_back(list.Result);
  };
  screen_.keys.PressExtended(ScanEnd).PressExtended(ScanUp).PressExtended(ScanPgDn);
  screen_.keys.Press(KeyEnter).Press(KeyEscape);
  TextWindow window;
  OpenWindow(window, 1, 1, 78, 23, "(View file)", 1);
  list.Show();
  CloseWindow(window);
  ASSERT_EQ(statuses.size(), 5u);
  auto row = [&](std::size_t at, int r) {
    std::string text;
    for (int x = 2; x <= 77; ++x)
      text += static_cast<char>(screens[at][(r + 1) * GridColumns + x].ch);
    return text;
  };
  EXPECT_EQ(statuses[1], Status(Up + NoDown, "100000/100000"));
  EXPECT_EQ(currents[1], 99999u);
  EXPECT_EQ(tops[1], 99980u);
  EXPECT_EQ(row(1, 1), PadRight("Line 099981", 76));
  EXPECT_EQ(row(1, 20), PadRight("Line 100000", 76));
  EXPECT_EQ(statuses[2], Status(Up + NoDown, "99999/100000"));
  // PgDn starts from index 99998 and stops at the last one, 99999, instead of going nine lines
  // further.
  EXPECT_EQ(statuses[3], Status(Up + NoDown, "100000/100000"));
  EXPECT_EQ(results[4], 100000u);  // Enter on the last line, before Escape
  list.Done();
}

TEST(ScrollMarksTest, MarksFollowTheRowsAboveAndBelow) {
  // The arguments are Top, LastRow and Count. The down triangle needs a line below the last row:
  // with Top 0 the rows end at index 19, so 20 lines show none and 21 do. With Top 1 they end at
  // index 20, the last of 21, and only the up triangle is left.
  EXPECT_EQ(ScrollMarks(0, 19, 3), "   \xB3   \xB3 ");
  EXPECT_EQ(ScrollMarks(0, 19, 0), "   \xB3   \xB3 ");
  EXPECT_EQ(ScrollMarks(0, 19, 21), "   \xB3 \x1F \xB3 ");
  EXPECT_EQ(ScrollMarks(0, 19, 20), "   \xB3   \xB3 ");
  EXPECT_EQ(ScrollMarks(1, 19, 21), " \x1E \xB3   \xB3 ");
}

}  // namespace
}  // namespace sb
