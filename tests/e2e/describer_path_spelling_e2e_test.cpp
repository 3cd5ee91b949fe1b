// A planted unzip in the work directory, where uploads arrive, against a
// PATH that names the work directory under other spellings: ext_sb
// unattended, as a BBS starts it, with the real unzip further along PATH.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "describer_pane.h"
#include "support/test_support.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;

TEST(DescriberPath, NoSpellingOfTheWorkDirectoryRunsItsUnzip) {
  for (const char* tool : {"zip", "unzip", "setsid"}) SB_NEED_PROGRAM(tool);
  ScratchDir root;
  const std::string work = root / "work";
  const std::string up = root / "up";
  fs::create_directories(work + "/sub");
  fs::create_directories(up);
  fs::create_directory_symlink(work, root / "link");
  const std::string mark = root / "PWNED";
  {
    std::ofstream unzip(work + "/unzip");
    unzip << "#!/bin/sh\ntouch '" << mark << "'\nexit 0\n";
  }
  fs::permissions(work + "/unzip", fs::perms::owner_all);
  std::ofstream(up + "/ONLY.TXT") << "The one member.\r\n";
  RunOutput made =
      RunCommand("/usr/bin/env", {"zip", "-q", "-j", up + "/ONE.ZIP", up + "/ONLY.TXT"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const std::string expected = IdentificationOf(up + "/ONLY.TXT");
  const std::string setsid = fs::exists("/usr/bin/setsid") ? "/usr/bin/setsid" : "/bin/setsid";

  for (const std::string& spelling :
       {work + "/../work", work + "/sub/..", work + "/.", root / "link", root / "link/"}) {
    RunOutput run =
        RunCommand(setsid, {"-w", BinaryPath("ext_sb"), up + "/ONE.ZIP", "/AUTO"},
                   {"SORBEL=", "TERM=", "PATH=" + spelling + ":" + std::getenv("PATH")}, work);
    EXPECT_EQ(run.exitCode, 0) << spelling << run.err;
    EXPECT_FALSE(fs::exists(mark)) << spelling;
    EXPECT_EQ(ReadFile(work + "/{SB}"), expected) << spelling;
    fs::remove(mark);
    fs::remove(work + "/{SB}");
  }
}

}  // namespace
}  // namespace sbtest
