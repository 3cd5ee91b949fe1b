// ext_sb /AUTO against uploads that aim at the upload itself or at the
// fence around the unpacker, from end to end: the real program without a
// terminal, the shipped SB_UNPACK.DAT copied as the sysop's own, whose
// lines hand even the kinds that ext_sb decodes itself to the real unar, arj
// and jlha, in a scratch BBS directory. Each test of the fixture runs with
// bubblewrap and with it turned off.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <thread>

#include "describer_pane.h"
#include "support/test_support.h"
#include "tmux_pane.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;

enum class Fence { Sandbox, Plain };

constexpr const char* Description = "A HARMLESS LITTLE GAME\r\n";

bool HasTool(const std::string& tool) {
  return RunCommand("/usr/bin/env", {"sh", "-c", "command -v " + tool}).exitCode == 0;
}

std::string Setsid() {
  return fs::exists("/usr/bin/setsid") ? "/usr/bin/setsid" : "/bin/setsid";
}

// Everything that tells a file was written, replaced or touched.
struct FileState {
  std::string content;
  struct stat st = {};
  bool operator==(const FileState& other) const {
    return content == other.content && st.st_dev == other.st.st_dev &&
           st.st_ino == other.st.st_ino && st.st_size == other.st.st_size &&
           st.st_mtim.tv_sec == other.st.st_mtim.tv_sec &&
           st.st_mtim.tv_nsec == other.st.st_mtim.tv_nsec &&
           st.st_ctim.tv_sec == other.st.st_ctim.tv_sec &&
           st.st_ctim.tv_nsec == other.st.st_ctim.tv_nsec;
  }
};

void PrintTo(const FileState& state, std::ostream* out) {
  *out << state.st.st_size << " bytes, inode " << state.st.st_ino << ", changed "
       << state.st.st_ctim.tv_sec << "." << state.st.st_ctim.tv_nsec << ": "
       << ::testing::PrintToString(state.content);
}

FileState StateOf(const std::string& path) {
  FileState state;
  state.content = ReadFile(path);
  ::lstat(path.c_str(), &state.st);
  return state;
}

// A bwrap that cannot start, as under a kernel without user namespaces.
std::string BrokenBwrapDir(const ScratchDir& root) {
  std::string dir = root / "broken-bin";
  fs::create_directories(dir);
  std::ofstream(dir + "/bwrap") << "#!/bin/sh\n"
                                   "echo 'bwrap: No permissions to create new namespace' >&2\n"
                                   "exit 1\n";
  fs::permissions(dir + "/bwrap", fs::perms::owner_all | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  return dir;
}

class UnattendedBase : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"unar", "arj", "jlha", "setsid"}) SB_NEED_PROGRAM(tool);
    fs::create_directories(up_);
    fs::create_directories(bbs_);
    // These uploads are aimed at the unpacker programs and their fence.
    env_.push_back(ExternalUnpackers(root_ / "config"));
  }
  // ext_sb as a BBS starts it: in the work directory, without a terminal.
  RunOutput Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = {"-w", BinaryPath("ext_sb")};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> settings = {"SORBEL=", "TERM="};
    settings.insert(settings.end(), env_.begin(), env_.end());
    settings.insert(settings.end(), env.begin(), env.end());
    return RunCommand(Setsid(), all, settings, bbs_);
  }
  std::string Upload(const std::string& fixture, const std::string& name) {
    std::string path = up_ + "/" + name;
    fs::copy_file(FixturePath("describer/attack/" + fixture), path,
                  fs::copy_options::overwrite_existing);
    return path;
  }
  void ExpectBbsHolds(const std::set<std::string>& names) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(bbs_)) found.insert(entry.path().filename());
    EXPECT_EQ(found, names);
  }

  ScratchDir root_;
  std::string up_ = root_ / "up";
  std::string bbs_ = root_ / "bbs";
  std::vector<std::string> env_;
};

class UploadFence : public UnattendedBase, public ::testing::WithParamInterface<Fence> {
 protected:
  void SetUp() override {
    UnattendedBase::SetUp();
    if (IsSkipped()) return;
    if (GetParam() == Fence::Plain) {
      env_.push_back("SB_SANDBOX=off");
    } else if (!HasTool("bwrap")) {
      SB_NEED_PROGRAM("bwrap");
    }
  }
};

