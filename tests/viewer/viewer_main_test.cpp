/*
 * Runs the viewer's entry point on a headless screen and checks which way each command line leads:
 * to the printed help text, the error window, the file info window or the archive listing. A test
 * queues the keys first, calls Run, and then reads the screens that the fixture recorded, one for
 * each key the viewer took. Text printed to the stream is kept apart from what was drawn, so a
 * test can tell help from a window. Where a snapshot was taken before the run, it must match the
 * screen afterwards.
 */
#include "viewer/viewer_main.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tui/console.h"
#include "tui/key_wait.h"
#include "tui/window.h"
#include "viewer/viewer_test_support.h"

namespace sbtest {
namespace {

using sb::HeadlessScreen;
using sb::KeyEscape;

// The accepted parameters are substrings of "/? /h /H", which is why a lone blank and the empty
// string count as well. "h/" fails because its two characters never stand in that order there, and
// "/? /h /H " fails by its one extra blank.
TEST(ViewerHelpTest, APieceOfTheHelpTextAsksForHelp) {
  for (const char* parameter : {"/?", "/h", "/H", "h", "H", "/", "?", "? /h", "/? /h /H", " ", ""})
    EXPECT_TRUE(sb::IsHelpRequest(parameter)) << '"' << parameter << '"';
  for (const char* parameter : {"-h", "/X", "/HELP", "--help", "h/", "/?/", "/? /h /H ", "x"})
    EXPECT_FALSE(sb::IsHelpRequest(parameter)) << '"' << parameter << '"';
}

// getline drops the line ends and yields no sixth line after the final one, so the closing newline
// needs its own check.
TEST(ViewerHelpTest, TheHelpTextIsABannerAnEmptyLineAndTheSyntax) {
  std::string text(sb::ViewerHelpText);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << text;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(lines[i].empty());
  EXPECT_EQ(lines[0].rfind("NC_SB ", 0), 0u);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "Syntax: NC_SB <FileSpec>");
  EXPECT_EQ(text.back(), '\n');
}

class ViewerMainTest : public ViewerScreenTest {
 protected:
  int Run(const std::vector<std::string>& parameters) {
    return sb::RunViewer(parameters, out_, false);
  }
  std::ostringstream out_;
};

TEST_F(ViewerMainTest, NoParameterOrAHelpRequestPrintsTheHelpTextAndShowsNoWindow) {
  const sb::ScreenCells before = HeadlessScreen::Snapshot();
  // The empty list is a start without parameters. {"h", "FILE.ZIP"} shows that a file name behind
  // a help request does not change the outcome.
  for (const std::vector<std::string>& parameters :
       std::vector<std::vector<std::string>>{{}, {"/?"}, {"h", "FILE.ZIP"}, {"? /h"}}) {
    // The stream is shared by the rounds; without this the second comparison would see the help
    // text twice.
    out_.str("");
    EXPECT_EQ(Run(parameters), 0);
    EXPECT_EQ(out_.str(), sb::ViewerHelpText);
  }
  // A screen is recorded whenever a key is taken, so an empty list means that the viewer waited
  // for none.
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(HeadlessScreen::Snapshot(), before);
}

TEST_F(ViewerMainTest, AMissingFileShowsTheErrorWindowWithItsNameOnly) {
  const sb::ScreenCells before = HeadlessScreen::Snapshot();
  // The key is taken inside Run, so it has to be in the queue before the call.
  screen_.keys.Press('q');
  EXPECT_EQ(Run({dir_ / "DATA/X.ZIP"}), 0);
  EXPECT_TRUE(out_.str().empty());
  ASSERT_EQ(seen_.size(), 1u);
  const SeenScreen& shown = seen_[0];
  SCOPED_TRACE(Dump(shown));
  EXPECT_EQ(shown.At(9, 9).ch, 0xC9);
  EXPECT_EQ(shown.At(50, 14).ch, 0xBC);
  EXPECT_EQ(shown.Text(9, 11, 17), "(Error)");
  EXPECT_EQ(shown.At(9, 9).attr, 0x4F);
  EXPECT_EQ(shown.Text(10, 10, 49), std::string(40, ' '));
  // "File X.ZIP not found." has 21 characters; of the 19 spare cells in the 40 wide row, 9 go in
  // front. The DATA directory of the spec is not shown.
  EXPECT_EQ(shown.Text(11, 10, 49), Padded(std::string(9, ' ') + "File X.ZIP not found.", 40));
  EXPECT_TRUE(shown.AllAttr(11, 10, 49, 0x4F));
  EXPECT_EQ(shown.Text(13, 10, 49), Padded(" Press [ANY KEY] to continue..", 40));
  EXPECT_TRUE(shown.AllAttr(13, 10, 49, 0x70));
  EXPECT_FALSE(shown.cursorVisible);

  // Closed again, and the cursor is back, visible, at column 1, row 23.
  EXPECT_EQ(HeadlessScreen::Snapshot(), before);
  EXPECT_TRUE(sb::TheScreen().CursorVisible());
  EXPECT_EQ(sb::Console().CursorColumn(), 0);
  EXPECT_EQ(sb::Console().CursorRow(), 22);
}

TEST_F(ViewerMainTest, ALongMissingNameIsCutAtTheWindowsEdge) {
  std::string name = std::string(50, 'L') + ".ZIP";
  screen_.keys.Press('q');
  EXPECT_EQ(Run({name}), 0);
  ASSERT_EQ(seen_.size(), 1u);
  // "File " and 35 of the 50 letters fill the 40 cells, so the rest of the message is lost too.
  // The blank row below and the intact frame show that nothing wrapped or ran over.
  EXPECT_EQ(seen_[0].Text(11, 10, 49), ("File " + name).substr(0, 40));
  EXPECT_EQ(seen_[0].Text(12, 10, 49), std::string(40, ' '));
  EXPECT_EQ(seen_[0].At(50, 11).ch, 0xBA);
}

TEST_F(ViewerMainTest, AnExistingFileGoesToItsWindowAndTheRestOfTheLineIsIgnored) {
  std::string file = dir_.Write("NOTE.TXT", NoKindBytes);
  screen_.keys.Press(KeyEscape);
  // Here "/?" prints no help: it is asked for by the first parameter only.
  EXPECT_EQ(Run({file, "/?", "more"}), 0);
  EXPECT_TRUE(out_.str().empty());
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].Text(8, 5, 15), "(File info)");
  EXPECT_EQ(seen_[0].Text(11, 5, 14), " NOTE.TXT:");
  EXPECT_FALSE(seen_[0].cursorVisible);
  EXPECT_TRUE(sb::TheScreen().CursorVisible());
}

