/*
 * Checks two layers of the describer's screens: first how a text file is turned into the lines of
 * the view, then what the view, the upload browser, the file info window and the help windows
 * draw. The screen tests write files into a scratch directory, queue their keys and then call the
 * screen, which runs on those keys until one of them leaves it. A snapshot of the grid is stored
 * whenever a key is taken, and the checks read characters and colours out of these snapshots by
 * row and column. The order of the queued keys therefore decides which index of the record shows
 * which screen.
 */
#include "describer/describer_screens.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "archive/archive_registry.h"
#include "archive/reader_table.h"
#include "common/cp437.h"
#include "host/file.h"
#include "ident/ext_table.h"
#include "support/test_support.h"
#include "tui/headless.h"
#include "tui/key_wait.h"
#include "tui/window.h"

namespace sb {
namespace {

using sbtest::ScratchDir;

// CP437 0xB3, the upright stroke between the fields of a status row.
const std::string Bar = "\xB3";
// One blank and 74 double strokes (CP437 0xCD), 75 characters in all.
const std::string Separator = " " + std::string(74, '\xCD');

// Fills up with blanks to the width, and would cut a longer text. Comparing a whole padded row
// also proves that nothing else stands behind the text.
std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The view's rules, line by line, on files of the test's making.
class ViewLinesTest : public ::testing::Test {
 protected:
  // The lines the view shows of a file holding text; false when the file
  // was taken for a binary file.
  bool Read(const std::string& text, std::uint16_t capacity = ViewCapacity) {
    // A second Read in the same test writes to the same name, so it replaces the text of the
    // first.
    std::string path = dir_.Write("view.txt", text);
    list_.Init(capacity);
    // The count is a global that outlives one reading, so it starts from zero here; otherwise
    // control characters of an earlier text would count against this one.
    ControlCount = 0;
    host::TextReader reader;
    EXPECT_TRUE(reader.Open(path));
    return ReadViewLines(reader, list_);
  }
  // Copies the list into plain strings so that a whole result can be compared at once, zero bytes
  // included.
  std::vector<std::string> Lines() const {
    return std::vector<std::string>(list_.Lines.begin(), list_.Lines.end());
  }

  ScratchDir dir_;
  TextList list_;
};

TEST_F(ViewLinesTest, ATabIsEightBlanksWhereverItStands) {
  // A tab is replaced, not aligned: after the seven characters of 1234567 a tab stop at column 8
  // would give one blank, but eight are expected. The text also mixes CR LF with a lone LF and
  // leaves its last line without an end.
  ASSERT_TRUE(Read("a\tb\r\n\t\tx\n1234567\tz"));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"a        b", std::string(16, ' ') + "x",
                                               "1234567        z"}));
}

TEST_F(ViewLinesTest, AFormFeedIsTakenOutAndASeparatorFollowsItsLine) {
  // The line of two form feeds leaves an empty line and a single separator, so the separator is
  // added once a line, not once a form feed. One in the middle of a line closes up the text, and
  // its separator still comes after the whole line.
  ASSERT_TRUE(Read("first page\r\nend\f\r\nsecond \fpage\r\n\f\f\r\nlast\r\n"));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"first page", "end", Separator, "second page",
                                               Separator, "", Separator, "last"}));
  // The separator is exactly as wide as the longest line the view keeps, so it is never cut
  // itself.
  EXPECT_EQ(Separator.size(), 75u);
}

TEST_F(ViewLinesTest, ALongLineIsCutAt75) {
  // 120 running letters, so a cut at a wrong place changes the text. The 45 characters behind the
  // cut are dropped, not wrapped: the list holds two lines, not three.
  std::string line;
  for (int i = 0; i < 120; ++i) line += static_cast<char>('A' + i % 26);
  ASSERT_TRUE(Read(line + "\r\nnext\r\n"));
  ASSERT_EQ(list_.Count, 2);
  EXPECT_EQ(list_.Line(0), line.substr(0, 75));
  EXPECT_EQ(list_.Line(1), "next");
}

