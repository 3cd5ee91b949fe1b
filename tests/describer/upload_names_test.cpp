// Uploads named like the describer's own files in the work directory: the
// parent of the run directories ($TMP$) and the description ({SB}, or what
// /OUT: names). Each is described like any other upload, never refused and
// never deleted for its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "describer/describer_main.h"
#include "describer/describer_run.h"
#include "describer/temp_dir.h"
#include "describer_test_support.h"
#include "host/bell.h"
#include "ident/identify.h"
#include "tui/headless.h"

namespace sb {
namespace {

using sbtest::ReadFile;
using sbtest::ScopedCurrentDir;
using sbtest::ScopedEnv;
using sbtest::ScratchDir;

namespace fs = std::filesystem;

std::string IdentificationOf(const std::string& path) {
  DescriptionLines.Clear();
  IdentifyIntoLines(path);
  std::string lines;
  for (std::size_t n = 1; n <= DescriptionLineCount; ++n)
    if (!DescriptionLines[n].empty()) lines += DescriptionLines[n].str() + "\r\n";
  return lines;
}

class UploadNames : public ::testing::Test {
 protected:
  UploadNames() : sorbel_("SORBEL", SB_SOURCE_DIR "/data/"), cwd_(work_.path()) {}
  void SetUp() override {
    host::OverrideBell([] {});
    StartDescriber();
  }
  void TearDown() override {
    EndDescriber();
    host::OverrideBell(nullptr);
  }
  int Run(const std::vector<std::string>& parameters) {
    DescriberRun run(parameters);
    int code = RunDescriber(run, out_, false);
    tempParent_ = run.Dir().Parent();
    return code;
  }
  bool Exists(const std::string& name) const {
    std::error_code error;
    return fs::symlink_status(work_ / name, error).type() != fs::file_type::not_found;
  }
  // A ZIP of one text file, written to name in the work directory; the
  // identification of that file is returned.
  std::string OneFileZip(const std::string& name) {
    std::string member = other_.Write("ONLY.TXT", "The one member.\r\n");
    auto made = sbtest::RunCommand("/usr/bin/env", {"zip", "-q", "-j", other_ / "one.zip", member});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    fs::copy_file(other_ / "one.zip", work_ / name);
    return IdentificationOf(member);
  }

  ScratchDir work_;
  ScratchDir other_;
  ScopedEnv sorbel_;
  ScopedCurrentDir cwd_;
  HeadlessScreen screen_;
  std::ostringstream out_;
  std::string tempParent_;
};

TEST_F(UploadNames, TheRunDirectoriesGoBesideAnUploadNamedTmp) {
  EXPECT_EQ(TempBaseFor("NOTES.TXT"), "./$TMP$/");
  work_.Write("NOTES.TXT", "text\r\n");
  EXPECT_EQ(TempBaseFor("NOTES.TXT"), "./$TMP$/");
  // Another file in the way is still in the way; the upload never is.
  work_.Write("$TMP$", "text\r\n");
  EXPECT_EQ(TempBaseFor("NOTES.TXT"), "./$TMP$/");
  EXPECT_EQ(TempBaseFor("$TMP$"), "./$TMP$.DIR/");
  EXPECT_EQ(TempBaseFor(work_ / "$TMP$"), "./$TMP$.DIR/");
  EXPECT_EQ(TempBaseFor("./$TMP$"), "./$TMP$.DIR/");
}

TEST_F(UploadNames, AnArchiveNamedTmpIsUnpackedAndStays) {
  std::string expected = OneFileZip("$TMP$");
  const std::string upload = ReadFile(work_ / "$TMP$");
  EXPECT_EQ(Run({"$TMP$", "/-QUIET"}), 0) << out_.str();
  EXPECT_EQ(ReadFile(work_ / "{SB}"), expected);
  EXPECT_EQ(tempParent_, work_.path() + "/$TMP$.DIR");
  EXPECT_EQ(ReadFile(work_ / "$TMP$"), upload);
  EXPECT_FALSE(Exists("$TMP$.DIR"));
}

TEST_F(UploadNames, AnUploadThatIsTheTargetIsDescribedIntoIt) {
  struct Case {
    std::vector<std::string> parameters;
    const char* target;
  } cases[] = {
      {{"{SB}"}, "{SB}"},
      {{"{SB}", "/AUTO"}, "{SB}"},
      {{work_ / "{SB}", "/-QUIET"}, "{SB}"},
      {{"desc.out", "/OUT:desc.out"}, "desc.out"},
      {{"desc.out", "--auto", "--output=" + work_ / "desc.out"}, "desc.out"},
  };
  for (const Case& c : cases) {
    std::string upload = work_.Write(c.target, "Plain words of an upload.\r\n");
    std::string expected = IdentificationOf(upload);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Run(c.parameters), 0) << c.parameters[0];
    // The upload processor reads the description there afterwards.
    EXPECT_EQ(ReadFile(work_ / c.target), expected) << c.parameters[0];
    fs::remove(work_ / c.target);
  }
}

TEST_F(UploadNames, AnArchiveNamedSbIsUnpackedBeforeItsDescriptionTakesItsPlace) {
  std::string expected = OneFileZip("{SB}");
  EXPECT_EQ(Run({"{SB}", "/AUTO"}), 0);
  EXPECT_EQ(ReadFile(work_ / "{SB}"), expected);
  EXPECT_FALSE(Exists("$TMP$"));
}

TEST_F(UploadNames, AnOldDescriptionThatIsNoUploadStillGoesFirst) {
  // A link to the upload is no upload: the link goes, the upload stays.
  std::string upload = other_.Write("notes.txt", "Some words.\r\n");
  fs::create_symlink(upload, work_ / "{SB}");
  std::string expected = IdentificationOf(upload);
  EXPECT_EQ(Run({upload, "/AUTO"}), 0);
  EXPECT_FALSE(fs::is_symlink(work_ / "{SB}"));
  EXPECT_EQ(ReadFile(work_ / "{SB}"), expected);
  EXPECT_EQ(ReadFile(upload), "Some words.\r\n");
}

}  // namespace
}  // namespace sb
