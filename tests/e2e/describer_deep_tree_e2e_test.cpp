// ext_sb and the trees an upload leaves, from end to end: however deep an
// archive nests its directories, and whatever a BBS ends the run with, the
// run's directory in $TMP$ goes, and a run killed outright has its
// directory taken by the next run.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "describer_pane.h"
#include "support/test_support.h"
#include "tmux_pane.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;

const std::string AceDiz =
    "SUPER UTILITY v1.0 - does everything\r\nShareware, registered version $10\r\n";

// ext_sb /AUTO as a BBS starts it: in the work directory, no terminal.
class DeepTreeDescriber : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"zip", "unzip", "setsid"}) SB_NEED_PROGRAM(tool);
    fs::create_directories(up_);
    fs::create_directories(work_);
    outside_ = root_ / "outside";
    fs::create_directories(outside_);
    std::ofstream(outside_ + "/KEEP.TXT") << "keep";
  }
  RunOutput Run(const std::string& upload) {
    const std::string path = "PATH=" + std::string(SB_BINARY_DIR) + ":" + std::getenv("PATH");
    return RunCommand(NeededProgram("setsid"),
                      {"-w", BinaryPath("ext_sb"), upload, "/AUTO", "/OUT:-"},
                      {"SORBEL=", "TERM=", path}, work_);
  }
  std::string TempDir() const { return work_ + "/$TMP$"; }
  // Nothing but the user's file outside was touched, nothing is left in the
  // work directory.
  void ExpectNothingLeft() const {
    EXPECT_FALSE(Exists(TempDir()));
    EXPECT_TRUE(fs::is_empty(work_));
    EXPECT_EQ(ReadFile(outside_ + "/KEEP.TXT"), "keep");
  }

  ScratchDir root_;
  std::string up_ = root_ / "up";
  std::string work_ = root_ / "work";
  std::string outside_;
};

// A run killed outright (SIGKILL, a power cut) left its directory, its
// lock gone with it, holding a tree deeper than any kept: the next run
// takes it whole.
TEST_F(DeepTreeDescriber, AKilledRunsDeepTreeGoesWithTheNextRun) {
  const std::string killed = TempDir() + "/sb.killedrun1";
  std::string path = killed;
  std::string closed;
  for (int level = 0; level < 300; ++level) {
    path += "/d";
    if (level == 150) closed = path;
  }
  fs::create_directories(path);
  for (int i = 0; i < 3; ++i) std::ofstream(path + "/BIG" + std::to_string(i) + ".BIN") << "data";
  fs::create_symlink(outside_ + "/KEEP.TXT", path + "/FILE_ID.DIZ");
  ASSERT_EQ(::chmod(path.c_str(), 0500), 0);
  ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
  fs::last_write_time(killed, fs::file_time_type::clock::now() - std::chrono::hours(1));

  std::ofstream(up_ + "/FILE_ID.DIZ") << "Fine Tool 1.0\r\n";
  RunOutput made =
      RunCommand("/usr/bin/env", {"zip", "-q", "-X", "TOOL.ZIP", "FILE_ID.DIZ"}, {}, up_);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  RunOutput run = Run(up_ + "/TOOL.ZIP");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Fine Tool 1.0"), std::string::npos) << run.out;
  ExpectNothingLeft();
}

// unace keeps the "/" paths of its members: an upload with members 200
// directories down is described from its FILE_ID.DIZ, and nothing of the
// deep tree stays.
TEST_F(DeepTreeDescriber, AnAceUploadNestedDeepLeavesNothing) {
  SB_NEED_PROGRAM("unace");
  const std::string upload = up_ + "/DEEP.ACE";
  const std::string maker =
      "import sys\n"
      "sys.path.insert(0, sys.argv[1])\n"
      "from make_ace_ha_fixtures import DIZ, STAMP_1995, ace_file, ace_main\n"
      "deep = b'/'.join([b'd'] * 200)\n"
      "data = ace_main() + ace_file(b'FILE_ID.DIZ', DIZ, STAMP_1995)\n"
      "for i in range(4):\n"
      "    data += ace_file(deep + b'/BIG%d.BIN' % i, bytes(1 << 20), STAMP_1995)\n"
      "open(sys.argv[2], 'wb').write(data)\n";
  RunOutput made = RunCommand("/usr/bin/python3", {"-c", maker, FixturePath("tools"), upload});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  RunOutput run = Run(upload);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, AceDiz) << run.err;
  ExpectNothingLeft();
}

class DescriberSignalled : public DescriberPaneTest, public ::testing::WithParamInterface<int> {};

// A BBS ends a door when its caller hangs up (SIGPIPE), when the caller's
// time is up (SIGALRM) or at the sysop's word (SIGUSR1): the run ends as it
// would on SIGTERM, the terminal put back, the unpacker stopped and the
// directory removed.
TEST_P(DescriberSignalled, DuringUnpackingLeavesNoDirectoryAndNoUnpacker) {
  const int sig = GetParam();
  const std::string upload = up_ + "/BOMB.ZIP";
  // BOMB.ZIP keeps unzip busy for seconds under the default limits.
  fs::copy_file(FixturePath("describer/attack/BOMB.ZIP"), upload);
  auto pane = Start({upload, "/-QUIET"});
  int describer = 0;
  ASSERT_TRUE(WaitFor([&] {
    describer = DescriberIn(bbs_);
    if (describer == 0 || !fs::exists(TempDir())) return false;
    std::error_code error;
    for (const auto& run : fs::directory_iterator(TempDir(), error))
      for (const auto& file : fs::directory_iterator(run.path(), error))
        if (fs::is_regular_file(file.path(), error) && fs::file_size(file.path(), error) > 0)
          return true;
    return false;
  })) << pane->Text();
  ASSERT_EQ(::kill(describer, sig), 0);
  ASSERT_TRUE(pane->WaitFor("EXIT=")) << pane->Text();
  EXPECT_NE(pane->Text().find("EXIT=" + std::to_string(128 + sig)), std::string::npos)
      << pane->Text();
  EXPECT_NE(pane->Text().find("MODES-SAME"), std::string::npos) << pane->Text();
  // Only the pane's shell is left there.
  EXPECT_TRUE(WaitFor([&] { return ProcessesIn(bbs_).size() <= 1; }));
  ExpectOnlyInBbs({});
}

INSTANTIATE_TEST_SUITE_P(Signals, DescriberSignalled, ::testing::Values(SIGPIPE, SIGALRM, SIGUSR1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace sbtest
