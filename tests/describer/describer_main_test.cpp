#include "describer/describer_main.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "archive/archive_registry.h"
#include "archive/reader_table.h"
#include "describer/describer_run.h"
#include "describer/run_notes.h"
#include "describer/temp_dir.h"
#include "describer_test_support.h"
#include "host/bell.h"
#include "host/file.h"
#include "ident/ext_table.h"
#include "ident/identify.h"
#include "tui/headless.h"
#include "tui/info_windows.h"
#include "tui/key_wait.h"
#include "tui/window.h"

namespace sb {
namespace {

using sbtest::ReadFile;
using sbtest::ScopedCurrentDir;
using sbtest::ScopedEnv;
using sbtest::ScratchDir;

namespace fs = std::filesystem;

// The describer run in a scratch directory on the headless screen, with
// the shipped data files, the beeps counted and the screen recorded at
// every key.
class DescriberMainTest : public ::testing::Test {
 protected:
  DescriberMainTest() : sorbel_("SORBEL", SB_SOURCE_DIR "/data/"), cwd_(work_.path()) {}
  void SetUp() override {
    host::OverrideBell([this] { ++beeps_; });
    StartDescriber();
    screen_.keys.OnKey = [this](const Key&) {
      std::vector<std::string> rows;
      for (int y = 0; y < GridRows; ++y) rows.push_back(HeadlessScreen::Text(y));
      seen_.push_back(rows);
    };
  }
  void TearDown() override {
    EndDescriber();
    host::OverrideBell(nullptr);
  }
  // One run, gone with its directory when it returns; what became of its
  // directory is kept.
  int Run(std::vector<std::string> parameters) {
    run_ = std::make_unique<DescriberRun>(std::move(parameters));
    int code = RunDescriber(*run_, out_, false);
    tempParent_ = run_->Dir().Parent();
    tempDir_ = run_->Dir().Path();
    run_.reset();
    return code;
  }
  bool Exists(const std::string& name) const {
    std::error_code error;
    return fs::symlink_status(work_ / name, error).type() != fs::file_type::not_found;
  }
  // two.zip of a.txt and b.txt, made by zip: an archive that opens the
  // browser.
  void MakeTwoFileZip() {
    work_.Write("two/a.txt", "a\r\n");
    work_.Write("two/b.txt", "b\r\n");
    auto made = sbtest::RunCommand("/usr/bin/env", {"zip", "-q", "-j", work_ / "two.zip",
                                                    work_ / "two/a.txt", work_ / "two/b.txt"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }
  bool SeenOnScreen(const std::string& text) const {
    for (const auto& rows : seen_)
      for (const std::string& row : rows)
        if (row.find(text) != std::string::npos) return true;
    return false;
  }

  ScratchDir work_;
  ScopedEnv sorbel_;
  ScopedCurrentDir cwd_;
  HeadlessScreen screen_;
  std::ostringstream out_;
  std::unique_ptr<DescriberRun> run_;
  std::string tempParent_;
  std::string tempDir_;
  int beeps_ = 0;
  // One entry for each key taken, holding the GridRows rows of the screen as it stood at that key.
  std::vector<std::vector<std::string>> seen_;
};

TEST_F(DescriberMainTest, WithoutAParameterOnlyTheBannerIsPrinted) {
  // An earlier {SB} shows that a run without parameters does not delete it, unlike a run with an
  // upload.
  work_.Write("{SB}", "old");
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(out_.str(), DescriberBanner);
  EXPECT_EQ(ReadFile(work_ / "{SB}"), "old");
  EXPECT_EQ(beeps_, 0);
  int lines = 0;
  for (char c : DescriberBanner) lines += c == '\n';
  EXPECT_EQ(lines, 3);
}

TEST_F(DescriberMainTest, APlainFileIsIdentifiedIntoSbWithCrLf) {
  work_.Write("{SB}", "old description");
  std::string upload = work_.Write("upload/notes.txt", "Some plain text.\r\nAnother line.\r\n");
  EXPECT_EQ(Run({upload}), 0);

  DescriptionLines.Clear();
  IdentifyIntoLines(upload);
  std::string expected;
  for (std::size_t n = 1; n <= DescriptionLineCount; ++n)
    if (!DescriptionLines[n].empty()) expected += DescriptionLines[n].str() + "\r\n";
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ReadFile(work_ / "{SB}"), expected);
  EXPECT_FALSE(Exists("$TMP$"));
  EXPECT_EQ(tempParent_, work_.path() + "/$TMP$");
  EXPECT_TRUE(tempDir_.empty());
  EXPECT_EQ(beeps_, 1);
  // The banner stays on rows 3 to 5, under the closed wait window.
  EXPECT_EQ(HeadlessScreen::Text(2).substr(0, 7), "EXT_SB ");
  EXPECT_EQ(HeadlessScreen::Text(3).substr(0, 14), "Leaves the des");
  EXPECT_EQ(HeadlessScreen::Text(4).substr(0, 14), "Started with t");
  EXPECT_EQ(HeadlessScreen::Text(0), std::string(80, ' '));
}

TEST_F(DescriberMainTest, AFilesOwnBytesInItsDescriptionLoseTheirControls) {
  // A CMF title is whatever bytes the file holds up to a zero: here an OSC
  // that would retitle the terminal of whoever reads the file list.
  std::string cmf = "CTMF" + std::string(12, '\0') + std::string(48, '\0');
  // Byte 14 holds the title's offset, 0x20. The 64 zero bytes of header get 10 title bytes in
  // place of 12 at that offset, which leaves 20 zeros to end the title before the x bytes.
  cmf[14] = 0x20;
  cmf.replace(0x20, 12, "\x1B]0;PWNED\x07");
  cmf += std::string(20, 'x');
  std::string upload = work_.Write("tune.cmf", cmf);
  EXPECT_EQ(Run({upload, "/-QUIET"}), 0);
  std::string sb = ReadFile(work_ / "{SB}");
  ASSERT_FALSE(sb.empty());
  // Only the first line is compared. The escape and the bell each become a dot, and the printable
  // bytes between them stay.
  EXPECT_EQ(sb.substr(0, sb.find('\r')), "CMF music file. Title: .]0;PWNED.");
  EXPECT_EQ(sb.find('\x1B'), std::string::npos);
  EXPECT_EQ(sb.find('\x07'), std::string::npos);
}

TEST_F(DescriberMainTest, QuietLeavesOutTheBeep) {
  std::string upload = work_.Write("notes.txt", "text\r\n");
  EXPECT_EQ(Run({upload, "/-QUIET"}), 0);
  EXPECT_EQ(beeps_, 0);
  EXPECT_TRUE(Exists("{SB}"));
}

// The first parameter is the upload, whatever it is called: "--" ends no
// options here, it is the name of a file.
TEST_F(DescriberMainTest, ADoubleDashFirstIsTheUploadsName) {
  work_.Write("--", "Some plain text.\r\n");
  EXPECT_EQ(Run({"--"}), 0);
  DescriptionLines.Clear();
  IdentifyIntoLines(work_ / "--");
  ASSERT_FALSE(DescriptionLines[1].empty());
  EXPECT_EQ(ReadFile(work_ / "{SB}").substr(0, ReadFile(work_ / "{SB}").find('\r')),
            DescriptionLines[1].str());
}

// A BBS's command line may carry options of another describer: the
// interactive run goes on without them, as the DOS program did, and only
// the unattended run, whose exit code a BBS reads, calls them a fault of
// the set-up. A later "--" is such an unknown option.
TEST_F(DescriberMainTest, UnknownOptionsAreIgnoredOnlyInTheInteractiveRun) {
  std::string upload = work_.Write("notes.txt", "text\r\n");
  EXPECT_EQ(Run({upload, "/BOGUS", "--", "-x"}), 0);
  std::string described = ReadFile(work_ / "{SB}");
  EXPECT_FALSE(described.empty());
  fs::remove(work_ / "{SB}");
  EXPECT_EQ(Run({upload}), 0);
  EXPECT_EQ(ReadFile(work_ / "{SB}"), described);
  fs::remove(work_ / "{SB}");
  for (const char* unknown : {"/BOGUS", "--"}) {
    EXPECT_EQ(Run({upload, "/AUTO", unknown}), 2) << unknown;
    EXPECT_FALSE(Exists("{SB}")) << unknown;
  }
}

TEST_F(DescriberMainTest, AnUploadNamedFileIdDizIsImportedDirectly) {
  // The lower-case name, the bare line feeds and the missing last line end are on purpose: the
  // import has to accept them and write CR LF after both lines.
  std::string upload = work_.Write("in/file_id.diz", "Line one\nLine two");
  EXPECT_EQ(Run({upload}), 0);
  EXPECT_EQ(ReadFile(work_ / "{SB}"), "Line one\r\nLine two\r\n");
  EXPECT_EQ(beeps_, 1);
}

TEST_F(DescriberMainTest, AMissingFileShowsTheErrorWindowAndEndsWithZero) {
  work_.Write("{SB}", "old");
  screen_.keys.Press(KeyEnter);
  // The path as it was given: the name alone could be anywhere.
  EXPECT_EQ(Run({"gone/nothere.zip"}), 0);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_TRUE(SeenOnScreen("(ERROR)"));
  EXPECT_TRUE(SeenOnScreen("File not found: gone/nothere.zip"));
  EXPECT_FALSE(Exists("{SB}"));
  EXPECT_EQ(beeps_, 0);
}

TEST_F(DescriberMainTest, AnArchiveOfOneFileIsDescribedWithoutTheBrowser) {
  // Unpacked into the temporary directory, described, then gone.
  work_.Write("one/only.txt", "The only file.\r\n");
  auto made = sbtest::RunCommand("/usr/bin/env",
                                 {"zip", "-q", "-j", work_ / "one.zip", work_ / "one/only.txt"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(Run({work_ / "one.zip"}), 0);
  EXPECT_TRUE(seen_.empty());
  DescriptionLines.Clear();
  IdentifyIntoLines(work_ / "one/only.txt");
  // Compares only as many bytes as the first expected line has, so later lines of {SB} are not
  // checked here.
  EXPECT_EQ(ReadFile(work_ / "{SB}").substr(0, DescriptionLines[1].size()),
            DescriptionLines[1].str());
  EXPECT_FALSE(Exists("$TMP$"));
  EXPECT_EQ(beeps_, 1);
}

TEST_F(DescriberMainTest, EscapeInTheBrowserAbortsAndCleansUp) {
  ASSERT_NO_FATAL_FAILURE(MakeTwoFileZip());
  screen_.keys.Press(KeyEscape);
  EXPECT_EQ(Run({work_ / "two.zip"}), 0);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_TRUE(SeenOnScreen("(Directory info)"));
  EXPECT_FALSE(Exists("{SB}"));
  EXPECT_FALSE(Exists("$TMP$"));
  EXPECT_EQ(beeps_, 0);
}

TEST_F(DescriberMainTest, AnArchiveHoldingOnlyALinkAborts) {
  ScratchDir outside;
  std::string secret = outside.Write("secret.txt", "private\r\n");
  fs::create_directory(work_ / "pack");
  fs::create_symlink(secret, work_ / "pack/FILE_ID.DIZ");
  // -y stores the link as a link. Without it zip would follow the link and pack the text, and the
  // archive would hold an ordinary FILE_ID.DIZ.
  auto made = sbtest::RunCommand(
      "/usr/bin/env", {"zip", "-q", "-y", "-j", work_ / "link.zip", work_ / "pack/FILE_ID.DIZ"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(Run({work_ / "link.zip"}), 0);
  EXPECT_TRUE(seen_.empty());
  EXPECT_FALSE(Exists("{SB}"));
  EXPECT_FALSE(Exists("$TMP$"));
  EXPECT_EQ(ReadFile(secret), "private\r\n");
  EXPECT_EQ(beeps_, 0);
}

TEST_F(DescriberMainTest, AnArchiveThatUnpacksToNothingAborts) {
  fs::create_directory(work_ / "emptydir");
  // Without -r zip stores just the entry of the directory, so unpacking yields no file at all.
  auto made =
      sbtest::RunCommand("/usr/bin/env", {"zip", "-q", "dirs.zip", "emptydir"}, {}, work_.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(Run({work_ / "dirs.zip"}), 0);
  EXPECT_TRUE(seen_.empty());
  EXPECT_FALSE(Exists("{SB}"));
  EXPECT_FALSE(Exists("$TMP$"));
  EXPECT_EQ(beeps_, 0);
}

TEST_F(DescriberMainTest, SubdirectoriesThatAnUnpackerKeepsAreRemovedToo) {
  // unar keeps an archive's directories (the shipped ARC and ZOO rows use
  // it); here it unpacks a ZIP with a directory, then the browser is left.
  ScratchDir data;
  data.Write("SORBEL.DAT", ReadFile(SB_SOURCE_DIR "/data/SORBEL.DAT"));
  data.Write("SB_UNPACK.DAT", "7 0 unar -q -f -D -nr -o $T $F\r\n");
  // Covers the fixture's SORBEL until the end of this test, when the destructor puts the earlier
  // value back.
  ScopedEnv sorbel("SORBEL", data.path());
  work_.Write("tree/top.txt", "top\r\n");
  work_.Write("tree/sub/deeper/low.txt", "low\r\n");
  // zip runs inside tree, so the member names start at top.txt and sub and not at a longer path.
  auto made = sbtest::RunCommand("/usr/bin/env", {"zip", "-q", "-r", "tree.zip", "top.txt", "sub"},
                                 {}, work_ / "tree");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  screen_.keys.Press(KeyEscape);
  EXPECT_EQ(Run({work_ / "tree/tree.zip"}), 0);
  // The directory is called sub on disk; the browser shows directory names in capitals.
  EXPECT_TRUE(SeenOnScreen("SUB"));
  EXPECT_FALSE(Exists("$TMP$"));
  // The source tree outside $TMP$ has the same names and has to survive the clean-up.
  EXPECT_TRUE(Exists("tree/sub/deeper/low.txt"));
}

// At the terminal a malformed line does not stop the run: the file is
// described, and the sysop reads what is wrong once the screen is gone.
TEST_F(DescriberMainTest, AMalformedUnpackerLineIsToldAndTheRunGoesOn) {
  ScratchDir config;
  std::string file = config.Write("sorbel/SB_UNPACK.DAT", "7 zero unzip $F\r\n");
  ScopedEnv configHome("XDG_CONFIG_HOME", config.path());
  std::string upload = work_.Write("notes.txt", "text\r\n");
  std::ostringstream earlier;
  WriteNotes(earlier);  // what other runs left
  EXPECT_EQ(Run({upload}), 0);
  EXPECT_TRUE(Exists("{SB}"));
  std::ostringstream notes;
  WriteNotes(notes);
  EXPECT_EQ(notes.str(), "ext_sb: " + file +
                             ":1: \"7 zero unzip $F\": the exit code \"zero\" is no number from 0 "
                             "to 255; the line is skipped\n");
}

TEST_F(DescriberMainTest, AnSbThatCannotBeWrittenGivesTwoBeepsMore) {
  // A directory of that name is not deleted at start-up and cannot be
  // created as a file.
  fs::create_directory(work_ / "{SB}");
  std::string upload = work_.Write("notes.txt", "text\r\n");
  EXPECT_EQ(Run({upload}), 0);
  EXPECT_TRUE(fs::is_directory(work_ / "{SB}"));
  // One beep as after any described upload, and two for the failed write: 1 + 2 = 3. The exit code
  // stays 0.
  EXPECT_EQ(beeps_, 3);
}

TEST_F(DescriberMainTest, ALinkedTempDirIsRefusedBeforeAnythingIsUnpackedOrDeleted) {
  ScratchDir elsewhere;
  elsewhere.Write("keep.txt", "mine");
  fs::create_directory_symlink(elsewhere.path(), work_ / "$TMP$");
  std::string upload = work_.Write("notes.txt", "text\r\n");
  screen_.keys.Press(KeyEnter);
  EXPECT_EQ(Run({upload}), 1);
  EXPECT_TRUE(SeenOnScreen("(ERROR)"));
  EXPECT_TRUE(SeenOnScreen("Refused $TMP$ (a symbolic link; remove it): "));
  EXPECT_EQ(ReadFile(elsewhere / "keep.txt"), "mine");
  EXPECT_EQ(fs::directory_iterator(elsewhere.path())->path().filename(), "keep.txt");
  EXPECT_TRUE(fs::is_symlink(work_ / "$TMP$"));
  EXPECT_FALSE(Exists("{SB}"));
}

TEST_F(DescriberMainTest, ATempDirThatIsAFileOrAnotherUsersIsRefused) {
  std::string upload = work_.Write("notes.txt", "text\r\n");
  work_.Write("$TMP$", "a file");
  screen_.keys.Press(KeyEnter);
  EXPECT_EQ(Run({upload}), 1);
  EXPECT_EQ(ReadFile(work_ / "$TMP$"), "a file");
  // The name has to be free before a directory can take it for the second half.
  fs::remove(work_ / "$TMP$");

  // By now the half with the plain file has been checked; for other users the test is then
  // reported as skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a directory to another user";
  fs::create_directory(work_ / "$TMP$");
  work_.Write("$TMP$/theirs.txt", "theirs");
  ASSERT_EQ(::chown((work_ / "$TMP$").c_str(), 65534, 65534), 0);
  // The first run used up its key, so the second error window needs one of its own.
  screen_.keys.Press(KeyEnter);
  EXPECT_EQ(Run({upload}), 1);
  EXPECT_EQ(ReadFile(work_ / "$TMP$/theirs.txt"), "theirs");
}

TEST_F(DescriberMainTest, ALeftOverInTempDirIsNeitherUsedNorListedNorRemoved) {
  // What an earlier run left (or another run is using) is not this run's.
  work_.Write("$TMP$/FILE_ID.DIZ", "an earlier upload's description");
  ASSERT_NO_FATAL_FAILURE(MakeTwoFileZip());
  screen_.keys.Press(KeyEnter);
  EXPECT_EQ(Run({work_ / "two.zip"}), 0);
  // The browser shows name and extension in separate columns without the dot, and file names in
  // small letters. That is why the next line looks for file_id and not FILE_ID.
  EXPECT_TRUE(SeenOnScreen(" a        txt"));
  EXPECT_FALSE(SeenOnScreen("file_id"));
  EXPECT_EQ(ReadFile(work_ / "$TMP$/FILE_ID.DIZ"), "an earlier upload's description");
  // The run's own directory lies inside $TMP$ and is removed, but $TMP$ stays because it still
  // holds the older file.
  EXPECT_EQ(fs::directory_iterator(work_ / "$TMP$")->path().filename(), "FILE_ID.DIZ");
  EXPECT_TRUE(Exists("{SB}"));
}

TEST_F(DescriberMainTest, AnUploadThatIsNoFileEndsWithExitCodeOne) {
  fs::create_directory(work_ / "adir.zip");
  screen_.keys.Press(KeyEnter);
  // A directory gives exit code 1, whereas an upload that does not exist gives 0.
  EXPECT_EQ(Run({work_ / "adir.zip"}), 1);
  EXPECT_TRUE(SeenOnScreen("Not a regular file: adir.zip"));
  EXPECT_FALSE(Exists("{SB}"));
  EXPECT_FALSE(Exists("$TMP$"));
}

TEST_F(DescriberMainTest, APickedFileThatVanishedEndsWithExitCodeOne) {
  ASSERT_NO_FATAL_FAILURE(MakeTwoFileZip());
  // Another program removes the file while the browser shows it.
  screen_.keys.OnKey = [this](const Key& key) {
    if (key.code == KeyEnter && !key.extended && run_ && !run_->Dir().Path().empty())
      fs::remove(run_->Dir().Path() + "a.txt");
    std::vector<std::string> rows;
    for (int y = 0; y < GridRows; ++y) rows.push_back(HeadlessScreen::Text(y));
    seen_.push_back(rows);
  };
  screen_.keys.Press(KeyEnter);
  screen_.keys.Press(KeyEnter);
  EXPECT_EQ(Run({work_ / "two.zip"}), 1);
  EXPECT_TRUE(SeenOnScreen("Can't open file: a.txt"));
  EXPECT_FALSE(Exists("{SB}"));
  EXPECT_FALSE(Exists("$TMP$"));
  EXPECT_EQ(beeps_, 0);
}

// Columns 20 to 59 are the 40 columns of a row in the wait window, so the 24 characters get (40 -
// 24) / 2 = 8 blanks in front. A text of 50 is cut to 40 and does not run on into the next row.
TEST_F(DescriberMainTest, SetWaitTextCentresInTheWaitWindow) {
  ShowWait();
  SetWaitText("Deleting temp. directory");
  // 24 characters: 8 blanks in front, on the window's second row.
  EXPECT_EQ(HeadlessScreen::Text(10, 20, 59), std::string(40, ' '));
  EXPECT_EQ(HeadlessScreen::Text(11, 20, 59), "        Deleting temp. directory        ");
  SetWaitText(std::string(50, 'x'));
  EXPECT_EQ(HeadlessScreen::Text(11, 20, 59), std::string(40, 'x'));
  EXPECT_EQ(HeadlessScreen::Text(12, 20, 59), std::string(40, ' '));
  CloseWait();
}

TEST_F(DescriberMainTest, AnEmptyUploadIsABadOneUnattended) {
  struct Case {
    const char* name;
    std::string bytes;
    bool empty;
  } cases[] = {
      {"NOTHING.ZIP", "", true},
      {"ZEROS.ZIP", std::string(4096, '\0'), true},
      // More than one piece of the reading.
      {"MANY.BIN", std::string(200000, '\0'), true},
      {"LASTBYTE.BIN", std::string(199999, '\0') + "x", false},
  };
  for (const Case& c : cases) {
    std::string upload = work_.Write(c.name, c.bytes);
    std::ostringstream notes;
    WriteNotes(notes);
    EXPECT_EQ(Run({upload, "/AUTO"}), c.empty ? 1 : 0) << c.name;
    notes.str("");
    WriteNotes(notes);
    if (c.empty) {
      EXPECT_EQ(notes.str(), std::string("ext_sb: ") + c.name + ": empty upload\n");
      EXPECT_FALSE(Exists("{SB}")) << c.name;
    } else {
      EXPECT_TRUE(Exists("{SB}")) << c.name;
    }
    fs::remove(work_ / "{SB}");
  }
  // At the terminal an empty file is described as any other.
  EXPECT_EQ(Run({work_.Write("EMPTY.TXT", "")}), 0);
  EXPECT_TRUE(Exists("{SB}"));
}

// A sysop's unpacker that keeps the archive's directories: unar.
class LoneDirectoryTest : public DescriberMainTest {
 protected:
  void SetUp() override {
    DescriberMainTest::SetUp();
    data_.Write("SORBEL.DAT", ReadFile(SB_SOURCE_DIR "/data/SORBEL.DAT"));
    data_.Write("SB_UNPACK.DAT", "7 0 unar -q -f -D -nr -o $T $F\r\n");
  }
  std::string Zip(const std::string& name, const std::vector<std::string>& files) {
    std::vector<std::string> args = {"zip", "-q", "-r", work_ / name};
    for (const std::string& file : files) {
      work_.Write("tree/" + file, "Text of " + file + "\r\n");
      args.push_back(file.substr(0, file.find('/')));
    }
    auto made = sbtest::RunCommand("/usr/bin/env", args, {}, work_ / "tree");
    EXPECT_EQ(made.exitCode, 0) << made.err;
    fs::remove_all(work_ / "tree");
    return work_ / name;
  }
  ScratchDir data_;
  ScopedEnv sorbelHere_{"SORBEL", data_.path()};
};

TEST_F(LoneDirectoryTest, TheBrowserOpensInsideAnArchivesOnlyDirectory) {
  SB_NEED_PROGRAM("zip");
  SB_NEED_PROGRAM("unar");
  std::string upload = Zip("prog.zip", {"PROG/FILE_ID.DIZ", "PROG/ZZ.TXT"});
  screen_.keys.Press(KeyEnter);
  EXPECT_EQ(Run({upload}), 0);
  EXPECT_TRUE(SeenOnScreen("(Directory info)"));
  EXPECT_TRUE(SeenOnScreen("file_id  diz"));
  EXPECT_FALSE(SeenOnScreen("Can't open file"));
  EXPECT_EQ(ReadFile(work_ / "{SB}"), "Text of PROG/FILE_ID.DIZ\r\n");
  EXPECT_FALSE(Exists("$TMP$"));
}

TEST_F(LoneDirectoryTest, ALoneFileInLoneDirectoriesIsDescribedWithoutTheBrowser) {
  SB_NEED_PROGRAM("zip");
  SB_NEED_PROGRAM("unar");
  std::string upload = Zip("deep.zip", {"PROG/SUB/FILE_ID.DIZ"});
  EXPECT_EQ(Run({upload}), 0);
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(ReadFile(work_ / "{SB}"), "Text of PROG/SUB/FILE_ID.DIZ\r\n");
  EXPECT_EQ(beeps_, 1);
}

}  // namespace
}  // namespace sb