// Host paths are never cut: a cut path would name another file.
TEST_F(ViewerMainTest, ASpecLongerThanDosPathsIsUsedWhole) {
  std::string file =
      dir_.Write(std::string(120, 'd') + "/" + std::string(60, 'e') + "/NOTE.TXT", NoKindBytes);
  // The two directories, the slashes and the name come to 190 characters, and the scratch
  // directory's own path adds the rest.
  ASSERT_GT(file.size(), 190u);
  screen_.keys.Press(KeyEscape);
  EXPECT_EQ(Run({file}), 0);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].Text(8, 5, 15), "(File info)");
  // This line also proves that the file was opened, because a file that cannot be opened is shown
  // as unknown.
  EXPECT_EQ(seen_[0].Text(12, 5, 22), "    Plain text (?)");
}

TEST_F(ViewerMainTest, AnArchiveGoesToTheListing) {
  screen_.keys.Press(KeyEscape);
  EXPECT_EQ(Run({FixturePath("archive/stored.zip")}), 0);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].Text(2, 3, 24), "(Compressed file info)");
}

// The existence test finds directories and matching wildcards; the screens
// then open the spec as it was typed.
TEST_F(ViewerMainTest, DirectoriesAndMatchingWildcardsExistAndAreOpenedLiterally) {
  dir_.Write("sub/NOTE.TXT", NoKindBytes);
  struct Case {
    std::string spec;
    std::string nameLine;
  };
  for (const Case& c : {Case{dir_ / "sub", " sub:"}, Case{dir_ / "sub/*.TXT", " *.TXT:"},
                        Case{dir_ / "sub/NOTE.T?T", " NOTE.T?T:"}}) {
    SCOPED_TRACE(c.spec);
    // Screens pile up over the rounds, so the list is emptied for the size check and index 0 to
    // hold.
    seen_.clear();
    screen_.keys.Press(KeyEscape);
    EXPECT_EQ(Run({c.spec}), 0);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].Text(8, 5, 15), "(File info)");
    EXPECT_EQ(seen_[0].Text(11, 5, 4 + static_cast<int>(c.nameLine.size())), c.nameLine);
    // No file is literally named "*.TXT" or "NOTE.T?T", so there is nothing to read, although
    // NOTE.TXT matches both patterns.
    EXPECT_EQ(seen_[0].Text(12, 5, 41), "    Unknown filetype. No information.");
  }
}

TEST_F(ViewerMainTest, AWildcardThatMatchesNothingIsNotFound) {
  // The directory exists and holds a file, so only the failed match can lead to the error window.
  dir_.Write("sub/NOTE.TXT", NoKindBytes);
  screen_.keys.Press(KeyEscape);
  EXPECT_EQ(Run({dir_ / "sub/*.ZIP"}), 0);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].Text(9, 11, 17), "(Error)");
  EXPECT_EQ(seen_[0].Text(11, 10, 49), Padded(std::string(9, ' ') + "File *.ZIP not found.", 40));
}

TEST_F(ViewerMainTest, TheMonochromeDisplayTakesTheMonochromeSchemes) {
  sb::MonoDisplay = true;
  std::string file = dir_.Write("NOTE.TXT", NoKindBytes);
  screen_.keys.Press(KeyEscape);
  EXPECT_EQ(Run({file}), 0);
  ASSERT_EQ(seen_.size(), 1u);
  const SeenScreen& shown = seen_[0];
  EXPECT_EQ(shown.At(3, 8).attr, 0x70);
  // The colours swap roles here: plain rows are 0x70, which marks the highlighted row in the
  // colour scheme, and the highlighted row is 0x0F.
  EXPECT_TRUE(shown.AllAttr(10, 5, 73, 0x70));
  EXPECT_TRUE(shown.AllAttr(11, 5, 73, 0x0F));
  EXPECT_TRUE(shown.AllAttr(20, 4, 74, 0x0F));
}

}  // namespace
}  // namespace sbtest