TEST_F(ViewLinesTest, AnEscapeAtTheStartOfALineRefusesTheFileThere) {
  EXPECT_FALSE(Read("one\r\ntwo\r\n\x1Bthree\r\nfour\r\n"));
  // Reading ends at the refused line, but the lines stored before it stay in the list. A caller
  // has to go by the result, not by whether the list is empty.
  EXPECT_EQ(ControlCount, 1u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(ViewLinesTest, AnEscapeLaterInALinePassesItButRefusesTheNextNonEmptyLine) {
  const std::string third = "123456789\x1Bxyz";
  // The empty line after the escape is still accepted. With one more line that has text, as below,
  // the same file is refused, and the four lines already taken stay.
  ASSERT_TRUE(Read("one\r\ntwo\r\n" + third + "\r\n\r\n"));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"one", "two", "123456789.xyz", ""}));
  EXPECT_FALSE(Read("one\r\ntwo\r\n" + third + "\r\n\r\nfour\r\n"));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"one", "two", "123456789.xyz", ""}));
}

TEST_F(ViewLinesTest, OtherControlCharactersShowAsDotsAndZeroBytesStay) {
  // The length is given because the literal holds a zero byte; without it the string would end
  // after "zero". 4 + 1 + 4 characters and CR LF make 11.
  ASSERT_TRUE(Read(std::string("zero\0byte\r\n", 11) + "abcdefgh\x01i lone\rcr\r\n"));
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{std::string("zero\0byte", 9), "abcdefgh.i lone.cr"}));
  // The count runs over the whole file.
  EXPECT_EQ(ControlCount, 1u);
}

TEST_F(ViewLinesTest, AControlCharacterFirstInTheFileRefusesItAtOnce) {
  // The head of a gzip file.
  EXPECT_FALSE(Read(std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10)));
  // Refused on its first byte, so no line was stored.
  EXPECT_TRUE(Lines().empty());
}

TEST_F(ViewLinesTest, ReadingStopsWhenTheListIsFull) {
  std::string text;
  for (int i = 1; i <= 1500; ++i) text += "line " + std::to_string(i) + "\r\n";
  ASSERT_TRUE(Read(text));
  EXPECT_EQ(list_.Count, 1000);
  EXPECT_NE(list_.Full, 0);
  EXPECT_EQ(list_.Line(999), "line 1000");
}

// The screens on the headless screen, with the units as the describer
// starts them and a record of the screen at every key.
class DescriberScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_.Write("SORBEL.DAT", "TXT Plain text\r\nDIZ Description\r\n");
    // The table is shared by all tests and is not part of the fixture, so what is loaded here is
    // released in TearDown.
    ExtTable.LoadFrom(data_.path() + "/");
    // The closing slash matters: file names are appended to this string as they are.
    dir_ = files_.path() + "/";
    // The record is made before the key takes effect. So seen_[0] is the screen the first key met,
    // and seen_[n] shows what the first n keys did; the effect of the last key is in no snapshot.
    screen_.keys.OnKey = [this](const Key&) { seen_.push_back(HeadlessScreen::Snapshot()); };
  }
  void TearDown() override {
    ReleaseReaders();
    ExtTable.Release();
  }
  // Both columns are included: 5 to 74 gives 70 characters. The cells lie row after row, so a
  // position is y * GridColumns + x.
  static std::string Text(const ScreenCells& cells, int y, int x0, int x1) {
    std::string text;
    for (int x = x0; x <= x1; ++x) text += static_cast<char>(cells[y * GridColumns + x].ch);
    return text;
  }
  // Takes the column first, unlike Text, which takes the row first.
  static std::uint8_t Attr(const ScreenCells& cells, int x, int y) {
    return cells[y * GridColumns + x].attr;
  }
  // Turns the frame characters into UTF-8 so that a failed check prints a readable screen.
  static std::string Dump(const ScreenCells& cells) {
    std::string all;
    for (int y = 0; y < GridRows; ++y)
      all += Cp437ToUtf8(Text(cells, y, 0, GridColumns - 1)) + "\n";
    return all;
  }
  // Runs the upload browser in the describer's window over the files.
  void Browse(UploadBrowser& browser) {
    const ColourScheme& scheme = ColourSchemes[1];
    browser.SetColours(scheme.TextAttr, scheme.PromptAttr, "Press [F1] for help");
    browser.Init(dir_, "*.*");
    browser.Read(dir_);
    TextWindow window;
    // The first row inside this window is screen row 3, so in a list that has not scrolled entry
    // n, counted from 0, stands on row 3 + n.
    OpenWindow(window, 2, 3, 53, 19, "(Directory info)", 1);
    // Comes back when a queued key leaves the browser, so the keys have to be pressed before
    // Browse is called.
    browser.Show();
    CloseWindow(window);
  }

  ScratchDir data_;
  ScratchDir files_;
  std::string dir_;
  HeadlessScreen screen_;
  std::vector<ScreenCells> seen_;
};

