// The describer's browser: Alt-I on an archive, then Enter on a member
// shows the member's text in the view that Alt-V shows a file in, and
// Escape goes back to the listing and then to the browser.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/archive_registry.h"
#include "archive/reader_table.h"
#include "common/cp437.h"
#include "describer/describer_screens.h"
#include "ident/ext_table.h"
#include "support/test_support.h"
#include "tui/headless.h"
#include "tui/key_wait.h"
#include "tui/window.h"

namespace sb {
namespace {

std::string Text(const ScreenCells& cells, int y, int x0, int x1) {
  std::string text;
  for (int x = x0; x <= x1; ++x) text += static_cast<char>(cells[y * GridColumns + x].ch);
  return text;
}

std::string Dump(const ScreenCells& cells) {
  std::string all;
  for (int y = 0; y < GridRows; ++y) all += Cp437ToUtf8(Text(cells, y, 0, GridColumns - 1)) + "\n";
  return all;
}

TEST(BrowserMemberViewTest, AltIThenEnterShowsTheMembersTextAndEscapeGoesBack) {
  sbtest::ScratchDir data, files;
  data.Write("SORBEL.DAT", "TXT Plain text\r\n");
  ExtTable.LoadFrom(data.path() + "/");
  const std::string dir = files.path() + "/";
  std::filesystem::copy_file(sbtest::FixturePath("archive/stored.zip"), dir + "stored.zip");
  HeadlessScreen screen;
  std::vector<ScreenCells> seen;
  screen.keys.OnKey = [&seen](const Key&) { seen.push_back(HeadlessScreen::Snapshot()); };
  // Alt-I; three lines down to HELLO.TXT, the first member; Enter; Escape
  // from the view, the listing and the browser.
  screen.keys.PressExtended(ScanAltI);
  for (int i = 0; i < 3; ++i) screen.keys.PressExtended(ScanDown);
  screen.keys.Press(KeyEnter).Press(KeyEscape).Press(KeyEscape).Press(KeyEscape);

  UploadBrowser browser;
  const ColourScheme& scheme = ColourSchemes[1];
  browser.SetColours(scheme.TextAttr, scheme.PromptAttr, "Press [F1] for help");
  browser.Init(dir, "*.*");
  browser.Read(dir);
  TextWindow window;
  OpenWindow(window, 2, 3, 53, 19, "(Directory info)", 1);
  browser.Show();
  CloseWindow(window);
  browser.Done();

  ASSERT_EQ(seen.size(), 8u);
  const ScreenCells& view = seen[5];
  SCOPED_TRACE(Dump(view));
  EXPECT_EQ(Text(view, 0, 0, 12), "\xC9\xCD(View file)");
  EXPECT_EQ(Text(view, 2, 2, 25), "Hello, archive world!   ");
  EXPECT_NE(Text(view, 23, 1, 78).find("HELLO.TXT \xB3 Press [F1] for help."), std::string::npos);
  EXPECT_EQ(seen[6], seen[4]);  // the listing as it was
  EXPECT_EQ(seen[7], seen[0]);  // the browser as it was
  ReleaseReaders();
  ExtTable.Release();
}

}  // namespace
}  // namespace sb
