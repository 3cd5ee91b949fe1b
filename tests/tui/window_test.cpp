/*
 * Opens text windows on a headless screen and checks the cells, the geometry and the console state
 * they leave behind. The usual path is to paint a background, take a snapshot, open a window,
 * compare cell by cell, close it and expect the snapshot back. Window corners passed in, console
 * regions and cursor positions count from 1, while cells and the Left, Top, Right and Bottom of a
 * window count from 0, so expected numbers often differ by one. The console, the colour schemes,
 * the prompt time-out and the grid size are shared state outside the windows, which several tests
 * set before they open one.
 */
#include "tui/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tui/headless.h"

namespace sb {
namespace {

// The shadow's effect on an attribute, as the screens are meant to look:
// black background, blink kept, foreground 0-7 black, 8 dark grey, 9-13 their
// dark colours, 14 and 15 dark grey.
std::uint8_t ShadedAttr(std::uint8_t attr) {
  static constexpr std::uint8_t Foreground[16] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 1, 2, 3, 4, 5, 8, 8};
  // Neither mask keeps bits 4-6, so the background turns black: 0x9E gives 0x80 for the blink bit
  // and Foreground[14] = 8, together 0x88.
  return static_cast<std::uint8_t>((attr & 0x80) | Foreground[attr & 0x0F]);
}

// A screen full of letters in changing colours, as a file manager leaves it.
void FillBackground() {
  // Neighbouring cells differ in both letter and attribute, so a cell put back one place off shows
  // up in a comparison. Cell (1,0) is 'b' in 0x1F, cell (0,1) is 'c' in 0x1F, and (0,0) is 'a' in
  // 0x1B.
  static constexpr std::uint8_t Attrs[] = {0x1B, 0x1F, 0x17, 0x9E, 0x4A, 0x07};
  for (int y = 0; y < GridRows; ++y)
    for (int x = 0; x < GridColumns; ++x)
      PutCell(x, y, static_cast<std::uint8_t>('a' + (x + 2 * y) % 26), Attrs[(x + y) % 6]);
}

// What a window must hand back besides the cells: region, cursor and attribute. The defaulted
// comparison covers every field, so a field added here is compared too once StateNow fills it.
struct ConsoleState {
  TextRegion region;
  int x, y;
  std::uint8_t attr;
  friend bool operator==(const ConsoleState&, const ConsoleState&) = default;
};

ConsoleState StateNow() {
  const TextConsole& c = Console();
  return {c.Region(), c.WhereX(), c.WhereY(), c.Attr()};
}

// GoogleTest builds a new fixture object for each test, so screen_ is constructed before the body
// runs and destroyed after it.
class WindowTest : public ::testing::Test {
 protected:
  HeadlessScreen screen_;
};

TEST_F(WindowTest, ShadowDarkensTheCellsBelowAndRightAndTheWindowDrawsItsFrame) {
  FillBackground();
  const ScreenCells before = HeadlessScreen::Snapshot();
  TextWindow window;
  // The size given is the interior's, and the frame adds one cell on each side: corner 10,5
  // becomes Left 9 and Top 4, and 20 x 5 inside gives Right = 9 + 20 + 1 = 30 and Bottom = 4 + 5 +
  // 1 = 10.
  OpenWindow(window, 10, 5, 20, 5, "", 1);
  ASSERT_TRUE(window.IsOpen);
  EXPECT_EQ(window.Left, 9);
  EXPECT_EQ(window.Top, 4);
  EXPECT_EQ(window.Right, 30);
  EXPECT_EQ(window.Bottom, 10);

  for (int y = 0; y < GridRows; ++y) {
    for (int x = 0; x < GridColumns; ++x) {
      const Cell old = before[y * GridColumns + x];
      const Cell now = HeadlessScreen::At(x, y);
      bool frame =
          (x == 9 || x == 30) ? (y >= 4 && y <= 10) : (x > 9 && x < 30 && (y == 4 || y == 10));
      bool interior = x > 9 && x < 30 && y > 4 && y < 10;
      // The shadow is two columns wide on the right and one row high below. It starts one row
      // under the top edge and one column in from the left edge, so (31,4) and (9,11) keep their
      // old cells.
      bool shadow = ((x == 31 || x == 32) && y >= 5 && y <= 11) || (y == 11 && x >= 10 && x <= 32);
      SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
      if (frame) {
        EXPECT_EQ(now.attr, 0x1B);
      } else if (interior) {
        EXPECT_EQ(now, (Cell{' ', 0x1F}));
      } else if (shadow) {
        // A shadow changes the attribute alone; the letter underneath must still be readable.
        EXPECT_EQ(now.ch, old.ch);
        EXPECT_EQ(now.attr, ShadedAttr(old.attr));
      } else {
        EXPECT_EQ(now, old);
      }
    }
  }
  EXPECT_EQ(HeadlessScreen::At(9, 4).ch, 0xC9);
  EXPECT_EQ(HeadlessScreen::At(30, 4).ch, 0xBB);
  EXPECT_EQ(HeadlessScreen::At(9, 10).ch, 0xC8);
  EXPECT_EQ(HeadlessScreen::At(30, 10).ch, 0xBC);
  EXPECT_EQ(HeadlessScreen::Text(4, 10, 29), std::string(20, '\xCD'));
  EXPECT_EQ(HeadlessScreen::At(9, 7).ch, 0xBA);
  // The region is the interior counted from 1: columns 10 to 29 and rows 5 to 9 become 11 to 30
  // and 6 to 10, so text written to the console cannot touch the frame.
  EXPECT_EQ((Console().Region()), (TextRegion{11, 6, 30, 10}));
  EXPECT_EQ(Console().Attr(), 0x1F);

  CloseWindow(window);
  EXPECT_EQ(HeadlessScreen::Snapshot(), before);
}

TEST_F(WindowTest, ShadowsKeepTheBlinkBitAndDarkenTheColours) {
  // Bright cyan on blue, white on blue, light grey on blue, blinking yellow.
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {{0x1B, 0x03}, {0x1F, 0x08}, {0x17, 0x00},
                                                         {0x9E, 0x88}, {0x4A, 0x02}, {0x78, 0x08}};
  for (auto [attr, shaded] : cases) {
    PutCell(40, 12, 'Q', attr);
    ShadeCell(40, 12);
    EXPECT_EQ(HeadlessScreen::At(40, 12), (Cell{'Q', shaded})) << std::hex << int(attr);
  }
  ShadeCell(80, 12);  // off the screen: nothing happens, nothing breaks
  ShadeCell(-1, 25);
}

TEST_F(WindowTest, AWindowTooFarRightMovesLeftUntilItsFrameEndsInTheLastColumn) {
  FillBackground();
  const ScreenCells before = HeadlessScreen::Snapshot();
  TextWindow window;
  // Unmoved, the frame would run from column 19 to 19 + 70 + 1 = 90. That is 11 past column 79, so
  // the window slides left by 11 to column 8 and keeps its width.
  OpenWindow(window, 20, 3, 70, 10, "(Wide)", 1);
  EXPECT_EQ(window.Left, 8);
  EXPECT_EQ(window.Right, 79);
  EXPECT_EQ(window.Top, 2);
  EXPECT_EQ(window.Bottom, 13);
  EXPECT_EQ(HeadlessScreen::At(79, 2).ch, 0xBB);
  EXPECT_EQ(HeadlessScreen::At(79, 13).ch, 0xBC);
  // The title starts two cells after the frame's left edge: column 8 is the corner, 9 a line
  // character, 10 the first letter.
  EXPECT_EQ(HeadlessScreen::Text(2, 10, 15), "(Wide)");
  // The shadow row below is there; the shadow columns fall off the screen.
  for (int x = 9; x <= 79; ++x)
    EXPECT_EQ(HeadlessScreen::At(x, 14).attr, ShadedAttr(before[14 * GridColumns + x].attr));
  EXPECT_EQ(HeadlessScreen::At(8, 14), before[14 * GridColumns + 8]);
  // With the two shadow columns the saved area would reach column 81; it is clipped to the screen.
  // The shadow row 14 fits and is saved.
  EXPECT_EQ(window.Background.Right, 79);
  EXPECT_EQ(window.Background.Bottom, 14);
  EXPECT_EQ((Console().Region()), (TextRegion{10, 4, 79, 13}));
  CloseWindow(window);
  EXPECT_EQ(HeadlessScreen::Snapshot(), before);
}

TEST_F(WindowTest, TheFullScreenWindowCastsNoShadowOnTheScreen) {
  FillBackground();
  const ScreenCells before = HeadlessScreen::Snapshot();
  TextWindow window;
  // The largest interior that fits: 78 + 2 columns and 23 + 2 rows fill the 80 x 25 grid exactly,
  // which leaves no cell for a shadow and none for it in the saved area.
  OpenWindow(window, 1, 1, 78, 23, "", 1);
  ASSERT_TRUE(window.IsOpen);
  EXPECT_EQ(window.Left, 0);
  EXPECT_EQ(window.Top, 0);
  EXPECT_EQ(window.Right, 79);
  EXPECT_EQ(window.Bottom, 24);
  for (int y = 0; y < GridRows; ++y)
    for (int x = 0; x < GridColumns; ++x) {
      bool edge = x == 0 || x == 79 || y == 0 || y == 24;
      const Cell cell = HeadlessScreen::At(x, y);
      if (edge)
        EXPECT_EQ(cell.attr, 0x1B) << x << "," << y;
      else
        EXPECT_EQ(cell, (Cell{' ', 0x1F})) << x << "," << y;
    }
  EXPECT_EQ(window.Background.Left, 0);
  EXPECT_EQ(window.Background.Top, 0);
  EXPECT_EQ(window.Background.Right, 79);
  EXPECT_EQ(window.Background.Bottom, 24);
  CloseWindow(window);
  EXPECT_EQ(HeadlessScreen::Snapshot(), before);
}

TEST_F(WindowTest, WithoutAFrameOnlyTheTitleRowIsPaintedButTheWholeAreaIsSaved) {
  FillBackground();
  const ScreenCells before = HeadlessScreen::Snapshot();
  TextWindow window;
  // Scheme 4 has FrameType 4, which draws no frame. Geometry stays that of a framed window, so the
  // title row is still row 4 and the interior still rows 5 to 9.
  OpenWindow(window, 10, 5, 20, 5, "(Title)", 4);
  const std::string title = HeadlessScreen::Text(4, 10, 29);
  // The row is as wide as the interior: one blank, the seven characters of the title and twelve
  // blanks make 20.
  EXPECT_EQ(title, " (Title)" + std::string(12, ' '));
  for (int x = 10; x <= 29; ++x) EXPECT_EQ(HeadlessScreen::At(x, 4).attr, 0x1B);
  // Corners, sides, the bottom edge and the shadow area keep the old cells.
  auto old = [&](int x, int y) { return before[y * GridColumns + x]; };
  for (auto [x, y] : {std::pair{9, 4},
                      {30, 4},
                      {9, 7},
                      {30, 7},
                      {9, 10},
                      {20, 10},
                      {30, 10},
                      {31, 6},
                      {32, 11},
                      {15, 11}})
    EXPECT_EQ(HeadlessScreen::At(x, y), old(x, y)) << x << "," << y;
  EXPECT_EQ(HeadlessScreen::At(15, 7), (Cell{' ', 0x1F}));

  // What the window covers, shadow area included, is put back on closing.
  PutCell(31, 6, 'Z', 0x4E);
  // These cells were never painted by the window, so they return only if the saved rectangle
  // includes the undrawn frame and shadow area.
  PutCell(32, 11, 'Z', 0x4E);
  PutCell(9, 10, 'Z', 0x4E);
  CloseWindow(window);
  EXPECT_EQ(HeadlessScreen::Snapshot(), before);
}

TEST_F(WindowTest, NestedWindowsClosedInReverseOrderRestoreCellsRegionCursorAndAttribute) {
  FillBackground();
  TextConsole& console = Console();
  // Region, cursor and attribute are set to unusual values, so a close that merely reset them to
  // defaults would fail the comparison at the end.
  console.SetRegion(3, 2, 70, 20);
  console.GotoXY(5, 7);
  console.SetAttr(0x2E);
  const ScreenCells start = HeadlessScreen::Snapshot();
  const ConsoleState startState = StateNow();

  TextWindow outer;
  OpenWindow(outer, 5, 3, 40, 10, "(Outer)", 1);
  console.WriteLine("");
  console.Write(" outer text");
  console.SetAttr(0x1E);
  const ScreenCells inOuter = HeadlessScreen::Snapshot();
  // Taken after the text and the attribute change, so closing the inner window has to return to
  // this point and not to the moment the outer one was opened.
  const ConsoleState outerState = StateNow();

  TextWindow inner;
  // The inner frame covers columns 19 to 50 and rows 7 to 16 and so crosses the outer one's right
  // edge (45) and bottom edge (13). Its saved cells hold parts of the outer window, which is why
  // it must be closed first.
  OpenWindow(inner, 20, 8, 30, 8, "(Inner)", 2);
  console.WriteLine(" inner text");
  // Makes sure the inner window did draw; otherwise the comparisons after closing it would prove
  // nothing.
  EXPECT_NE(HeadlessScreen::Snapshot(), inOuter);

  CloseWindow(inner);
  EXPECT_EQ(HeadlessScreen::Snapshot(), inOuter);
  EXPECT_EQ(StateNow(), outerState);
  CloseWindow(outer);
  EXPECT_EQ(HeadlessScreen::Snapshot(), start);
  EXPECT_EQ(StateNow(), startState);
}

TEST_F(WindowTest, TitlesAreCutToOneLessThanTheInteriorAndTheCutIsKept) {
  TextWindow window;
  OpenWindow(window, 1, 1, 10, 3, "(A very long title)", 1);
  // An interior of 10 allows 9 characters, so one line character or blank always fits before the
  // title. The row then reads corner, line, nine characters, corner: 12 cells.
  EXPECT_EQ(window.Title.str(), "(A very l");
  EXPECT_EQ(HeadlessScreen::Text(0, 0, 11), "\xC9\xCD(A very l\xBB");
  CloseWindow(window);

  TextWindow plain;
  OpenWindow(plain, 1, 1, 10, 3, "", 1);
  EXPECT_EQ(HeadlessScreen::Text(0, 0, 11), "\xC9" + std::string(10, '\xCD') + "\xBB");
  CloseWindow(plain);

  TextWindow longer;
  OpenWindow(longer, 1, 1, 60, 3, std::string(50, 'T'), 1);
  // Here the interior would allow 59 characters, but the title stops at 40, so that second limit
  // applies whatever the width.
  EXPECT_EQ(longer.Title.size(), 40u);
  CloseWindow(longer);
}

TEST_F(WindowTest, EachFrameTypeDrawsItsSixCharacters) {
  for (std::uint8_t type = 0; type < 4; ++type) {
    // OpenWindow takes its frame from the scheme, so changing the type in scheme 1 is enough to
    // draw each one.
    ColourSchemes[1].FrameType = type;
    TextWindow window;
    OpenWindow(window, 3, 3, 4, 2, "", 1);
    const auto& chars = FrameChars[type];
    // Order in a row of FrameChars: top left, top right, bottom left, bottom right, horizontal,
    // vertical.
    std::string expected = {static_cast<char>(chars[0]), static_cast<char>(chars[4]),
                            static_cast<char>(chars[4]), static_cast<char>(chars[4]),
                            static_cast<char>(chars[4]), static_cast<char>(chars[1])};
    EXPECT_EQ(HeadlessScreen::Text(2, 2, 7), expected);
    EXPECT_EQ(HeadlessScreen::At(2, 3).ch, chars[5]);
    EXPECT_EQ(HeadlessScreen::At(7, 4).ch, chars[5]);
    EXPECT_EQ(HeadlessScreen::At(2, 5).ch, chars[2]);
    EXPECT_EQ(HeadlessScreen::At(7, 5).ch, chars[3]);
    CloseWindow(window);
  }
  // The loop compares the screen with the table itself, so wrong table entries would pass it.
  // These literals pin types 0, 2 and 3; the first test pins the characters of type 1 on the
  // screen.
  EXPECT_EQ(FrameChars[0], (std::array<std::uint8_t, 6>{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3}));
  EXPECT_EQ(FrameChars[2], (std::array<std::uint8_t, 6>{0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA}));
  EXPECT_EQ(FrameChars[3], (std::array<std::uint8_t, 6>{0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3}));
}

TEST_F(WindowTest, AWindowThatDoesNotFitIsRefusedWithAMessageAndClosingItIsHarmless) {
  TextConsole& console = Console();
  console.GotoXY(5, 3);
  console.SetAttr(0x07);
  TextWindow window;
  // One column more than the 78 that fit. The refusal is written at the cursor, here 5,3, which is
  // row 2 from column 4, and ends the line, so the cursor lands on 1,4.
  OpenWindow(window, 1, 1, 79, 10, "(Too wide)", 1);
  EXPECT_FALSE(window.IsOpen);
  EXPECT_EQ(HeadlessScreen::Text(2, 4, 32), "Invalid window length value! ");
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 4);
  EXPECT_EQ(console.Region(), TextRegion{});
  EXPECT_EQ(window.Background.Cells, nullptr);
  const ScreenCells after = HeadlessScreen::Snapshot();
  // The cursor is moved after the refusal so that a close that restored some saved position would
  // be noticed.
  console.GotoXY(10, 10);
  CloseWindow(window);
  EXPECT_EQ(HeadlessScreen::Snapshot(), after);
  EXPECT_EQ(console.WhereX(), 10);