TEST_F(DescriberScreensTest, TheViewFillsTheScreenAndEscapeRestoresIt) {
  files_.Write("notes.txt", "alpha\tbeta\r\nsecond line\r\n");
  const ScreenCells before = HeadlessScreen::Snapshot();
  screen_.keys.PressExtended(ScanF1).Press('x').Press(KeyEscape);
  ShowViewFile(dir_, "notes.txt");

  ASSERT_EQ(seen_.size(), 3u);
  const ScreenCells& shown = seen_[0];
  SCOPED_TRACE(Dump(shown));
  EXPECT_EQ(Text(shown, 0, 0, 12), "\xC9\xCD(View file)");
  EXPECT_EQ(Text(shown, 24, 79, 79), "\xBC");
  // The area is 76 columns wide, and the tab in the file has become eight blanks.
  EXPECT_EQ(Text(shown, 2, 2, 77), Padded("alpha        beta", 76));
  EXPECT_EQ(Text(shown, 3, 2, 77), Padded("second line", 76));
  // 0x70, black on light grey, marks the current line; 0x1F, white on blue, is the colour of the
  // others.
  EXPECT_EQ(Attr(shown, 2, 2), 0x70);
  EXPECT_EQ(Attr(shown, 2, 3), 0x1F);
  EXPECT_EQ(Text(shown, 23, 1, 78), Padded("   " + Bar + "   " + Bar + "    1/   2 " + Bar +
                                               " notes.txt " + Bar + " Press [F1] for help.",
                                           78));
  // F1: the view's key help in scheme 5.
  const ScreenCells& help = seen_[1];
  SCOPED_TRACE(Dump(help));
  EXPECT_EQ(Text(help, 7, 4, 12), "\xC9\xCD(Help)\xCD");
  EXPECT_EQ(Text(help, 9, 5, 10), " Keys:");
  const std::pair<int, std::string> rows[] = {
      {11, "   Arrow up/down ................. Entry up/down"},
      {12, "   PgUp/PgDn ..................... Half screen up/down"},
      {13, "   ESC ........................... Abort without description"},
      {16, " Press [ANY KEY] to continue.."},
  };
  for (const auto& [y, text] : rows) EXPECT_EQ(Text(help, y, 5, 74), Padded(text, 70)) << y;
  // The key that closed the help was used up by it, and the view under it came back unchanged.
  EXPECT_EQ(seen_[2], seen_[0]);
  EXPECT_EQ(HeadlessScreen::Snapshot(), before);
}

TEST_F(DescriberScreensTest, NothingIsShownForABinaryAMissingOrALinkedFile) {
  files_.Write("data.gz", std::string("\x1F\x8B\x08\x00\x00\x00", 6));
  ScratchDir outside;
  // The link leads to plain text the view would show, so the link itself is the reason it stays
  // shut.
  std::filesystem::create_symlink(outside.Write("secret.txt", "private text\r\n"),
                                  dir_ + "link.txt");
  const ScreenCells before = HeadlessScreen::Snapshot();
  screen_.keys.Press(KeyEscape);
  for (const char* name : {"data.gz", "missing.txt", "link.txt"}) {
    ShowViewFile(dir_, name);
    EXPECT_EQ(HeadlessScreen::Snapshot(), before) << name;
  }
  // The one Escape is still waiting, so none of the three files opened a screen. It was queued so
  // that a view opened by mistake would take it and close.
  EXPECT_EQ(screen_.keys.PendingKeys(), 1u);
  EXPECT_TRUE(seen_.empty());
}

