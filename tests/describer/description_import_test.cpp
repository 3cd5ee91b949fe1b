/*
 * Checks the two ways a description reaches the file {SB}: copied from a text file through the
 * line filter and the import limits, or cut out of a fixed-size record inside a zipped
 * VENDINFO.DIZ. The copy tests write a source file and compare the bytes of the target. The
 * VendInfo tests build archives with the zip program, let the run unpack them into its temporary
 * directory, and look at the global VendDataRecord or at {SB}. Tests of the whole import first
 * change into the scratch directory, because ImportVendInfo takes no target path and writes {SB}
 * to the current one.
 */
#include "describer/description_import.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "describer/describer_run.h"
#include "describer/options.h"
#include "describer/temp_dir.h"
#include "describer/unpack_limits.h"
#include "describer/unpacker_table.h"
#include "describer_test_support.h"
#include "tui/console.h"
#include "tui/headless.h"

namespace sb {
namespace {

namespace fs = std::filesystem;
using sbtest::ScratchDir;

// The last part of the path must match as a whole, whatever its case. A prefix, a further
// extension or a closing slash, which leaves an empty last part, makes it another file.
TEST(IsDescriptionFile, KnowsTheFourNamesInAnyCase) {
  struct Case {
    const char* path;
    bool description;
  } cases[] = {
      {"FILE_ID.DIZ", true},
      {"/tmp/$TMP$/file_id.diz", true},
      {"File_Id.Diz", true},
      {"DESC.SDI", true},
      {"{SDA.ID}", true},
      {"{sda.id}", true},
      {"x/VENDINFO.DIZ", true},
      {"FILE_ID.TXT", false},
      {"MYFILE_ID.DIZ", false},
      {"FILE_ID.DIZ/", false},
      {"FILE_ID.DIZ.BAK", false},
      {"", false},
      {"FILE_ID.DIZ/README", false},
      {"DESC.SD", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDescriptionFile(c.path), c.description) << c.path;
}

class CopyTest : public ::testing::Test {
 protected:
  // Source and target have the same paths in each call, so a second call in a test also overwrites
  // the first result. Limits changed in run_ stay in force for later calls.
  std::string Copy(const std::string& source) {
    std::string from = dir.Write("FILE_ID.DIZ", source);
    CopyDescriptionFile(run_, from, dir / "{SB}");
    return sbtest::ReadFile(dir / "{SB}");
  }
  ScratchDir dir;
  DescriberRun run_;
};

// What goes beyond 255 bytes is dropped, not moved to a line of its own, and a line of exactly 255
// stays whole. A 1Ah byte ends the text, even with lines after it. An empty source gives an empty
// copy, without a line end.
TEST_F(CopyTest, EndsEveryLineWithCrLfAndCutsAt255) {
  std::string long300(300, 'x');
  // A running alphabet shows a cut at the wrong place, which equal letters would hide: the last
  // byte kept, at index 254, is a 'u'.
  for (int i = 0; i < 300; ++i) long300[i] = static_cast<char>('a' + i % 26);
  struct Case {
    std::string source;
    std::string copy;
  } cases[] = {
      {"one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"one\ntwo", "one\r\ntwo\r\n"},  // LF alone, and a last line without an end
      {long300 + "\r\nnext\r\n", long300.substr(0, 255) + "\r\nnext\r\n"},
      {std::string(255, 'y') + "\r\n", std::string(255, 'y') + "\r\n"},
      {"\r\n\r\nthird\r\n", "\r\n\r\nthird\r\n"},
      {"before\r\n\x1A"
       "after\r\n",
       "before\r\n"},
      {"", ""},
      // No description needs a NUL byte, and a BBS that shows one may cut
      // the rest of the line.
      {std::string("with\0zero\r\n", 11), "withzero\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Copy(c.source), c.copy) << c.source;
}

TEST_F(CopyTest, KeepsAnsiArtAndDropsWhatRetitlesOrQueriesTheTerminal) {
  EXPECT_EQ(Copy("\x1B[1;31mRed\x1B[0m \x1B]0;PWNED\x07Tool\r\n\x1B[6nEnd\r\n"),
            "\x1B[1;31mRed\x1B[0m Tool\r\nEnd\r\n");
  // A title string left open at a line end ends there: the next line is
  // text, its stray terminator goes.
  EXPECT_EQ(Copy("one\x1B]2;tit\r\nle\x1B\\two\r\n"), "one\r\nletwo\r\n");
}

// By default 200 lines are kept, so the last one is number 199.
TEST_F(CopyTest, AHugeDescriptionIsCutToItsLimits) {
  std::string huge;
  for (int i = 0; i < 1000; ++i) huge += "line " + std::to_string(i) + "\r\n";
  std::string copy = Copy(huge);
  EXPECT_EQ(std::count(copy.begin(), copy.end(), '\n'), 200);
  EXPECT_EQ(copy.substr(copy.size() - 10), "line 199\r\n");

  // The limit counts bytes read, not written: 8 + 8 + 1 = 17 go in, and 19 come out because the
  // cut line gets its own CR LF.
  run_.Limits().ImportBytes = 17;  // "line 0", "line 1", each with CR LF, and an "l"
  EXPECT_EQ(Copy(huge), "line 0\r\nline 1\r\nl\r\n");
  // Back to the default, so that the line limit alone decides the next result.
  run_.Limits().ImportBytes = UnpackLimits{}.ImportBytes;
  run_.Limits().ImportLines = 2;
  EXPECT_EQ(Copy(huge), "line 0\r\nline 1\r\n");
}

// The old text is longer than the new one, so a target that wasn't truncated would show its tail.
TEST_F(CopyTest, ReplacesAnOldTarget) {
  dir.Write("{SB}", "an old description that is longer\r\n");
  EXPECT_EQ(Copy("new\r\n"), "new\r\n");
}

// A missing source, a missing target directory and a directory as the source all leave no target
// behind, and the missing directory isn't created.
TEST_F(CopyTest, NothingHappensWithoutASourceOrATarget) {
  CopyDescriptionFile(run_, dir / "missing", dir / "{SB}");
  EXPECT_FALSE(fs::exists(dir / "{SB}"));
  std::string from = dir.Write("FILE_ID.DIZ", "text\r\n");
  CopyDescriptionFile(run_, from, dir / "no such dir/{SB}");
  EXPECT_FALSE(fs::exists(dir / "no such dir"));
  fs::create_directory(dir / "adir");
  CopyDescriptionFile(run_, dir / "adir", dir / "{SB}");
  EXPECT_FALSE(fs::exists(dir / "{SB}"));
}

// Following the link would put the text of a file from outside the unpacked ones into the
// description.
TEST_F(CopyTest, ALinkAmongTheUnpackedFilesIsNotFollowed) {
  std::string secret = dir.Write("secret", "private\r\n");
  fs::create_symlink(secret, dir / "FILE_ID.DIZ");
  CopyDescriptionFile(run_, dir / "FILE_ID.DIZ", dir / "{SB}");
  EXPECT_FALSE(fs::exists(dir / "{SB}"));
}

// The message rows of an "(ERROR)" window shown while the key is read.
std::string ErrorShown(HeadlessScreen& screen, std::string& shown) {
  // The row is caught at the moment the key is read, while the window is still up. Callers set
  // this up before the step that fails and read shown after it, so shown must live until then.
  screen.keys.OnKey = [&shown](const Key&) { shown = HeadlessScreen::Text(11); };
  screen.keys.Press(KeyEnter);
  return shown;
}

// In a child: copies under a file size limit that makes the writes fail
// part of the way, and ends with 0 when the target is gone and the error
// window said so.
[[noreturn]] void CopyUnderASizeLimit(const std::string& from, const std::string& target) {
  ::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write past 1000 bytes fails with an error instead of ending the
  // process, which lets the copy's own error handling run.
  rlimit limit{1000, 1000};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  HeadlessScreen screen;
  std::string shown;
  ErrorShown(screen, shown);
  DescriberRun run;
  CopyDescriptionFile(run, from, target);
  bool good = !fs::exists(target) && shown.find("Error while copying file.") != std::string::npos;
  ::_exit(good ? 0 : 1);
}

// The copy runs in a child because the size limit holds for a whole process, and a lowered hard
// limit can't be raised again without privileges.
TEST_F(CopyTest, AWriteErrorDeletesTheTargetAndSaysSo) {
  // The fast style forks at this point, so the child starts with the test's state and files as
  // they are.
  GTEST_FLAG_SET(death_test_style, "fast");
  std::string lines;
  // Each line is 102 bytes, so even the 200 lines kept by default make 20400 bytes, well past the
  // child's limit.
  for (int i = 0; i < 2000; ++i) lines += std::string(100, 'x') + "\r\n";
  std::string from = dir.Write("FILE_ID.DIZ", lines);
  EXPECT_EXIT(CopyUnderASizeLimit(from, dir / "{SB}"), ::testing::ExitedWithCode(0), "");
}

// The length includes the zero byte and stops at 1501: a zero at 1500 gives 1501, and so does one
// at 1999 or none at all.
TEST(ZeroTextLength, CountsToTheFirstZeroByte) {
  std::vector<std::uint8_t> text(2000, 'x');
  struct Case {
    std::size_t zeroAt;  // index of the zero byte, or none
    std::size_t length;
  } cases[] = {{0, 1}, {10, 11}, {1498, 1499}, {1499, 1500}, {1500, 1501}, {1999, 1501}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> copy = text;
    copy[c.zeroAt] = 0;
    EXPECT_EQ(ZeroTextLength(copy), c.length) << c.zeroAt;
  }
  EXPECT_EQ(ZeroTextLength(text), 1501u);
}

// The filler is not zero, so a text that lost its zero byte would run on into EEh bytes instead of
// ending by luck.
std::array<std::uint8_t, VendDataSize> RecordWithTexts() {
  std::array<std::uint8_t, VendDataSize> record;
  record.fill(0xEE);
  // Variants are numbered from 1, while the table is indexed from 0.
  for (int n = 1; n <= VendVariantCount; ++n) {
    std::string text = "Variant " + std::to_string(n) + " text";
    std::copy(text.begin(), text.end(), record.begin() + VendVariants[n - 1].Offset);
    record[VendVariants[n - 1].Offset + text.size()] = 0;
  }
  return record;
}

// Numbers outside 1 to 6 give an empty string. That differs from an empty text, which still gives
// its single zero byte.
TEST(VendVariantBytes, TheTextWithItsZeroByte) {
  std::array<std::uint8_t, VendDataSize> record = RecordWithTexts();
  EXPECT_EQ(VendVariantBytes(record, 2), std::string("Variant 2 text\0", 15));
  EXPECT_EQ(VendVariantBytes(record, 6), std::string("Variant 6 text\0", 15));
  EXPECT_EQ(VendVariantBytes(record, 0), "");
  EXPECT_EQ(VendVariantBytes(record, 7), "");
  std::string ten = "0123456789";
  // Variant 2 starts at 625, so ten digits and a zero at 635 make 11 bytes. The rest of the old
  // text behind that zero must not appear.
  std::copy(ten.begin(), ten.end(), record.begin() + 625);
  record[635] = 0;
  EXPECT_EQ(VendVariantBytes(record, 2), ten + std::string(1, '\0'));  // 11 bytes
  record[564] = 0;
  EXPECT_EQ(VendVariantBytes(record, 1), std::string(1, '\0'));
  // A text without its zero byte runs on for 1501 bytes, into the next ones.
  std::fill(record.begin() + 2199, record.end(), 'z');
  EXPECT_EQ(VendVariantBytes(record, 6), std::string(1501, 'z'));
}

// The number is cut to its low eight bits before it is judged: 262 becomes 6, 256 becomes 0, and
// -1 becomes 255. Results above 6 fall back to variant 4, as does a missing option, while text
// that isn't a number counts as 0. Without a leading slash or dash the word is no option.
TEST(ChosenVendVariant, FollowsTheDesclenOption) {
  struct Case {
    const char* option;
    int variant;
  } cases[] = {
      {nullptr, 4},        {"/DESCLEN:1", 1},   {"/DESCLEN:6", 6},   {"/DESCLEN:9", 4},
      {"/DESCLEN:0", 0},   {"/DESCLEN:ABC", 0}, {"/DESCLEN:262", 6}, {"/DESCLEN:-1", 4},
      {"/DESCLEN:256", 0}, {"-desclen:3", 3},   {"DESCLEN:1", 4},    {"/DESCLEN:", 0},
  };
  for (const Case& c : cases) {
    const CommandLine args(c.option ? std::vector<std::string>{"UPLOAD.ZIP", c.option}
                                    : std::vector<std::string>{"UPLOAD.ZIP"});
    EXPECT_EQ(ChosenVendVariant(args), c.variant) << (c.option ? c.option : "(none)");
  }
}

class VendInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loads the unpacker table from the source tree, so these tests also depend on its VENDINFO
    // entry and on the program it names.
    LoadUnpackerFile(run_.Unpackers(), run_.Limits(),
                     std::string(SB_SOURCE_DIR) + "/data/SB_UNPACK.DAT");
    fs::create_directories(work / "up");
    run_.Dir().SetParent(work.path() + "/$TMP$");
  }
  // A VENDINFO.DIZ in up/ holding a VENDDATA member of the given bytes (and
  // a second member), made by zip.
  std::string MakeVendInfo(const std::string& record, const std::string& member = "VENDDATA",
                           const std::string& name = "VENDINFO.DIZ") {
    ScratchDir source;
    source.Write(member, record);
    source.Write("OTHER.TXT", "another member\r\n");
    std::string archive = work / ("up/" + name);
    // zip adds to an archive that already exists, so a VENDDATA member from an earlier call would
    // otherwise survive in the new one.
    fs::remove(archive);
    auto made = sbtest::RunCommand("/usr/bin/zip",
                                   {"-q", "-j", archive, source / member, source / "OTHER.TXT"});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return archive;
  }
  // Sizes below the record's cut it short, larger ones are padded with 'p'.
  std::string RecordBytes(std::size_t size) {
    std::array<std::uint8_t, VendDataSize> record = RecordWithTexts();
    std::string bytes(record.begin(), record.end());
    bytes.resize(size, 'p');
    return bytes;
  }
  // Declared before run_ and so destroyed after it: the parent of the run's temporary directory is
  // still there when the run ends.
  ScratchDir work;
  DescriberRun run_{{"UPLOAD.ZIP"}};
};

// A longer member is accepted and one that is a single byte short is refused.
TEST_F(VendInfoTest, TheRecordIsExactly9116Bytes) {
  struct Case {
    std::size_t size;
    bool read;
  } cases[] = {{9116, true}, {9200, true}, {9115, false}, {0, false}};
  for (const Case& c : cases) {
    // The record is global, so it is cleared to keep an earlier case's bytes from passing for this
    // one's.
    VendDataRecord.fill(0);
    MakeVendInfo(RecordBytes(c.size));
    EXPECT_EQ(ExtractVendData(run_, work / "up/"), c.read) << c.size;
    EXPECT_FALSE(fs::exists(run_.Dir().Path() + "VENDDATA")) << c.size;  // deleted once read
    EXPECT_TRUE(fs::exists(run_.Dir().Path() + "OTHER.TXT")) << c.size;
    if (c.read) {
      // Offset 564 is where variant 1 starts, and its text begins with "Variant".
      EXPECT_EQ(VendDataRecord[564], 'V');
    }
  }
}

TEST_F(VendInfoTest, UnpacksIntoTheTemporaryDirectoryOnly) {
  MakeVendInfo(RecordBytes(9116));
  // If the archive were unpacked into the current directory, the second member would turn up in
  // work, where the next checks look. The old directory is restored before the fixture removes
  // work.
  sbtest::ScopedCurrentDir here(work.path());
  EXPECT_TRUE(ExtractVendData(run_, "up/"));
  EXPECT_FALSE(fs::exists(work / "OTHER.TXT"));
  EXPECT_FALSE(fs::exists(work / "up/OTHER.TXT"));
  EXPECT_TRUE(fs::exists(run_.Dir().Path() + "OTHER.TXT"));
}

TEST_F(VendInfoTest, TheRecordMayBeInAnyCaseButNeverALink) {
  MakeVendInfo(RecordBytes(9116), "venddata");
  EXPECT_TRUE(ExtractVendData(run_, work / "up/"));

  ScratchDir source;
  // The link's target has the full record size, so being a link is the only reason left to refuse
  // it.
  std::string secret = source.Write("secret", RecordBytes(9116));
  fs::create_symlink(secret, source / "VENDDATA");
  std::string archive = work / "up/VENDINFO.DIZ";
  fs::remove(archive);
  ASSERT_EQ(
      sbtest::RunCommand("/usr/bin/zip", {"-q", "-j", "--symlinks", archive, source / "VENDDATA"},
                         {}, source.path())
          .exitCode,
      0);
  EXPECT_FALSE(ExtractVendData(run_, work / "up/"));
  // symlink_status looks at the link itself; a plain exists would follow it. The link has to be
  // deleted, not just left unread.
  EXPECT_FALSE(fs::exists(fs::symlink_status(run_.Dir().Path() + "VENDDATA")));
}

TEST_F(VendInfoTest, FailsWithoutTheUnpackerOrTheRecord) {
  MakeVendInfo(RecordBytes(9116), "NOTVEND");
  EXPECT_FALSE(ExtractVendData(run_, work / "up/"));
  // A good archive again, so that the missing program is the only cause of the next failure.
  MakeVendInfo(RecordBytes(9116));
  run_.Unpackers().VendInfo.Program = "no-such-unpacker-sb";
  EXPECT_FALSE(ExtractVendData(run_, work / "up/"));
  SetBuiltInUnpackers(run_.Unpackers());  // PKUNZIP.EXE
  EXPECT_FALSE(ExtractVendData(run_, work / "up/"));
}

// Variant 0 still creates {SB}, but empty, which sets it apart from a failed extraction, where no
// file is written.
TEST_F(VendInfoTest, ImportWritesTheChosenVariantToSb) {
  std::string archive = MakeVendInfo(RecordBytes(9116));
  sbtest::ScopedCurrentDir here(work.path());
  struct Case {
    const char* option;
    std::string written;
  } cases[] = {
      {nullptr, std::string("Variant 4 text\0", 15)},
      {"/DESCLEN:1", std::string("Variant 1 text\0", 15)},
      {"/DESCLEN:262", std::string("Variant 6 text\0", 15)},
      {"/DESCLEN:0", ""},
  };
  for (const Case& c : cases) {
    run_.SetArgs(c.option ? std::vector<std::string>{archive, c.option}
                          : std::vector<std::string>{archive});
    // Removed first, so that a file left by the case before can't satisfy the check.
    fs::remove(work / "{SB}");
    ImportVendInfo(run_, archive);
    ASSERT_TRUE(fs::exists(work / "{SB}")) << (c.option ? c.option : "(none)");
    EXPECT_EQ(sbtest::ReadFile(work / "{SB}"), c.written) << (c.option ? c.option : "(none)");
  }
}

TEST_F(VendInfoTest, AFailedExtractionIsShownAndWritesNoSb) {
  std::string archive = MakeVendInfo(RecordBytes(9115));
  sbtest::ScopedCurrentDir here(work.path());
  HeadlessScreen screen;
  Console().Write("top row stays");
  // GotoXY counts from 1 and HeadlessScreen::Text from 0, so this row is Text(4) below.
  Console().GotoXY(1, 5);
  Console().Write("row 5 goes");
  std::string shown;
  ErrorShown(screen, shown);
  ImportVendInfo(run_, archive);
  EXPECT_NE(shown.find("Couldn't extract VendInfo datarecord"), std::string::npos) << shown;
  EXPECT_FALSE(fs::exists(work / "{SB}"));
  EXPECT_EQ(HeadlessScreen::Text(0, 0, 12), "top row stays");
  // After the error the screen is blank below the top row, and the cursor stands at the start of
  // the second row.
  EXPECT_EQ(HeadlessScreen::Text(4), std::string(80, ' '));
  EXPECT_EQ(Console().CursorRow(), 1);
  EXPECT_EQ(Console().CursorColumn(), 0);
}

// On a file system that tells case apart, the archive is found only if the import uses the name as
// it is on disk. No /DESCLEN is given, so variant 4 is written.
TEST_F(VendInfoTest, ImportFindsTheFileUnderItsOwnCase) {
  std::string archive = MakeVendInfo(RecordBytes(9116), "VENDDATA", "vendinfo.diz");
  sbtest::ScopedCurrentDir here(work.path());
  ImportVendInfo(run_, archive);
  EXPECT_EQ(sbtest::ReadFile(work / "{SB}"), std::string("Variant 4 text\0", 15));
}

}  // namespace
}  // namespace sb
