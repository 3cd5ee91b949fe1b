/*
 * Drives the text console and reads the result back from a screen held in memory. The console
 * takes 1-based coordinates with inclusive edges, while the screen helpers count rows and columns
 * from 0, so region column 11 is read back as screen column 10. Cursor positions are relative to
 * the current region, not to the screen.
 */
#include "tui/console.h"

#include <gtest/gtest.h>

#include "tui/headless.h"

namespace sb {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  HeadlessScreen screen_;
  TextConsole& console_ = Console();
};

TEST_F(ConsoleTest, WritingWrapsAtTheRegionEdgeAndScrollsAtItsBottom) {
  console_.SetRegion(11, 3, 15, 5);  // 5 columns, 3 rows
  console_.SetAttr(0x1E);
  console_.Clear();
  console_.Write("abcdefgh");
  EXPECT_EQ(HeadlessScreen::Text(2, 10, 14), "abcde");
  EXPECT_EQ(HeadlessScreen::Text(3, 10, 14), "fgh  ");
  // Five letters fill row 1 and wrap; f, g and h then leave the cursor in column 4 of row 2.
  EXPECT_EQ(console_.WhereX(), 4);
  EXPECT_EQ(console_.WhereY(), 2);
  // "ij" fills row 2, which already moves to row 3; the line end then
  // scrolls.
  console_.WriteLine("ij");
  EXPECT_EQ(console_.WhereY(), 3);
  EXPECT_EQ(HeadlessScreen::Text(2, 10, 14), "fghij");
  EXPECT_EQ(HeadlessScreen::Text(3, 10, 14), "     ");
  console_.Write("klmno");  // the last cell of the region scrolls at once
  EXPECT_EQ(HeadlessScreen::Text(2, 10, 14), "     ");
  EXPECT_EQ(HeadlessScreen::Text(3, 10, 14), "klmno");
  EXPECT_EQ(HeadlessScreen::Text(4, 10, 14), "     ");
  // The blank row brought in by a scroll carries the current attribute, not a default one.
  EXPECT_EQ(HeadlessScreen::At(12, 4).attr, 0x1E);
  EXPECT_EQ(console_.WhereX(), 1);
  EXPECT_EQ(console_.WhereY(), 3);
  // Nothing outside the region was touched.
  EXPECT_EQ(HeadlessScreen::At(9, 2), Cell{});
  EXPECT_EQ(HeadlessScreen::At(15, 3), Cell{});
  EXPECT_EQ(HeadlessScreen::At(12, 5), Cell{});
}

TEST_F(ConsoleTest, ControlCharactersMoveTheCursorAndOtherBytesAreGlyphs) {
  // CR goes back, so X replaces a. LF moves down but keeps column 2, where Y is drawn; BS steps
  // back and Z replaces Y. BEL leaves no glyph.
  console_.Write("ab\rX\nY\bZ\a");
  EXPECT_EQ(HeadlessScreen::Text(0, 0, 2), "Xb ");
  EXPECT_EQ(HeadlessScreen::Text(1, 0, 2), " Z ");
  console_.GotoXY(1, 5);
  // The explicit length is needed because the first byte is NUL, which would otherwise end the
  // string.
  console_.Write(std::string("\x00\x1E\x1F\xB3", 4));
  EXPECT_EQ(HeadlessScreen::Text(4, 0, 3), std::string("\x00\x1E\x1F\xB3", 4));
}

TEST_F(ConsoleTest, ClearToEndOfLineInsertAndDeleteLineStayInTheRegion) {
  for (int y = 0; y < GridRows; ++y)
    for (int x = 0; x < GridColumns; ++x)
      TheScreen().At(x, y) = Cell{static_cast<std::uint8_t>('A' + y), 0x07};
  console_.SetRegion(3, 2, 6, 5);
  console_.SetAttr(0x70);
  console_.GotoXY(2, 2);
  // Only columns 3 to 6 move: C and D go down one row, and the E cells drop off the region's
  // bottom.
  console_.InsertLine();
  EXPECT_EQ(HeadlessScreen::Text(1, 0, 7), "BBBBBBBB");
  EXPECT_EQ(HeadlessScreen::Text(2, 0, 7), "CC    CC");
  EXPECT_EQ(HeadlessScreen::Text(3, 0, 7), "DDCCCCDD");
  EXPECT_EQ(HeadlessScreen::Text(4, 0, 7), "EEDDDDEE");
  EXPECT_EQ(HeadlessScreen::Text(5, 0, 7), "FFFFFFFF");
  EXPECT_EQ(HeadlessScreen::At(3, 2).attr, 0x70);
  console_.GotoXY(1, 1);
  console_.DeleteLine();
  EXPECT_EQ(HeadlessScreen::Text(1, 0, 7), "BB    BB");
  EXPECT_EQ(HeadlessScreen::Text(4, 0, 7), "EE    EE");
  console_.GotoXY(3, 3);
  console_.ClearToEndOfLine();
  EXPECT_EQ(HeadlessScreen::Text(3, 0, 7), "DDDD  DD");
  EXPECT_EQ(console_.WhereX(), 3);
}

TEST_F(ConsoleTest, InvalidRegionsAndPositionsAreIgnored) {
  console_.SetRegion(10, 5, 20, 8);
  console_.GotoXY(3, 2);
  for (auto [l, t, r, b] :
       {std::array{0, 1, 10, 10}, {5, 5, 4, 10}, {1, 1, 81, 25}, {1, 1, 80, 26}, {1, 9, 80, 8}}) {
    // The cases break one bound each: left below 1, left past right, right past 80, bottom past
    // 25, top past bottom.
    console_.SetRegion(l, t, r, b);
    EXPECT_EQ(console_.Region(), (TextRegion{10, 5, 20, 8}));
  }
  EXPECT_EQ(console_.WhereX(), 3);
  // The region is 11 columns by 4 rows, so column 12, row 5 and column 0 each lie just outside.
  console_.GotoXY(12, 1);
  console_.GotoXY(1, 5);
  console_.GotoXY(0, 1);
  EXPECT_EQ(console_.WhereX(), 3);
  EXPECT_EQ(console_.WhereY(), 2);
  // A region that is accepted sends the cursor home.
  console_.SetRegion(1, 1, 80, 25);
  EXPECT_EQ(console_.WhereX(), 1);
  EXPECT_EQ(console_.WhereY(), 1);
}

}  // namespace
}  // namespace sb