TEST_F(DescriberScreensTest, DescriptionFilesAreDrawnInTheirOwnColour) {
  files_.Write("a.txt", "a");
  files_.Write("FILE_ID.DIZ", "A description\r\n");
  files_.Write("z.txt", "z");
  // Writing a file below it makes DESC.SDI a directory. It and the link carry names of description
  // files, yet neither may be marked.
  files_.Write("DESC.SDI/inner", "a directory of that name");
  ScratchDir outside;
  std::filesystem::create_symlink(outside.Write("x", "x"), dir_ + "{SDA.ID}");
  UploadBrowser browser;
  screen_.keys.PressExtended(ScanDown).PressExtended(ScanDown).Press(KeyEscape);
  Browse(browser);
  // DESC.SDI (a directory), a.txt, file_id.diz, z.txt, {sda.id} (a link).
  ASSERT_EQ(browser.Count, 5);
  EXPECT_EQ(browser.Entry(2).Name, "file_id.diz");
  EXPECT_TRUE(browser.Entry(2).Marked);
  EXPECT_FALSE(browser.Entry(0).Marked);
  EXPECT_FALSE(browser.Entry(4).Marked);
  ASSERT_EQ(seen_.size(), 3u);
  // Row 3 of the area (screen row 5) as a neighbour of the current entry,
  // then as the current entry itself.
  EXPECT_EQ(Attr(seen_[1], 3, 5), MarkedColour);
  // Both ends of the row are checked, so the mark colours the full width.
  EXPECT_EQ(Attr(seen_[1], 53, 5), MarkedColour);
  EXPECT_EQ(Attr(seen_[1], 3, 4), 0x70);
  EXPECT_EQ(Attr(seen_[1], 3, 6), 0x1F);
  // The second Down puts the bar on the marked file, and there the colour of the current entry
  // wins over the mark.
  EXPECT_EQ(Attr(seen_[2], 3, 5), 0x70);
  EXPECT_EQ(Attr(seen_[2], 3, 4), 0x1F);
  EXPECT_EQ(Attr(seen_[2], 3, 3), 0x1F);
  EXPECT_EQ(Attr(seen_[2], 3, 7), 0x1F);
  browser.Done();
}

TEST_F(DescriberScreensTest, F1ShowsTheBrowserHelp) {
  files_.Write("a.txt", "a");
  files_.Write("b.txt", "b");
  UploadBrowser browser;
  screen_.keys.PressExtended(ScanF1).Press(' ').Press(KeyEscape);
  Browse(browser);
  ASSERT_EQ(seen_.size(), 3u);
  const ScreenCells& help = seen_[1];
  SCOPED_TRACE(Dump(help));
  EXPECT_EQ(Text(help, 4, 4, 12), "\xC9\xCD(Help)\xCD");
  const std::pair<int, std::string> rows[] = {
      {6, " Keys:"},
      {8, "   Arrow up/down ................. Entry up/down"},
      {9, "   PgUp/PgDn ..................... Half screen up/down"},
      {10, "   ENTER ......................... Select file to describe"},
      {11, "   ESC ........................... Abort without description"},
      {12, "   ALT-I ......................... Show file description"},
      {13, "   ALT-V ......................... View first 1000 lines of"},
      {14, "                                   asciifile"},
      {16, "             Select one of the red files the descriptions"},
      {19, " Press [ANY KEY] to continue.."},
  };
  for (const auto& [y, text] : rows) EXPECT_EQ(Text(help, y, 5, 74), Padded(text, 70)) << y;
  EXPECT_EQ(seen_[2], seen_[0]);
}

