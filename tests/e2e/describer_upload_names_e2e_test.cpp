// Uploads named like what ext_sb itself answers to or writes: --help,
// --version, $TMP$ (the parent of the run directories) and {SB} (the
// description). The real program in a scratch work directory, unattended as
// a BBS starts it and on a terminal as a sysop runs it: each such upload is
// described like any other, never refused, never taken for a request.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "describer_pane.h"
#include "support/test_support.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;

struct UploadName {
  const char* name;
  // Where the description lands when the upload is in the work directory:
  // {SB}, which an upload of that name is, holds the description afterwards.
  bool isTarget;
};

const UploadName UploadNames[] = {
    {"--help", false},
    {"--version", false},
    {"$TMP$", false},
    {"{SB}", true},
};

void PrintTo(const UploadName& name, std::ostream* out) {
  *out << name.name;
}

std::string TestName(const ::testing::TestParamInfo<UploadName>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

class UnattendedUploadName : public ::testing::TestWithParam<UploadName> {
 protected:
  void SetUp() override {
    for (const char* tool : {"zip", "unzip", "setsid"}) SB_NEED_PROGRAM(tool);
    fs::create_directories(up_);
    fs::create_directories(work_);
  }
  // ext_sb as a BBS starts it: in the work directory, without a terminal.
  RunOutput Run(const std::vector<std::string>& args, const std::string& cwd = "") {
    std::vector<std::string> all = {"-w", BinaryPath("ext_sb")};
    all.insert(all.end(), args.begin(), args.end());
    std::string setsid = fs::exists("/usr/bin/setsid") ? "/usr/bin/setsid" : "/bin/setsid";
    return RunCommand(setsid, all, {"SORBEL=", "TERM="}, cwd.empty() ? work_ : cwd);
  }
  // A ZIP of one text file; the identification of that file.
  std::string ZipOfOne(const std::string& path) {
    std::string member = up_ + "/ONLY.TXT";
    std::ofstream(member, std::ios::binary) << "The one member.\r\n";
    RunOutput made =
        RunCommand("/usr/bin/env", {"zip", "-q", "-j", "-X", up_ + "/one.zip", member}, {}, up_);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    fs::copy_file(up_ + "/one.zip", path, fs::copy_options::overwrite_existing);
    return IdentificationOf(member);
  }
  std::set<std::string> WorkHolds() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(work_)) found.insert(entry.path().filename());
    return found;
  }

  ScratchDir root_;
  std::string up_ = root_ / "up";
  std::string work_ = root_ / "work";
};

TEST_P(UnattendedUploadName, AFileInTheWorkDirectoryIsDescribedAndStays) {
  const UploadName& upload = GetParam();
  const std::string path = work_ + "/" + upload.name;
  std::ofstream(path, std::ios::binary) << "Just a text file of the uploader's.\r\n";
  const std::string bytes = ReadFile(path);
  const std::string expected = IdentificationOf(path);
  ASSERT_FALSE(expected.empty());
  // The generic recipe: the upload named as it stands in the work directory.
  RunOutput run = Run({upload.name, "/AUTO"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(work_ + "/{SB}"), expected);
  if (!upload.isTarget) {
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(WorkHolds(), (std::set<std::string>{upload.name, "{SB}"}));
  } else {
    EXPECT_EQ(WorkHolds(), (std::set<std::string>{"{SB}"}));
  }
}

TEST_P(UnattendedUploadName, AnArchiveInTheWorkDirectoryIsUnpackedAndStays) {
  const UploadName& upload = GetParam();
  const std::string path = work_ + "/" + upload.name;
  const std::string expected = ZipOfOne(path);
  const std::string bytes = ReadFile(path);
  RunOutput run = Run({upload.name, "/AUTO"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(ReadFile(work_ + "/{SB}"), expected);
  if (!upload.isTarget) {
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(WorkHolds(), (std::set<std::string>{upload.name, "{SB}"}));
  } else {
    EXPECT_EQ(WorkHolds(), (std::set<std::string>{"{SB}"}));
  }
}

TEST_P(UnattendedUploadName, TheEnigmaRecipeGetsTheDescriptionNeverTheUsage) {
  const UploadName& upload = GetParam();
  const std::string path = up_ + "/" + upload.name;
  std::ofstream(path, std::ios::binary) << "Just a text file of the uploader's.\r\n";
  const std::string expected = IdentificationOf(path);
  for (const std::string& named : {path, std::string(upload.name)}) {
    // Named by its full path as the recipe does, and bare from its own
    // directory.
    RunOutput run = Run({named, "--auto", "--output=-"}, up_);
    EXPECT_EQ(run.exitCode, 0) << named << run.err;
    EXPECT_EQ(run.out, expected) << named;
  }
  EXPECT_EQ(ReadFile(path), "Just a text file of the uploader's.\r\n");
}

INSTANTIATE_TEST_SUITE_P(Names, UnattendedUploadName, ::testing::ValuesIn(UploadNames), TestName);

// The one parameter --help or --version is a request only while no file of
// that name is there.
TEST(DescriberRequests, HelpAndVersionAloneWhenNoFileIsSoNamed) {
  ScratchDir dir;
  struct Case {
    const char* parameter;
    const char* printed;
  } cases[] = {{"--help", "Usage: ext_sb FILE"}, {"--version", "ext_sb "}};
  for (const Case& c : cases) {
    RunOutput request = RunCommand(BinaryPath("ext_sb"), {c.parameter}, {"TERM="}, dir.path());
    EXPECT_EQ(request.exitCode, 0) << c.parameter;
    EXPECT_EQ(request.out.rfind(c.printed, 0), 0u) << request.out;
    EXPECT_FALSE(fs::exists(dir / "{SB}")) << c.parameter;
    // A file of that name, even a dangling link, is the upload: nothing is
    // printed (without a terminal the run goes no further).
    std::ofstream(dir / c.parameter) << "text\r\n";
    RunOutput file = RunCommand(BinaryPath("ext_sb"), {c.parameter}, {"TERM="}, dir.path());
    EXPECT_EQ(file.out, "") << c.parameter;
    fs::remove(dir / c.parameter);
    fs::create_symlink(dir / "gone", dir / c.parameter);
    RunOutput link = RunCommand(BinaryPath("ext_sb"), {c.parameter}, {"TERM="}, dir.path());
    EXPECT_EQ(link.out, "") << c.parameter;
    fs::remove(dir / c.parameter);
  }
}

class InteractiveUploadName : public DescriberPaneTest,
                              public ::testing::WithParamInterface<UploadName> {};

TEST_P(InteractiveUploadName, IsDescribedOnTheTerminalToo) {
  const UploadName& upload = GetParam();
  const std::string path = bbs_ + "/" + upload.name;
  std::ofstream(path, std::ios::binary) << "Just a text file of the uploader's.\r\n";
  const std::string bytes = ReadFile(path);
  const std::string expected = IdentificationOf(path);
  auto pane = Start({upload.name, "/-QUIET"});
  ASSERT_EQ(Finish(*pane), 0) << pane->Text();
  EXPECT_EQ(pane->Text().find("Usage:"), std::string::npos) << pane->Text();
  EXPECT_EQ(ReadFile(Sb()), expected);
  if (!upload.isTarget) {
    EXPECT_EQ(ReadFile(path), bytes);
    ExpectOnlyInBbs({upload.name, "{SB}"});
  } else {
    ExpectOnlyInBbs({"{SB}"});
  }
}

INSTANTIATE_TEST_SUITE_P(Names, InteractiveUploadName, ::testing::ValuesIn(UploadNames), TestName);

}  // namespace
}  // namespace sbtest