  TextWindow tall;
  OpenWindow(tall, 1, 1, 10, 24, "", 1);
  EXPECT_FALSE(tall.IsOpen);
  TextWindow fits;
  OpenWindow(fits, 1, 1, 78, 23, "", 1);
  EXPECT_TRUE(fits.IsOpen);
  CloseWindow(fits);
}

TEST_F(WindowTest, AWindowTooFarDownMovesUp) {
  TextWindow window;
  // Unmoved, the frame would cover rows 19 to 28; it moves up by 4 so that its bottom edge is row
  // 24.
  OpenWindow(window, 5, 20, 10, 8, "", 1);
  EXPECT_EQ(window.Top, 15);
  EXPECT_EQ(window.Bottom, 24);
  CloseWindow(window);
}

TEST_F(WindowTest, PromptAnyKeyWritesOnTheLastInteriorRowAndTakesOneKey) {
  // Two keys are queued so that the count left over, one, shows the prompt consumed exactly one.
  screen_.keys.Press('x').Press('y');
  TextWindow window;
  OpenWindow(window, 10, 10, 40, 4, "(Error)", 2);
  Console().WriteLine("");
  PromptAnyKey(window);
  EXPECT_EQ(screen_.keys.PendingKeys(), 1u);
  const std::string prompt = " Press [ANY KEY] to continue..";
  // The interior rows are 10 to 13 and the prompt takes the last, wherever the cursor stood. Its
  // 30 characters are padded with 10 blanks to the full interior width in the prompt attribute
  // 0x70.
  EXPECT_EQ(HeadlessScreen::Text(13, 10, 49), prompt + std::string(40 - prompt.size(), ' '));
  for (int x = 10; x <= 49; ++x) EXPECT_EQ(HeadlessScreen::At(x, 13).attr, 0x70);
  EXPECT_EQ(HeadlessScreen::At(50, 13).attr, 0x4F);  // the frame
  // After the prompt the console is back on the text attribute of scheme 2, so later output
  // doesn't come out in prompt colours.
  EXPECT_EQ(Console().Attr(), 0x4F);
  CloseWindow(window);
}