TEST_F(DescriberScreensTest, AltIShowsTheFileInfoWindowWithItsOwnHelpOnF1) {
  files_.Write("notes.txt", "Just some text\r\n");
  files_.Write("other.txt", "x");
  UploadBrowser browser;
  // The blank closes the help, the first Escape the info window and the second the browser. The
  // five snapshots run browser, info, help, info, browser.
  screen_.keys.PressExtended(ScanAltI).PressExtended(ScanF1).Press(' ').Press(KeyEscape).Press(
      KeyEscape);
  Browse(browser);
  ASSERT_EQ(seen_.size(), 5u);
  const ScreenCells& info = seen_[1];
  SCOPED_TRACE(Dump(info));
  EXPECT_EQ(Text(info, 8, 3, 16), "\xC9\xCD(File info)\xCD");
  EXPECT_EQ(Text(info, 17, 3, 3), "\xC8");  // a window of height 8
  EXPECT_EQ(Text(info, 11, 5, 15), " notes.txt:");
  EXPECT_EQ(Attr(info, 5, 11), 0x70);
  EXPECT_EQ(Text(info, 16, 4, 74), Padded("   " + Bar + "   " + Bar + "    2/   3 " + Bar +
                                              " notes.txt " + Bar + " Press [F1] for help.",
                                          71));
  // F1: the window's own help, not the legend of an archive's columns.
  const ScreenCells& help = seen_[2];
  SCOPED_TRACE(Dump(help));
  EXPECT_EQ(Text(help, 5, 4, 11), "\xC9\xCD(Help)");
  const std::pair<int, std::string> rows[] = {
      {7, " Keys:"},
      {9, "   Arrow up/down ................. Line up/down"},
      {10, "   ESC ........................... Back to the list of files"},
      {12, " The lines say what the file is, found from its contents. ENTER"},
      {15, " instead."},
      {18, " Press [ANY KEY] to continue.."},
  };
  for (const auto& [y, text] : rows) EXPECT_EQ(Text(help, y, 5, 72), Padded(text, 68)) << y;
  EXPECT_EQ(Text(help, 19, 4, 4), "\xC8");
  EXPECT_EQ(Dump(help).find("Orig    = Original size"), std::string::npos);
  EXPECT_EQ(seen_[3], seen_[1]);
  EXPECT_EQ(seen_[4], seen_[0]);
  browser.Done();
}

TEST_F(DescriberScreensTest, AltIOnAnArchiveExplainsItsColumnsOnF1) {
  std::filesystem::copy_file(sbtest::FixturePath("archive/stored.zip"), dir_ + "stored.zip");
  files_.Write("a.txt", "a");
  UploadBrowser browser;
  // a.txt sorts before stored.zip, so one Down reaches the archive. The help is then open at the
  // fourth key, hence seen_[3].
  screen_.keys.PressExtended(ScanDown)
      .PressExtended(ScanAltI)
      .PressExtended(ScanF1)
      .Press(' ')
      .Press(KeyEscape)
      .Press(KeyEscape);
  Browse(browser);
  ASSERT_EQ(seen_.size(), 6u);
  const ScreenCells& help = seen_[3];
  SCOPED_TRACE(Dump(help));
  EXPECT_EQ(Text(help, 6, 19, 26), "\xC9\xCD(Help)");
  EXPECT_EQ(Text(help, 8, 20, 43), " Orig    = Original size");
  EXPECT_EQ(Text(help, 16, 20, 48), " Enter   = Text of the member");
  EXPECT_EQ(Text(help, 17, 20, 48), " I       = What the member is");
  browser.Done();
}

TEST_F(DescriberScreensTest, AltIOnAnArchiveListsItsMembersFromTheFirstLine) {
  std::filesystem::copy_file(sbtest::FixturePath("archive/stored.zip"), dir_ + "stored.zip");
  files_.Write("a.txt", "a");
  UploadBrowser browser;
  screen_.keys.PressExtended(ScanDown).PressExtended(ScanAltI).Press(KeyEscape).Press(KeyEscape);
  Browse(browser);
  ASSERT_EQ(seen_.size(), 4u);
  const ScreenCells& listing = seen_[2];
  SCOPED_TRACE(Dump(listing));
  EXPECT_EQ(Text(listing, 2, 1, 25), "\xC9\xCD(Compressed file info)\xCD");
  // The empty first line is highlighted first.
  EXPECT_EQ(Attr(listing, 3, 4), 0x70);
  EXPECT_EQ(Attr(listing, 3, 5), 0x1F);
  const std::string heading = Text(listing, 5, 3, 75);
  EXPECT_EQ(heading.substr(0, 7), "Orig   ");
  // A member line with its name in the listing's name column.
  EXPECT_EQ(Text(listing, 7, 3, 75).substr(55, 10), "HELLO.TXT ");
  const std::string status = Text(listing, 21, 2, 76);
  // The name field is filled up to 12 characters: the 10 of stored.zip, two blanks, and one more
  // before the stroke.
  EXPECT_NE(status.find(Bar + " stored.zip   " + Bar + " Press [F1] for help."), std::string::npos)
      << status;
  browser.Done();
}

