/*
 * Runs the error window on a headless 80 by 25 screen with a key already queued, then checks its
 * text, its width and that the screen is put back afterwards. Since the window is gone once
 * ShowError returns, its rows are collected by a hook that runs when the key is read. The centring
 * helper is tested against the region in force.
 */
#include "describer/error_window.h"

#include <gtest/gtest.h>

#include "describer/options.h"
#include "tui/headless.h"
#include "tui/window.h"

namespace sb {
namespace {

// The screen as it is while the window waits for its key.
struct ShownRows {
  // The hook holds a pointer to this object, so it must stay in place while keys are read. A
  // second key would append another 25 rows.
  explicit ShownRows(HeadlessScreen& screen) {
    screen.keys.OnKey = [this](const Key&) {
      for (int y = 0; y < GridRows; ++y) rows.push_back(HeadlessScreen::Text(y));
    };
  }
  std::vector<std::string> rows;
};

TEST(ShowError, AShortMessageGetsA35ColumnWindowInTheMiddle) {
  HeadlessScreen screen;
  ShownRows shown(screen);
  screen.keys.Press(KeyEnter);
  ScreenCells before = HeadlessScreen::Snapshot();
  ShowError(CommandLine(), "File not found: X.ZIP");
  ASSERT_EQ(shown.rows.size(), 25u);
  // Frame columns 21 and 57 (x 22, interior 35), rows 9 to 14.
  EXPECT_EQ(shown.rows[9].substr(21, 37), "\xC9\xCD(ERROR)" + std::string(27, '\xCD') + "\xBB");
  EXPECT_EQ(shown.rows[10].substr(21, 37), "\xBA" + std::string(35, ' ') + "\xBA");
  // 21 characters in 35 columns leave 14 blanks, 7 on either side.
  EXPECT_EQ(shown.rows[11].substr(22, 35), "       File not found: X.ZIP       ");
  EXPECT_EQ(shown.rows[13].substr(22, 35), " Press [ANY KEY] to continue..     ");
  EXPECT_EQ(shown.rows[14].substr(21, 37), "\xC8" + std::string(35, '\xCD') + "\xBC");
  EXPECT_EQ(shown.rows[8], std::string(80, ' '));
  EXPECT_EQ(HeadlessScreen::Snapshot(), before);
  EXPECT_EQ(screen.keys.PendingKeys(), 0u);
}

TEST(ShowError, ALongerMessageWidensTheWindow) {
  HeadlessScreen screen;
  ShownRows shown(screen);
  screen.keys.Press('x');
  ShowError(CommandLine(), "Couldn't extract VendInfo datarecord");
  ASSERT_EQ(shown.rows.size(), 25u);
  // 36 characters: interior 38, x = (80 - 38) div 2 = 21, frame columns 20 and 59.
  EXPECT_EQ(shown.rows[11].substr(20, 40), "\xBA Couldn't extract VendInfo datarecord \xBA");
}

TEST(CentreInWindow, CentresInTheCurrentRegionWithAtMost40Blanks) {
  HeadlessScreen screen;
  EXPECT_EQ(CentreInWindow("abcd"), std::string(38, ' ') + "abcd");
  EXPECT_EQ(CentreInWindow(""), std::string(40, ' '));
  EXPECT_EQ(CentreInWindow(std::string(80, 'x')), std::string(80, 'x'));
  EXPECT_EQ(CentreInWindow(std::string(90, 'x')), std::string(90, 'x'));
  // Columns 11 to 20 leave (10 - 3) div 2 = 3 blanks.
  Console().SetRegion(11, 5, 20, 8);  // 10 wide
  EXPECT_EQ(CentreInWindow("abc"), "   abc");
}

}  // namespace
}  // namespace sb