TEST_F(WindowTest, APromptWithATimeOutEndsWithoutAKey) {
  PromptTimeout = 30;
  TextWindow window;
  OpenWindow(window, 10, 10, 40, 4, "", 1);
  // There is no expectation after this: the check is that the call returns at all.
  PromptAnyKey(window);  // no key in the script: the time-out ends the wait
  CloseWindow(window);
}

TEST_F(WindowTest, MonochromeSchemesAllHaveADoubleFrameInReverse) {
  UseMonoSchemes();
  for (int scheme = 0; scheme < 6; ++scheme) {
    const ColourScheme& s = ColourSchemes[scheme];
    // Scheme 4 stays frameless in monochrome as well; the others use type 1, the double frame.
    EXPECT_EQ(s.FrameType, scheme == 4 ? 4 : 1);
    EXPECT_EQ(s.FrameAttr, 0x70);
    EXPECT_EQ(s.PromptAttr, 0x0F);
    EXPECT_EQ(s.TextAttr, 0x70);
    EXPECT_TRUE(s.Shadow);
  }
  // Queued ahead because PromptAnyKey below waits for a key.
  screen_.keys.Press(' ');
  TextWindow window;
  OpenWindow(window, 10, 10, 40, 4, "(Error)", 2);
  EXPECT_EQ(HeadlessScreen::At(9, 9), (Cell{0xC9, 0x70}));
  EXPECT_EQ(HeadlessScreen::At(20, 11), (Cell{' ', 0x70}));
  PromptAnyKey(window);
  EXPECT_EQ(HeadlessScreen::At(20, 13).attr, 0x0F);
  CloseWindow(window);
}

