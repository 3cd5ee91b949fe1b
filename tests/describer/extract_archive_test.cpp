#include "describer/extract_archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "archive/archive_registry.h"
#include "archive/reader_table.h"
#include "describer/options.h"
#include "describer_test_support.h"
#include "host/bell.h"

namespace sb {
namespace {

namespace fs = std::filesystem;
using sbtest::ScratchDir;
using Args = std::vector<std::string>;

class ExtractTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (RegisteredReaderCount() == 0) RegisterAllReaders();
  }
  void SetUp() override {
    SetBuiltInUnpackers();
    LoadUnpackerFile(std::string(SB_SOURCE_DIR) + "/data/SB_UNPACK.DAT");
    SetParameters({"UPLOAD"});
    target = upload.path() + "/tmp dir/$TMP$/";
    fs::create_directories(upload / "tmp dir");
  }
  void TearDown() override { SetParameters({}); }

  std::string Upload(const std::string& name, const std::string& fixture) {
    return upload.Write(name, sbtest::ReadFile(sbtest::FixturePath("describer/" + fixture)));
  }
  std::set<std::string> Unpacked() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(target)) {
      names.insert(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    }
    return names;
  }

  ScratchDir upload;
  ScratchDir tools;
  std::string target;
};

TEST_F(ExtractTest, AFileOfNoKnownKindIsReturnedAsItIs) {
  std::string text = upload.Write("LETTER.TXT", "Dear sysop,\r\n");
  EXPECT_EQ(ExtractArchive(text, target), text);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(ExtractArchive(upload / "missing.zip", target), upload / "missing.zip");
}