// The key I in Alt-I's listing shows what a member is, as in nc_sb's.
TEST_F(DescriberScreensTest, AltIsListingShowsWhatAMemberIsOnI) {
  std::filesystem::copy_file(sbtest::FixturePath("viewer/GAME.ZIP"), dir_ + "game.zip");
  files_.Write("a.txt", "a");
  UploadBrowser browser;
  screen_.keys.PressExtended(ScanDown).PressExtended(ScanAltI);
  // The listing starts on its empty first line: SETUP.ARJ is four down.
  for (int i = 0; i < 4; ++i) screen_.keys.PressExtended(ScanDown);
  screen_.keys.Press('I').Press(KeyEscape).Press(KeyEscape).Press(KeyEscape);
  Browse(browser);
  ASSERT_EQ(seen_.size(), 10u);
  const ScreenCells& arj = seen_[7];
  SCOPED_TRACE(Dump(arj));
  EXPECT_EQ(Text(arj, 2, 1, 25), "\xC9\xCD(Compressed file info)\xCD");
  // The member is an archive too, so its own members are listed. The first line, empty in the
  // outer listing, now gives the way to it, with // between archive and member.
  EXPECT_EQ(Text(arj, 4, 3, 75), Padded(" game.zip//SETUP.ARJ", 73));
  EXPECT_EQ(Text(arj, 7, 3, 75).substr(55, 10), "SOUND.LZH ");
  const std::string status = Text(arj, 21, 2, 76);
  EXPECT_NE(status.find(Bar + " SETUP.ARJ    " + Bar + " Press [F1] for help."), std::string::npos)
      << status;
  EXPECT_EQ(seen_[8], seen_[6]);
  browser.Done();
}

TEST_F(DescriberScreensTest, AltIAndAltVDoNothingOnDirectoriesAndLinks) {
  files_.Write("SUB/x", "x");
  ScratchDir outside;
  // The target is readable text, so nothing but the link keeps Alt-I and Alt-V from showing it.
  std::filesystem::create_symlink(outside.Write("secret.txt", "private text\r\n"),
                                  dir_ + "text.txt");
  UploadBrowser browser;
  screen_.keys.PressExtended(ScanAltI)
      .PressExtended(ScanAltV)
      .PressExtended(ScanDown)
      .PressExtended(ScanAltI)
      .PressExtended(ScanAltV)
      .Press(KeyEscape);
  Browse(browser);
  ASSERT_EQ(seen_.size(), 6u);
  // Neither key changed a single character or colour on the directory; after the Down, the same
  // holds for the link against seen_[3].
  EXPECT_EQ(seen_[1], seen_[0]);
  EXPECT_EQ(seen_[2], seen_[0]);
  EXPECT_EQ(seen_[4], seen_[3]);
  EXPECT_EQ(seen_[5], seen_[3]);
  // Leaving with Escape selects nothing, which the browser tells by -1.
  EXPECT_EQ(browser.Current, -1);
  browser.Done();
}

TEST(ShownNameTest, ControlCharactersBecomeQuestionMarks) {
  EXPECT_EQ(ShownName("a\nb\rc\x07.txt"), "a?b?c?.txt");
  // 0x80 is a CP437 letter and must stay; compared as a signed char it would be negative and pass
  // for a control character.
  EXPECT_EQ(ShownName("plain \x80.txt"), "plain \x80.txt");
}

}  // namespace
}  // namespace sb