TEST_F(WindowTest, ColourSchemesOfThePrograms) {
  // Fields in order: frame type, frame attribute, prompt attribute, text attribute, shadow. Scheme
  // 2 is the red one, scheme 3 differs from 0 only in its text on black, and scheme 4 only in
  // having no frame. Other tests here rely on schemes 1, 2 and 4.
  const ColourScheme expected[6] = {{1, 0x1B, 0x70, 0x1F, true}, {1, 0x1B, 0x70, 0x1F, true},
                                    {1, 0x4F, 0x70, 0x4F, true}, {1, 0x1B, 0x70, 0x0F, true},
                                    {4, 0x1B, 0x70, 0x1F, true}, {1, 0x1B, 0x70, 0x1F, true}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ColourSchemes[i].FrameType, expected[i].FrameType) << i;
    EXPECT_EQ(ColourSchemes[i].FrameAttr, expected[i].FrameAttr) << i;
    EXPECT_EQ(ColourSchemes[i].PromptAttr, expected[i].PromptAttr) << i;
    EXPECT_EQ(ColourSchemes[i].TextAttr, expected[i].TextAttr) << i;
    EXPECT_EQ(ColourSchemes[i].Shadow, expected[i].Shadow) << i;
  }
}

TEST_F(WindowTest, SavedRectanglesComeBackAndTheirPartOffTheScreenIsLeftOut) {
  FillBackground();
  const ScreenCells before = HeadlessScreen::Snapshot();
  ScreenSave save;
  SaveScreenRect(save, 0, 0, 79, 24);
  Console().Clear();
  RestoreScreenRect(save);
  // Restoring gives up the saved cells, and the emptied object can be used for another save, as
  // below.
  EXPECT_EQ(save.Cells, nullptr);
  EXPECT_EQ(HeadlessScreen::Snapshot(), before);

  // Corners are inclusive and clipped to the grid: 85,30 becomes 79,24, so 10 x 5 cells are kept.
  SaveScreenRect(save, 70, 20, 85, 30);
  EXPECT_EQ(save.Right, 79);
  EXPECT_EQ(save.Bottom, 24);
  for (int x = 70; x < 80; ++x) PutCell(x, 24, '#', 0x4F);
  RestoreScreenRect(save);
  EXPECT_EQ(HeadlessScreen::Snapshot(), before);
  RestoreScreenRect(save);  // holds nothing any more
  EXPECT_EQ(HeadlessScreen::Snapshot(), before);
}

