// ext_sb from end to end: the real program on a terminal (a private tmux
// server), in a scratch directory, with the shipped SB_UNPACK.DAT and the
// real unzip and arj. Each run's {SB}, exit code and temporary directory
// are read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "describer_pane.h"
#include "support/test_support.h"
#include "tmux_pane.h"

namespace sbtest {
namespace {

using DescriberEndToEnd = DescriberPaneTest;

// The run starts with an old {SB} in place, so equality with the identification lines also shows
// that the earlier text was replaced, not appended to.
TEST_F(DescriberEndToEnd, APlainTextFileIsDescribedByItsIdentificationLines) {
  std::string upload = up_ + "/notes.txt";
  std::ofstream(upload) << "Plain words in a text file.\r\nA second line.\r\n";
  std::ofstream(Sb()) << "left over from an earlier run";
  auto pane = Start({upload});
  ASSERT_EQ(Finish(*pane), 0) << pane->Text();
  EXPECT_EQ(ReadFile(Sb()), IdentificationOf(upload));
  // The comparison above would also hold if both sides were empty; this rules that out.
  EXPECT_FALSE(ReadFile(Sb()).empty());
  ExpectOnlyInBbs({"{SB}"});
}

TEST_F(DescriberEndToEnd, TheBrowserShowsTheDizInItsColourAndEnterImportsIt) {
  // Bare line feeds and no line end after the last line: the import has to supply CR LF for all
  // three lines, as the check of {SB} at the end expects.
  std::ofstream(up_ + "/FILE_ID.DIZ") << "Fine Tool 1.0\nDoes fine things.\nLast line";
  std::ofstream(up_ + "/README.TXT") << "Read me first.\r\n";
  std::ofstream(up_ + "/PROG.DAT") << "data";
  std::string upload = MakeZip("TOOL.ZIP", {"FILE_ID.DIZ", "README.TXT", "PROG.DAT"});
  auto pane = Start({upload, "/-QUIET"});
  ASSERT_TRUE(pane->WaitFor("(Directory info)")) << pane->Text();
  ASSERT_TRUE(pane->WaitFor("Press [F1] for help")) << pane->Text();
  // Columns 3 to 16 are 14 cells: a space, the name padded to 8, a space, the extension in 3 and a
  // space. The entries stand sorted by name, not in the order they were zipped, which had
  // README.TXT before PROG.DAT.
  EXPECT_EQ(Row(*pane, 3, 3, 16), " file_id  diz ");
  EXPECT_EQ(Row(*pane, 4, 3, 16), " prog     dat ");
  EXPECT_EQ(Row(*pane, 5, 3, 16), " readme   txt ");
  EXPECT_NE(Row(*pane, 21, 2, 40).find("   3 \u2502 Press [F1] for help"), std::string::npos);
  auto cells = pane->Cells();
  // The current entry in the highlight, its neighbour in the normal colours.
  EXPECT_EQ(cells[3][5].fg, Black);
  EXPECT_EQ(cells[3][5].bg, LightGrey);
  EXPECT_EQ(cells[4][5].fg, White);
  EXPECT_EQ(cells[4][5].bg, Blue);

  // The highlight hides an entry's own colour, so the bar has to leave FILE_ID.DIZ before its
  // magenta can be checked.
  pane->Send({"Down"});
  // Keys are handled by another process. Reading the cells before the bar has reached row 4 could
  // still return the old screen.
  ASSERT_TRUE(
      WaitForCells(*pane, [](const PaneRows& cells) { return cells[4][5].bg == LightGrey; }));
  cells = pane->Cells();
  EXPECT_EQ(cells[3][5].fg, LightMagenta);
  EXPECT_EQ(cells[3][5].bg, Blue);
  // Column 40 lies far right of the name, so the colour has to run on along the row and not just
  // cover the file name.
  EXPECT_EQ(cells[3][40].fg, LightMagenta);

  // Enter takes the highlighted entry; without going back up, PROG.DAT would be described instead
  // of the DIZ.
  pane->Send({"Up"});
  ASSERT_TRUE(
      WaitForCells(*pane, [](const PaneRows& cells) { return cells[3][5].bg == LightGrey; }));
  pane->Send({"Enter"});
  ASSERT_EQ(Finish(*pane), 0) << pane->Text();
  EXPECT_EQ(ReadFile(Sb()), "Fine Tool 1.0\r\nDoes fine things.\r\nLast line\r\n");
  ExpectOnlyInBbs({"{SB}"});
}

TEST_F(DescriberEndToEnd, AZipOfOneFileIsDescribedWithoutTheBrowser) {
  std::ofstream(up_ + "/ONLY.TXT") << "The one and only member.\r\n";
  std::string upload = MakeZip("ONE.ZIP", {"ONLY.TXT"});
  // No key is sent: a browser would wait for one.
  auto pane = Start({upload, "/-QUIET"});
  ASSERT_EQ(Finish(*pane), 0) << pane->Text();
  // The expected text is computed from the original in the upload directory, since the unpacked
  // copy is gone once the program has ended.
  EXPECT_EQ(ReadFile(Sb()), IdentificationOf(up_ + "/ONLY.TXT"));
  ExpectOnlyInBbs({"{SB}"});
}

// Runs without /-QUIET and expects the "Aborted" notice in its "(Wait)" window. The test sends no
// key after Escape. The exit code is 0 here too, so only the absence of {SB} tells an abort from a
// description.
TEST_F(DescriberEndToEnd, EscapeInTheBrowserAbortsWithoutADescription) {
  std::ofstream(up_ + "/A.TXT") << "a\r\n";
  std::ofstream(up_ + "/B.TXT") << "b\r\n";
  std::string upload = MakeZip("TWO.ZIP", {"A.TXT", "B.TXT"});
  auto pane = Start({upload});
  ASSERT_TRUE(pane->WaitFor("(Directory info)")) << pane->Text();
  pane->Send({"Escape"});
  ASSERT_TRUE(pane->WaitFor("Aborted")) << pane->Text();
  EXPECT_NE(pane->Text().find("(Wait)"), std::string::npos);
  ASSERT_EQ(Finish(*pane), 0) << pane->Text();
  EXPECT_FALSE(Exists(Sb()));
  ExpectOnlyInBbs({});
}

TEST_F(DescriberEndToEnd, AMissingFileShowsTheErrorWindow) {
  std::ofstream(Sb()) << "old";
  auto pane = Start({up_ + "/GONE.ZIP"});
  ASSERT_TRUE(pane->WaitFor("(ERROR)")) << pane->Text();
  // The path as it was given, not the name alone.
  ASSERT_TRUE(pane->WaitFor("File not found: " + up_ + "/GONE.ZIP")) << pane->Text();
  EXPECT_NE(pane->Text().find("Press [ANY KEY] to continue.."), std::string::npos);
  pane->Send({"Enter"});
  ASSERT_EQ(Finish(*pane), 0) << pane->Text();
  EXPECT_FALSE(Exists(Sb()));
  ExpectOnlyInBbs({});
}

TEST_F(DescriberEndToEnd, AFailingUnpackerEndsWithExitCodeOne) {
  std::ofstream(up_ + "/A.TXT") << std::string(2000, 'a');
  std::string whole = ReadFile(MakeZip("FULL.ZIP", {"A.TXT"}));
  // The local header stays, so the file is still taken for a ZIP; unzip
  // finds no central directory.
  std::string upload = up_ + "/BROKEN.ZIP";
  std::ofstream(upload, std::ios::binary) << whole.substr(0, 60);
  auto pane = Start({upload, "/-QUIET"}, "", {ExternalUnpackers(root_ / "config")});
  ASSERT_EQ(Finish(*pane), 1) << pane->Text();
  EXPECT_FALSE(Exists(Sb()));
  // Nothing of the failed upload is left for the next run, and the sysop is
  // told why on standard error.
  ExpectOnlyInBbs({});
  // What it means first, then what unzip said, which names the upload as
  // it was given, never by the path it was handed in its sandbox.
  const std::string text = pane->JoinedText();
  EXPECT_NE(text.find("ext_sb: BROKEN.ZIP: unzip could not read the archive: it ends before its "
                      "directory; unzip ended with exit code 9: "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("cannot find zipfile directory in one of " + upload), std::string::npos)
      << text;
  EXPECT_EQ(text.find("ARCHIVE.SB"), std::string::npos) << text;
}

TEST_F(DescriberEndToEnd, AnArjArchiveIsUnpackedAndThePickedFileDescribed) {
  std::ofstream(up_ + "/FIRST.TXT") << "first\r\n";
  std::ofstream(up_ + "/SECOND.BAT") << "@echo off\r\necho second\r\n";
  // arj runs inside the upload directory, so that the members can be given, and are stored, as
  // bare names without a path.
  RunOutput made = RunCommand(
      "/usr/bin/env", {"arj", "a", "-y", up_ + "/PAIR.ARJ", "FIRST.TXT", "SECOND.BAT"}, {}, up_);
  ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
  auto pane = Start({up_ + "/PAIR.ARJ", "/-QUIET"});
  ASSERT_TRUE(pane->WaitFor("(Directory info)")) << pane->Text();
  ASSERT_TRUE(pane->WaitFor(" second   bat ")) << pane->Text();
  // FIRST.TXT is on row 3 and SECOND.BAT on row 4, so one step down makes the choice differ from
  // the default. Describing the first entry regardless would fail the last comparison.
  pane->Send({"Down"});
  ASSERT_TRUE(
      WaitForCells(*pane, [](const PaneRows& cells) { return cells[4][5].bg == LightGrey; }));
  pane->Send({"Enter"});
  ASSERT_EQ(Finish(*pane), 0) << pane->Text();
  EXPECT_EQ(ReadFile(Sb()), IdentificationOf(up_ + "/SECOND.BAT"));
  ExpectOnlyInBbs({"{SB}"});
}

TEST_F(DescriberEndToEnd, VendInfoWritesTheChosenVariantWithItsZeroByte) {
  // A VENDDATA record of our own: 9116 bytes, variant 2 at 625 and variant
  // 4 at 997, the rest zero.
  std::string record(9116, '\0');
  // Each replace swaps out exactly as many bytes as it puts in, 10 here and 18 below. A text of
  // another length than its count would shift what follows and change the record's size of 9116.
  record.replace(625, 10, "Ten chars!");
  record.replace(997, 18, "The default longer");
  std::ofstream(up_ + "/VENDDATA", std::ios::binary) << record;
  std::ofstream(up_ + "/ORDER.FRM") << "order form\r\n";
  // VENDINFO.DIZ is itself a ZIP, packed again into SHARE.ZIP below, so reaching VENDDATA takes a
  // second unpacking after the entry is picked.
  MakeZip("VENDINFO.DIZ", {"VENDDATA", "ORDER.FRM"});
  fs::remove(up_ + "/VENDDATA");
  std::ofstream(up_ + "/README.TXT") << "Read me.\r\n";
  std::string upload = MakeZip("SHARE.ZIP", {"README.TXT", "VENDINFO.DIZ"});

  // /DESCLEN:2 selects the text at 625; the one at 997 is there to show up if the option were
  // ignored.
  auto pane = Start({upload, "/DESCLEN:2", "/-QUIET"});
  ASSERT_TRUE(pane->WaitFor(" vendinfo diz ")) << pane->Text();
  // README.TXT holds the highlight on row 3, so the special colour of VENDINFO.DIZ on row 4 is
  // visible without moving the bar.
  EXPECT_EQ(pane->Cells()[4][5].fg, LightMagenta);
  pane->Send({"Down"});
  ASSERT_TRUE(
      WaitForCells(*pane, [](const PaneRows& cells) { return cells[4][5].bg == LightGrey; }));
  pane->Send({"Enter"});
  ASSERT_EQ(Finish(*pane), 0) << pane->Text();
  // The explicit length 11 takes in the 10 characters and the zero byte. Built from the literal
  // alone, the string would stop at the zero and the comparison would expect one byte too few. No
  // CR LF is added in this case.
  EXPECT_EQ(ReadFile(Sb()), std::string("Ten chars!\0", 11));
  // ORDER.FRM and VENDDATA went into the temporary directory and with it.
  ExpectOnlyInBbs({"{SB}"});
}

TEST_F(DescriberEndToEnd, ALinkNamedFileIdDizIsRemovedAndNothingOutsideIsRead) {
  std::string secret = root_ / "private.txt";
  std::ofstream(secret) << "PRIVATE: not for publishing\r\n";
  fs::create_symlink(secret, up_ + "/FILE_ID.DIZ");
  std::ofstream(up_ + "/README.TXT") << "Read me.\r\n";
  std::string upload = MakeZip("LINKED.ZIP", {"FILE_ID.DIZ", "README.TXT"}, {"-y"});
  ASSERT_NE(RunCommand("/usr/bin/env", {"unzip", "-Z", "-l", upload}).out.find("lrwx"),
            std::string::npos)
      << "zip did not store the link as a link";

  // The link unzip makes goes before anything is listed: README.TXT is the
  // only file, described without the browser.
  auto pane = Start({upload, "/-QUIET"}, "", {ExternalUnpackers(root_ / "config")});
  ASSERT_EQ(Finish(*pane), 0) << pane->Text();
  EXPECT_EQ(ReadFile(Sb()), IdentificationOf(up_ + "/README.TXT"));
  EXPECT_EQ(ReadFile(Sb()).find("PRIVATE"), std::string::npos);
  // The clean-up removed the link, not what it pointed at.
  EXPECT_EQ(ReadFile(secret), "PRIVATE: not for publishing\r\n");
  ExpectOnlyInBbs({"{SB}"});
}

TEST_F(DescriberEndToEnd, ALinkedTempDirIsRefusedAndNothingIsTouched) {
  std::string elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere + "/keep.txt") << "keep me";
  fs::create_directory_symlink(elsewhere, TempDir());
  std::ofstream(up_ + "/A.TXT") << "a\r\n";
  std::ofstream(up_ + "/B.TXT") << "b\r\n";
  std::string upload = MakeZip("TWO.ZIP", {"A.TXT", "B.TXT"});
  auto pane = Start({upload, "/-QUIET"});
  ASSERT_TRUE(pane->WaitFor("(ERROR)")) << pane->Text();
  ASSERT_TRUE(pane->WaitFor("Refused $TMP$ (a symbolic link; remove it): ")) << pane->Text();
  pane->Send({"Enter"});
  ASSERT_EQ(Finish(*pane), 1) << pane->Text();
  std::set<std::string> kept;
  for (const auto& entry : fs::directory_iterator(elsewhere)) kept.insert(entry.path().filename());
  EXPECT_EQ(kept, std::set<std::string>{"keep.txt"});
  EXPECT_TRUE(fs::is_symlink(TempDir()));
  EXPECT_FALSE(Exists(Sb()));
}

TEST_F(DescriberEndToEnd, TheProfilesKeystrokesReachTheProgramThatStartedIt) {
  // The profile lives in the program's own directory.
  std::string name = "SBE2E" + std::to_string(::getpid());
  std::string profile = BinaryPath(name + ".EXT");
  std::ofstream(profile) << "o k CR\r\n";
  std::string upload = up_ + "/notes.txt";
  std::ofstream(upload) << "text\r\n";
  // The shell's read runs after ext_sb has ended and takes the pushed keys from the terminal: o
  // and k, then CR, which completes the line. The full stop after $got marks the end, so extra
  // characters would not match "GOT=ok.".
  auto pane = Start({upload, "/EXT:" + name, "/-QUIET"}, "read -r got; echo \"GOT=$got.\"");
  int code = Finish(*pane);
  bool got = pane->WaitFor("GOT=ok.");
  // The profile is removed before the assertions, because a failing ASSERT leaves the function at
  // once and would leave the file behind.
  fs::remove(profile);
  ASSERT_EQ(code, 0) << pane->Text();
  EXPECT_TRUE(got) << pane->Text();
}

// These runs go through RunCommand without a tmux pane. rfind with position 0 tries only the very
// start, so a result of 0 means the output begins with that text.
TEST(DescriberCommandLine, HelpAndVersionFollowTheGnuConventions) {
  RunOutput help = RunCommand(BinaryPath("ext_sb"), {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: ext_sb FILE", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--version"), std::string::npos);
  EXPECT_TRUE(help.err.empty());
  RunOutput version = RunCommand(BinaryPath("ext_sb"), {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("ext_sb ", 0), 0u) << version.out;
  // Without a parameter: the banner, no terminal needed.
  RunOutput bare = RunCommand(BinaryPath("ext_sb"), {});
  // A call without parameters counts as success. Its banner starts with the name in capitals,
  // which tells it from the --version line.
  EXPECT_EQ(bare.exitCode, 0);
  EXPECT_EQ(bare.out.rfind("EXT_SB ", 0), 0u) << bare.out;
}

// F1 in Alt-I's window: a file's lines have a help of their own, an
// archive's listing explains its columns.
TEST_F(DescriberEndToEnd, EachInformationWindowHasItsOwnHelp) {
  std::ofstream(up_ + "/README.TXT") << "Read me first.\r\n";
  std::ofstream(up_ + "/INNER.TXT") << "inner\r\n";
  MakeZip("INNER.ZIP", {"INNER.TXT"});
  std::string upload = MakeZip("OUTER.ZIP", {"INNER.ZIP", "README.TXT"});
  auto pane = Start({upload, "/-QUIET"});
  ASSERT_TRUE(pane->WaitFor("(Directory info)")) << pane->Text();
  // INNER.ZIP first, then README.TXT.
  pane->Send({"Down"});
  pane->Send({"M-i"});
  ASSERT_TRUE(pane->WaitFor("(File info)")) << pane->Text();
  pane->Send({"F1"});
  ASSERT_TRUE(pane->WaitFor("Back to the list of files")) << pane->Text();
  EXPECT_EQ(pane->Text().find("Orig    = Original size"), std::string::npos) << pane->Text();
  pane->Send({"Space"});
  ASSERT_TRUE(pane->WaitGone("(Help)")) << pane->Text();
  pane->Send({"Escape"});
  ASSERT_TRUE(pane->WaitGone("(File info)")) << pane->Text();

  pane->Send({"Up"});
  pane->Send({"M-i"});
  ASSERT_TRUE(pane->WaitFor("(Compressed file info)")) << pane->Text();
  pane->Send({"F1"});
  ASSERT_TRUE(pane->WaitFor("Orig    = Original size")) << pane->Text();
  EXPECT_EQ(pane->Text().find("Back to the list of files"), std::string::npos) << pane->Text();
  pane->Send({"Space"});
  ASSERT_TRUE(pane->WaitGone("(Help)")) << pane->Text();
  pane->Send({"Escape"});
  ASSERT_TRUE(pane->WaitGone("(Compressed file info)")) << pane->Text();
  pane->Send({"Escape"});
  ASSERT_EQ(Finish(*pane), 0) << pane->Text();
}

}  // namespace
}  // namespace sbtest