TEST_F(ExtractTest, EveryRowWithALinuxProgramUnpacksFlat) {
  struct Case {
    const char* fixture;
    std::uint16_t row;
    std::set<std::string> members;
  } cases[] = {
      {"ROWS.ZIP", 7, {"README.TXT", "INNER.TXT"}},  {"ROWS.ARJ", 2, {"README.TXT", "INNER.TXT"}},
      {"ROWS.LZH", 5, {"README.TXT", "INNER.TXT"}},  {"ROWS.ARC", 1, {"README.TXT", "SECOND.TXT"}},
      {"ROWS.ZOO", 9, {"README.TXT", "SECOND.TXT"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(target);
    ArchiveReader* reader = nullptr;
    std::string archive = Upload(c.fixture, c.fixture);
    ASSERT_TRUE(DetectArchive(archive, reader));
    ASSERT_EQ(reader->UnpackerRow, c.row);
    EXPECT_EQ(ExtractArchive(archive, target), "") << c.fixture;
    EXPECT_EQ(Unpacked(), c.members) << c.fixture;
    EXPECT_EQ(sbtest::ReadFile(target + "README.TXT"), "Top member\r\n") << c.fixture;
  }
}

TEST_F(ExtractTest, AnExistingDirectoryIsUsedWithWhatItHolds) {
  fs::create_directories(target);
  upload.Write("tmp dir/$TMP$/OLD.TXT", "left over");
  upload.Write("tmp dir/$TMP$/README.TXT", "old readme");
  EXPECT_EQ(ExtractArchive(Upload("A.ZIP", "ROWS.ZIP"), target), "");
  EXPECT_EQ(Unpacked(), (std::set<std::string>{"OLD.TXT", "README.TXT", "INNER.TXT"}));
  EXPECT_EQ(sbtest::ReadFile(target + "README.TXT"), "Top member\r\n");
}

TEST_F(ExtractTest, TheDirectoryIsMadeFullFromTheCurrentOne) {
  sbtest::ScopedCurrentDir here(upload.path());
  Upload("A.ZIP", "ROWS.ZIP");
  EXPECT_EQ(ExtractArchive("A.ZIP", "./tmp dir/$TMP$"), "");
  EXPECT_EQ(Unpacked(), (std::set<std::string>{"README.TXT", "INNER.TXT"}));
}

TEST_F(ExtractTest, AnUnpackerInTheCurrentDirectoryComesFirst) {
  std::string record = tools / "args";
  sbtest::WriteArgumentRecorder(tools, "unzip", record);
  sbtest::ScopedCurrentDir here(tools.path());
  std::string archive = Upload("A.ZIP", "ROWS.ZIP");
  EXPECT_EQ(ExtractArchive(archive, target), "");
  EXPECT_EQ(sbtest::ReadRecordedArguments(record),
            (Args{"-o", "-j", "-qq", archive, "-d", target}));
}

TEST_F(ExtractTest, UploadedNamesReachTheUnpackerAsOneArgumentEach) {
  std::string record = tools / "args";
  UnpackerTable[6] = {sbtest::WriteArgumentRecorder(tools, "recorder", record), "x $F -d$T", 0};
  const char* names[] = {
      "with  blanks .zip",
      "it's \"quoted\".zip",
      "semi;colon; rm -rf ~.zip",
      "$T.zip",
      "$(touch pwned).zip",
      "`touch pwned`.zip",
      "-rf.zip",
      "--help.zip",
      "new\nline.zip",
      "a|b&c>d<e.zip",
      "\\back\\slash.zip",
      "$HOME $F.zip",
  };
  sbtest::ScopedCurrentDir here(upload.path());
  for (const char* name : names) {
    Upload(name, "ROWS.ZIP");
    // As the upload processor may pass it: relative, even with a leading "-".
    ASSERT_EQ(ExtractArchive(name, target), "") << name;
    Args args = sbtest::ReadRecordedArguments(record);
    EXPECT_EQ(args, (Args{"x", upload / name, "-d" + target})) << name;
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[1][0], '/') << name;
  }
  for (const auto& entry : fs::recursive_directory_iterator(upload.path()))
    EXPECT_NE(entry.path().filename(), "pwned");
}

TEST_F(ExtractTest, OddNamesUnpackWithTheRealUnpackers) {
  const char* names[] = {"with blanks.zip", "it's \"q\";ls.zip", "$(touch pwned).zip", "-o.zip"};
  for (const char* name : names) {
    fs::remove_all(target);
    EXPECT_EQ(ExtractArchive(Upload(name, "ROWS.ZIP"), target), "") << name;
    EXPECT_EQ(Unpacked(), (std::set<std::string>{"README.TXT", "INNER.TXT"})) << name;
  }
}

TEST_F(ExtractTest, WildcardsAndMissingExtensionsNeverLeadToAnotherUpload) {
  // unzip and arj take '*', '?' and '[' in an archive name as wildcards, and
  // arj adds ".arj" to a name without an extension: each upload here has a
  // decoy beside it that such a reading would pick instead.
  struct Case {
    const char* name;
    const char* fixture;
    const char* decoy;
  } cases[] = {
      {"x[ab].zip", "ROWS.ZIP", "xa.zip"}, {"o?x.zip", "ROWS.ZIP", "onx.zip"},
      {"x*.zip", "ROWS.ZIP", "xa.zip"},    {"on[x].arj", "ROWS.ARJ", "onx.arj"},
      {"o?x.arj", "ROWS.ARJ", "onx.arj"},  {"noext", "ROWS.ARJ", "noext.arj"},
      {"dot.", "ROWS.ARJ", "dot..arj"},    {"plain", "ROWS.ZIP", "plain.zip"},
  };
  fs::create_directories(tools / "decoy");
  tools.Write("decoy/DECOY.TXT", "decoy\r\n");
  ASSERT_EQ(sbtest::RunCommand("/usr/bin/zip",
                               {"-q", "-j", tools / "decoy.zip", tools / "decoy/DECOY.TXT"})
                .exitCode,
            0);
  ASSERT_EQ(sbtest::RunCommand("/usr/bin/arj",
                               {"a", "-y", "-e", tools / "decoy.arj", tools / "decoy/DECOY.TXT"})
                .exitCode,
            0);
  for (const Case& c : cases) {
    fs::remove_all(target);
    ScratchDir dir;
    bool zip = std::string(c.fixture) == "ROWS.ZIP";
    dir.Write(c.decoy, sbtest::ReadFile(tools / (zip ? "decoy.zip" : "decoy.arj")));
    std::string archive = dir.Write(
        c.name, sbtest::ReadFile(sbtest::FixturePath(std::string("describer/") + c.fixture)));
    EXPECT_EQ(ExtractArchive(archive, target), "") << c.name;
    EXPECT_EQ(Unpacked(), (std::set<std::string>{"README.TXT", "INNER.TXT"})) << c.name;
  }
}

TEST_F(ExtractTest, APlainNameComesThroughALinkThatIsGoneAfterwards) {
  std::string record = tools / "args";
  std::string seen = tools / "seen";
  UnpackerTable[6] = {
      sbtest::WriteScript(tools, "recorder",
                          "printf '%s\\0' \"$1\" > '" + record + "'\ncmp -s \"$1\" '" +
                              upload / "x[1].zip" + "' && touch '" + seen + "'\n"),
      "$F", 0};
  std::string archive = Upload("x[1].zip", "ROWS.ZIP");
  EXPECT_EQ(ExtractArchive(archive, target), "");
  EXPECT_EQ(sbtest::ReadRecordedArguments(record), (Args{target + "$SB$/ARCHIVE.SB"}));
  EXPECT_TRUE(fs::exists(seen));  // the link led to the upload
  EXPECT_FALSE(fs::exists(fs::symlink_status(target + "$SB$")));
}

TEST_F(ExtractTest, ALinkNamedLikeTheLinkDirectoryIsNotFollowed) {
  fs::create_directories(target);
  ScratchDir elsewhere;
  fs::create_directory_symlink(elsewhere.path(), target + "$SB$");
  std::string archive = Upload("x[1].zip", "ROWS.ZIP");
  EXPECT_EQ(TryExtractArchive(archive, target), ExtractOutcome::UnpackerFailed);
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

class Beeps {
 public:
  Beeps() {
    host::OverrideBell([] { std::fputs("BEEP ", stderr); });
  }
  ~Beeps() { host::OverrideBell({}); }
};

TEST_F(ExtractTest, AFailingUnpackerEndsTheProgramWithTwoBeeps) {
  GTEST_FLAG_SET(death_test_style, "fast");
  Beeps beeps;
  UnpackerTable[6] = {
      sbtest::WriteScript(tools, "fails", "echo partial > \"$2\"/PART.TXT\nexit 1\n"), "$F $T", 0};
  std::string archive = Upload("A.ZIP", "ROWS.ZIP");
  EXPECT_EXIT(ExtractArchive(archive, target), ::testing::ExitedWithCode(1), "^BEEP BEEP $");
  EXPECT_EQ(Unpacked(), (std::set<std::string>{"PART.TXT"}));  // left as the unpacker left it

  SetParameters({archive, "/-QUIET"});
  EXPECT_EXIT(ExtractArchive(archive, target), ::testing::ExitedWithCode(1), "^$");
}

TEST_F(ExtractTest, AMissingUnpackerFailsLikeAFailingOne) {
  GTEST_FLAG_SET(death_test_style, "fast");
  Beeps beeps;
  std::string dwc =
      upload.Write("A.DWC", sbtest::ReadFile(sbtest::FixturePath("archive/dwc_plain.dwc")));
  EXPECT_EQ(TryExtractArchive(dwc, target), ExtractOutcome::UnpackerFailed);
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EXIT(ExtractArchive(dwc, target), ::testing::ExitedWithCode(1), "^BEEP BEEP $");
  // A directory of the program's name does not count.
  UnpackerTable[6] = {tools.path(), "$F $T", 0};
  EXPECT_EQ(TryExtractArchive(Upload("A.ZIP", "ROWS.ZIP"), target), ExtractOutcome::UnpackerFailed);
}

}  // namespace
}  // namespace sb