TEST_F(WindowTest, TheCursorSwitchesReachTheScreen) {
  HideCursor();
  EXPECT_FALSE(TheScreen().CursorVisible());
  ShowCursor();
  EXPECT_TRUE(TheScreen().CursorVisible());
}

TEST(WindowDeathTest, NoMemoryForTheBackgroundEndsTheProgramWithItsMessage) {
  // The threadsafe style starts the test program anew for the child process and runs this test
  // from its beginning there, instead of only forking. The screen is built inside the statement,
  // so it belongs to the child, and no fixture is used.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        HeadlessScreen screen;
        FailNextScreenSave();
        TextWindow window;
        OpenWindow(window, 10, 10, 20, 5, "", 1);
      },
      ::testing::ExitedWithCode(0), "Not enough memory! \\(Windowmanager\\)");
}

// A grid grown to a larger terminal keeps every window laid out for the PC
// screen in its middle, where the terminal shows an 80 x 25 grid; a window
// laid out on the grid stands where its corner says, and the console's
// whole screen grows with the grid.
TEST_F(WindowTest, AGrownGridKeepsPcWindowsInItsMiddle) {
  struct Case {
    int columns, rows, left, top;
  };
  // The expected corner is 9,4 plus half the extra space, rounded down: 132 x 43 adds 26 and 9,
  // 101 x 30 adds 10 and 2. In the last case 300 columns are capped at MaxGridColumns and 7 rows
  // raised to GridRows, so only the column moves.
  for (const Case& size :
       {Case{80, 25, 9, 4}, Case{132, 43, 35, 13}, Case{101, 30, 19, 6}, Case{300, 7, 96, 4}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    ResizeGrid(size.columns, size.rows);
    const int columns = std::min(std::max(size.columns, GridColumns), MaxGridColumns);
    const int rows = std::max(size.rows, GridRows);
    EXPECT_EQ(ScreenColumns, columns);
    EXPECT_EQ(ScreenRows, rows);
    EXPECT_EQ(Console().Region(), (TextRegion{1, 1, static_cast<std::uint8_t>(columns),
                                              static_cast<std::uint8_t>(rows)}));
    TextWindow window;
    OpenWindow(window, 10, 5, 20, 5, "(T)", 1);
    ASSERT_TRUE(window.IsOpen);
    EXPECT_EQ(window.Left, size.left);
    EXPECT_EQ(window.Top, size.top);
    // A window too far right stays inside the PC screen's area.
    TextWindow right;
    OpenWindow(right, 70, 1, 20, 3, "", 1);
    // size.left - 9 is the margin left of the PC area, whose last column is 79 further on: 26 + 79
    // = 105 on a grid 132 wide.
    EXPECT_EQ(right.Right, size.left - 9 + 79);
    CloseWindow(right);
    CloseWindow(window);
    TextWindow grown;
    // No centring here: corner 2,3 is cell 1,2 on any grid. Right is 1 + (columns - 5) + 1 =
    // columns - 3, and Bottom is 2 + (rows - 6) + 1 = rows - 3.
    OpenGridWindow(grown, 2, 3, columns - 5, rows - 6, "(G)", 1);
    ASSERT_TRUE(grown.IsOpen);
    EXPECT_EQ(grown.Left, 1);
    EXPECT_EQ(grown.Top, 2);
    EXPECT_EQ(grown.Right, columns - 3);
    EXPECT_EQ(grown.Bottom, rows - 3);
    EXPECT_EQ(HeadlessScreen::At(columns - 3, rows - 3).ch, 0xBC);
    CloseWindow(grown);
  }
  // The grid size outlives the windows, so it is set back to the PC screen's size for whatever
  // runs next.
  ResizeGrid(GridColumns, GridRows);
}

}  // namespace
}  // namespace sb