TEST_P(UploadFence, AMemberNamedLikeTheUploadsLinkLeavesTheUploadAsItWas) {
  // Each holds FILE_ID.DIZ and a member stored as $SB$/ARCHIVE.SB: once the
  // plain name, inside the unpacker's own directory, under which an upload
  // without an extension was handed over; unar keeps stored paths and
  // writes through a link.
  for (const char* fixture : {"SELF.ZOO", "SELF.ARC", "SELF.LZH"}) {
    for (const char* name : {"GAME", "GAME.", "GAME[1].ZIP"}) {
      std::string upload = Upload(fixture, name);
      const FileState before = StateOf(upload);
      RunOutput run = Run({upload, "/AUTO"});
      EXPECT_EQ(run.exitCode, 0) << fixture << " " << name << ": " << run.err;
      EXPECT_EQ(StateOf(upload), before) << fixture << " " << name;
      EXPECT_EQ(ReadFile(bbs_ + "/{SB}"), Description) << fixture << " " << name;
      ExpectBbsHolds({"{SB}"});
      fs::remove(upload);
    }
  }
}

TEST_P(UploadFence, AHardLinkedDescriptionIsImportedUnderItsFirstName) {
  // FILE_ID.DIZ first, then B.TXT stored as a hard link to it.
  RunOutput run = Run({Upload("HLDIZ.ARJ", "HLDIZ.ARJ"), "/AUTO"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(bbs_ + "/{SB}"), Description);
  ExpectBbsHolds({"{SB}"});
}

TEST_P(UploadFence, ASpinningUnpackerIsStoppedAtItsProcessorTime) {
  // arj loops on the member name ..\..\X until it is stopped; processor
  // time is bounded at half the time limit.
  RunOutput run = Run({Upload("SPIN.ARJ", "SPIN.ARJ"), "/AUTO"}, {"SB_LIMIT_SECONDS=4"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.err,
            "ext_sb: SPIN.ARJ: arj used more than 2 seconds of processor time and was stopped\n");
  ExpectBbsHolds({});
}

INSTANTIATE_TEST_SUITE_P(Fences, UploadFence, ::testing::Values(Fence::Sandbox, Fence::Plain),
                         [](const ::testing::TestParamInfo<Fence>& info) {
                           return info.param == Fence::Sandbox ? "Sandbox" : "Plain";
                         });

class SandboxMissing : public UnattendedBase {};

TEST_F(SandboxMissing, AnUnattendedRunStopsUnlessTurnedOff) {
  std::string broken = BrokenBwrapDir(root_);
  std::string path = "PATH=" + broken + ":" + std::getenv("PATH");
  std::string upload = Upload("SELF.LZH", "SELF.LZH");
  RunOutput stopped = Run({upload, "/AUTO"}, {path});
  EXPECT_EQ(stopped.exitCode, 2) << stopped.err;
  EXPECT_NE(stopped.err.find("ext_sb: SELF.LZH: bubblewrap (" + broken +
                             "/bwrap) cannot start here: bwrap: No permissions to create new "
                             "namespace; the upload is not unpacked without it"),
            std::string::npos)
      << stopped.err;
  EXPECT_FALSE(Exists(bbs_ + "/{SB}"));
  ExpectBbsHolds({});

  // Asked for: no word about it.
  RunOutput off = Run({upload, "/AUTO"}, {path, "SB_SANDBOX=off"});
  EXPECT_EQ(off.exitCode, 0) << off.err;
  EXPECT_EQ(off.err, "");
  EXPECT_EQ(ReadFile(bbs_ + "/{SB}"), Description);
}

class SandboxMissingAtTheTerminal : public DescriberPaneTest {};

TEST_F(SandboxMissingAtTheTerminal, TheSysopIsToldAndTheUploadIsDescribed) {
  if (IsSkipped()) return;
  SB_NEED_PROGRAM("jlha");
  std::string broken = BrokenBwrapDir(root_);
  std::string upload = up_ + "/SELF.LZH";
  fs::copy_file(FixturePath("describer/attack/SELF.LZH"), upload);
  auto pane = Start({upload, "/-QUIET"}, "",
                    {"PATH=" + broken + ":" + std::string(std::getenv("PATH")),
                     ExternalUnpackers(root_ / "config")});
  ASSERT_TRUE(pane->WaitFor("(Directory info)")) << pane->Text();
  pane->Send({"End", "Enter"});
  ASSERT_EQ(Finish(*pane), 0) << pane->Text();
  EXPECT_NE(pane->Text().find("ext_sb: bubblewrap (" + broken + "/bwrap) cannot start here"),
            std::string::npos)
      << pane->Text();
  EXPECT_EQ(ReadFile(Sb()), Description);
}

// The link to an upload without an extension lies beside the run's own
// directory; a signal while the unpacker runs takes both.
TEST_F(UnattendedBase, ASignalDuringUnpackingTakesTheLinkAlong) {
  if (IsSkipped()) return;
  SB_NEED_PROGRAM("unzip");
  // BOMB.ZIP keeps unzip busy for seconds.
  std::string upload = Upload("BOMB.ZIP", "BOMB");
  std::string pidFile = root_ / "pid";
  RunOutput run;
  std::thread runner([&] {
    run = RunCommand("/bin/sh",
                     {"-c", "\"$0\" \"$@\" & echo $! > '" + pidFile + "'; wait $!",
                      BinaryPath("ext_sb"), upload, "/AUTO"},
                     {"SORBEL=", "TERM=", "SB_SANDBOX=off", ExternalUnpackers(root_ / "config")},
                     bbs_);
  });
  // Both directories are there and unzip is writing.
  const std::string temp = bbs_ + "/$TMP$";
  bool busy = false;
  for (int tries = 0; tries < 1000 && !busy; ++tries) {
    std::error_code error;
    std::size_t directories = 0;
    for (const auto& entry : fs::directory_iterator(temp, error)) {
      ++directories;
      for (const auto& file : fs::directory_iterator(entry.path(), error))
        if (file.is_regular_file(error) && file.file_size(error) > 0) busy = true;
    }
    busy = busy && directories == 2 && fs::exists(pidFile);
    if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_t describer = std::atoi(ReadFile(pidFile).c_str());
  if (busy && describer > 0) ::kill(describer, SIGTERM);
  runner.join();
  ASSERT_TRUE(busy);
  EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
  ExpectBbsHolds({});
}

// The kernel's limit on processes counts every thread of the user; a BBS
// user whose programs hold 150 threads still unpacks, with jlha's Java,
// in bubblewrap. The limit does not hold for root: as root the test runs
// ext_sb as nobody.
TEST_F(UnattendedBase, AUserWithManyThreadsStillUnpacksInTheSandbox) {
  if (IsSkipped()) return;
  SB_NEED_PROGRAM("bwrap");
  SB_NEED_PROGRAM("/usr/bin/python3");
  std::vector<std::string> as;
  if (::geteuid() == 0) {
    SB_NEED_PROGRAM("/usr/bin/setpriv");
    as = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    for (const auto& entry : fs::recursive_directory_iterator(root_.path()))
      ::lchown(entry.path().c_str(), 65534, 65534);
    ::chown(root_.path().c_str(), 65534, 65534);
  }
  std::string upload = Upload("SELF.LZH", "SELF.LZH");
  if (!as.empty()) ::chown(upload.c_str(), 65534, 65534);
  // One process of the user's holding 150 threads while ext_sb runs.
  const std::string script =
      "import subprocess, sys, threading\n"
      "done = threading.Event()\n"
      "threads = [threading.Thread(target=done.wait, daemon=True) for _ in range(150)]\n"
      "for t in threads: t.start()\n"
      "run = subprocess.run(sys.argv[2:], capture_output=True, text=True, cwd=sys.argv[1])\n"
      "done.set()\n"
      "sys.stdout.write('%d\\n%s' % (run.returncode, run.stderr))\n";
  std::vector<std::string> args = as;
  args.insert(args.end(), {"/usr/bin/python3", "-c", script, bbs_, Setsid(), "-w",
                           BinaryPath("ext_sb"), upload, "/AUTO"});
  RunOutput run = RunCommand(args[0], {args.begin() + 1, args.end()}, {"SORBEL=", "TERM="});
  EXPECT_EQ(run.out, "0\n") << run.err;
  EXPECT_EQ(ReadFile(bbs_ + "/{SB}"), Description);
}

}  // namespace
}  // namespace sbtest
