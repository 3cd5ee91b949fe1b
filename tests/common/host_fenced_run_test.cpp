// Unpackers fenced in: exit codes, bounded captured output, no terminal,
// their own session, limits and time-outs that kill the whole group, no
// links or special files without the sandbox, and in the sandbox a
// read-only system, a private /tmp and no network.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "describer/describer_test_support.h"
#include "host/fenced_run.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The value parameter of the suite: the same tests run once without and once with bubblewrap
// around the program.
enum class Fence { Plain, Sandbox };

// Gives the test instances readable endings in place of the index that GoogleTest would use.
std::string FenceName(const ::testing::TestParamInfo<Fence>& info) {
  return info.param == Fence::Plain ? "Plain" : "Sandbox";
}

// A directory opened as the child's working directory.
class WorkDir {
 public:
  // The initialiser uses scratch_, which works because scratch_ is declared before fd_ and so is
  // constructed first. O_CLOEXEC keeps this descriptor from reaching a started program by plain
  // inheritance.
  WorkDir() : fd_(::open(scratch_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~WorkDir() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  int Fd() const { return fd_; }
  const std::string& path() const { return scratch_.path(); }
  std::string operator/(const std::string& name) const { return scratch_ / name; }

 private:
  // Must stay in front of fd_; the constructor opens this directory's path.
  sbtest::ScratchDir scratch_;
  int fd_;
};

// A scratch directory outside the system's temporary directory, which the
// sandbox hides: one that only the read-only root can keep the child from.
class BuildTreeScratch {
 public:
  BuildTreeScratch() {
    // mkdtemp replaces the six X in place, so it needs a writable string. When it fails, path_
    // stays empty and the tests that need the directory skip themselves.
    std::string pattern = std::string(SB_BINARY_DIR) + "/fenced-test-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~BuildTreeScratch() {
    // The overload with an error code does not throw for file system errors, which would be fatal
    // in a destructor.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  BuildTreeScratch(const BuildTreeScratch&) = delete;
  BuildTreeScratch& operator=(const BuildTreeScratch&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Counts the direct entries only: a directory with files in it counts as one.
std::size_t CountEntries(const std::string& dir) {
  std::size_t count = 0;
  for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++count;
  return count;
}

class HostFencedRun : public ::testing::TestWithParam<Fence> {
 protected:
  void SetUp() override {
    if (GetParam() == Fence::Sandbox && host::AvailableSandbox().empty()) {
      SB_NEED_PROGRAM("bwrap");
      GTEST_SKIP() << "bubblewrap does not work here, or SB_SANDBOX=off";
    }
  }

  // A run of a script of body in the work directory.
  host::FencedRun Script(const std::string& body) {
    // Gives the scripts of a test that runs several of them different names.
    static int number = 0;
    host::FencedRun run;
    run.program = sbtest::WriteScript(tools_, "script" + std::to_string(++number), body);
    run.workDirFd = work_.Fd();
    // Left unset for the plain fence; an empty sandbox setting is what selects it.
    if (GetParam() == Fence::Sandbox) run.sandbox = host::AvailableSandbox();
    // A generous ceiling, so that a hanging script ends as a failed test and does not block the
    // suite. Tests of the time-out lower it.
    run.wallSeconds = 60;
    return run;
  }

  // The scripts lie apart from the working directory, so that they do not turn up among the files
  // a script makes.
  sbtest::ScratchDir tools_;
  WorkDir work_;
};

// The expected code depends on the fence when a signal ends the program, hence two columns.
struct CodeCase {
  const char* body;
  std::uint16_t plain;
  std::uint16_t sandboxed;
};

TEST_P(HostFencedRun, ReportsHowTheProgramEnded) {
  // An ordinary exit gives its status from 0 to 255. A signal gives 0100h plus its number in the
  // plain fence, so SIGKILL, 9, reads as 0109h. In the sandbox it is bubblewrap that exits, and
  // the same kill arrives as the ordinary status 128 + 9 = 137.
  const CodeCase cases[] = {
      {"exit 0\n", 0, 0},
      {"exit 3\n", 3, 3},
      {"exit 255\n", 255, 255},
      // bubblewrap ends with 128 + the signal that ended the program in it.
      {"kill -KILL $$\n", 0x0100 | SIGKILL, 128 + SIGKILL},
      {"kill -TERM $$\n", 0x0100 | SIGTERM, 128 + SIGTERM},
  };
  for (const CodeCase& c : cases) {
    host::FencedResult result = host::RunFenced(Script(c.body));
    EXPECT_EQ(result.code, GetParam() == Fence::Plain ? c.plain : c.sandboxed) << c.body;
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(result.stopped);
  }
}

TEST_P(HostFencedRun, AMissingProgramIsReported) {
  host::FencedRun run = Script("exit 0\n");
  // The second path exists but is a directory; it gets the same code as a missing file, and both
  // fences agree on it.
  for (const std::string& program : {tools_ / "nonexistent", tools_.path()}) {
    run.program = program;
    EXPECT_EQ(host::RunFenced(run).code, 0x0201) << program;
  }
}

// The high byte 03h says that the start itself failed, and the low byte holds the errno value.
// This runs without the sandbox, so the error comes from starting the program directly.
TEST(HostFencedRunStart, AProgramThatCannotBeStartedIsReported) {
  sbtest::ScratchDir tools;
  WorkDir work;
  host::FencedRun run;
  run.workDirFd = work.Fd();
  run.program = tools.Write("not-executable", "#!/bin/sh\nexit 0\n");
  ::chmod(run.program.c_str(), 0644);
  if (::geteuid() != 0) {
    EXPECT_EQ(host::RunFenced(run).code, 0x0300 | EACCES);
  }
  ::chmod(run.program.c_str(), 0755);
  // The execute bit is set afterwards, so permission is no obstacle here. The content has no "#!"
  // line and is no format the kernel can run, and the run must report that without trying a shell
  // on it.
  run.program = tools.Write("garbage", std::string(64, '\x7f'));
  ::chmod(run.program.c_str(), 0755);
  EXPECT_EQ(host::RunFenced(run).code, 0x0300 | ENOEXEC);
}

TEST_P(HostFencedRun, CapturesStandardOutputAndError) {
  host::FencedResult result = host::RunFenced(Script("echo to-out\necho to-err >&2\necho end\n"));
  EXPECT_EQ(result.code, 0);
  // The exact text demands that both streams arrive in one output in the order they were written.
  EXPECT_EQ(result.output, "to-out\nto-err\nend\n");
}

// The script writes about 3.3 million bytes while 1000 are kept. The exit code 0 shows that the
// surplus is taken in and dropped without blocking or ending the program. The cut is by bytes, so
// the kept part may begin in the middle of a number.
TEST_P(HostFencedRun, KeepsOnlyTheEndOfALongOutput) {
  host::FencedRun run = Script("seq 1 400000\nseq 1 100000 >&2\necho last\n");
  run.outputKept = 1000;
  host::FencedResult result = host::RunFenced(run);
  EXPECT_EQ(result.code, 0);
  std::ostringstream all;
  for (int i = 1; i <= 400000; ++i) all << i << '\n';
  for (int i = 1; i <= 100000; ++i) all << i << '\n';
  all << "last\n";
  std::string expected = all.str();
  EXPECT_EQ(result.output, expected.substr(expected.size() - 1000));
}

TEST_P(HostFencedRun, StandardInputIsAtItsEnd) {
  // The first read has to fail at once and cat has to copy nothing. An input left open would keep
  // the script waiting until the time-out.
  host::FencedResult result = host::RunFenced(
      Script("if read line; then echo \"read $line\"; else echo at-end; fi\ncat\necho done\n"));
  EXPECT_EQ(result.output, "at-end\ndone\n");
}

TEST_P(HostFencedRun, HasNoTerminalAndASessionOfItsOwn) {
  // The attempt on /dev/tty runs in a subshell, because a failed redirection of exec can end the
  // shell that makes it. The fields of stat are split at blanks, which works since the script's
  // name has none; a terminal number of 0 means that there is no controlling terminal.
  host::FencedResult result = host::RunFenced(
      Script("if (exec 3</dev/tty) 2>/dev/null; then echo tty; else echo no-tty; fi\n"
             "read -r pid comm state ppid group session tty rest < /proc/$$/stat\n"
             "echo tty $tty\n"
             "[ \"$group\" = \"$session\" ] && echo group-leads-session\n"
             "[ \"$pid\" = \"$session\" ] && echo leads-session\n"));
  // In the sandbox the shell's session is led by bubblewrap's own first
  // process, a new session inside its namespace.
  EXPECT_EQ(result.output, GetParam() == Fence::Plain
                               ? "no-tty\ntty 0\ngroup-leads-session\nleads-session\n"
                               : "no-tty\ntty 0\ngroup-leads-session\n");
}

TEST_P(HostFencedRun, RunsInTheWorkDirectory) {
  // The script uses relative names, so the files can only appear under work_ if the child really
  // started there.
  host::FencedResult result =
      host::RunFenced(Script("echo made > MADE.TXT\nmkdir sub\necho deeper > sub/D.TXT\n"));
  EXPECT_EQ(result.code, 0) << result.output;
  EXPECT_EQ(sbtest::ReadFile(work_ / "MADE.TXT"), "made\n");
  EXPECT_EQ(sbtest::ReadFile(work_ / "sub/D.TXT"), "deeper\n");
}

// The child has only its standard descriptors (and in the sandbox the
// work directory and the input): nothing of ours leaks into it.
TEST_P(HostFencedRun, InheritsNoOtherDescriptors) {
  constexpr int Probe = 4;
  BuildTreeScratch ours;
  if (ours.path().empty()) GTEST_SKIP() << "the build tree is not writable";
  // The test runner may hold descriptor 4 itself: it is put aside and back.
  const int aside = ::fcntl(Probe, F_DUPFD_CLOEXEC, 64);
  int dirFd = ::open(ours.path().c_str(), O_RDONLY | O_DIRECTORY);  // no O_CLOEXEC
  ASSERT_GE(dirFd, 0);
  ASSERT_EQ(::dup2(dirFd, Probe), Probe);
  if (dirFd != Probe) ::close(dirFd);
  int high = ::dup(Probe);  // and one above, no O_CLOEXEC either
  host::FencedResult result =
      host::RunFenced(Script("for fd in 4 " + std::to_string(high) +
                             "; do [ -e /proc/$$/fd/$fd ] && echo open $fd; done\n"
                             "touch /proc/$$/fd/4/LEAKED 2>/dev/null\necho checked\n"));
  ::close(Probe);
  ::close(high);
  if (aside >= 0) {
    ::dup2(aside, Probe);
    ::close(aside);
  }
  EXPECT_EQ(result.output, "checked\n");
  EXPECT_EQ(CountEntries(ours.path()), 0u);
}

TEST_P(HostFencedRun, TheTimeOutKillsTheWholeGroup) {
  // The background sleep tests that the kill reaches more than the script's own process; its
  // number goes to a file so that the test can look for it afterwards.
  host::FencedRun run = Script("sleep 60 &\necho $! > bg.pid\necho started\nsleep 60\n");
  run.wallSeconds = 1;
  host::FencedResult result = host::RunFenced(run);
  EXPECT_TRUE(result.timedOut);
  EXPECT_FALSE(result.stopped);
  // Both fences give the same code here: the run does the killing itself, so no status of 128 plus
  // the signal comes from bubblewrap.
  EXPECT_EQ(result.code, 0x0100 | SIGKILL);
  EXPECT_EQ(result.output, "started\n");
  if (GetParam() == Fence::Sandbox) return;  // its numbers are its namespace's own

  // The background child is gone too (or dead and waiting for init).
  pid_t background = std::atoi(sbtest::ReadFile(work_ / "bg.pid").c_str());
  // A missing or empty file would read as 0, and the search below would then take the absence of
  // /proc/0 for a dead process.
  ASSERT_GT(background, 1);
  bool dead = false;
  // A killed process does not vanish at once, so this looks up to 500 times with 10 ms between,
  // about five seconds.
  for (int wait = 0; wait < 500 && !dead; ++wait) {
    std::string stat = sbtest::ReadFile("/proc/" + std::to_string(background) + "/stat");
    // The process name stands in parentheses and may itself contain one, so the last one marks
    // where the state letter follows.
    std::size_t close = stat.rfind(')');
    // An empty text means that the process is gone; state Z means that it is dead but not yet
    // collected by its parent.
    dead = stat.empty() || (close != std::string::npos && stat.compare(close, 4, ") Z ") == 0);
    if (!dead) ::usleep(10000);
  }
  EXPECT_TRUE(dead) << "pid " << background;
}

TEST_P(HostFencedRun, TheCallersCheckStopsIt) {
  host::FencedRun run = Script("echo started\nsleep 60\n");
  int calls = 0;
  // The check is asked repeatedly while the program runs. It agrees on the third call, and the
  // count of exactly 3 below shows that it is not asked again once it has agreed.
  run.overLimit = [&calls] { return ++calls == 3; };
  host::FencedResult result = host::RunFenced(run);
  EXPECT_TRUE(result.stopped);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(result.code, 0x0100 | SIGKILL);
  // What was written before the stop is still delivered.
  EXPECT_EQ(result.output, "started\n");

  // A check that never says so lets it end by itself.
  host::FencedRun quiet = Script("sleep 1\necho ended\n");
  quiet.overLimit = [] { return false; };
  result = host::RunFenced(quiet);
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.output, "ended\n");
}

TEST_P(HostFencedRun, TheProcessorTimeLimitIsToldFromOtherEnds) {
  struct Case {
    const char* body;
    bool overCpu;
  } cases[] = {
      {"while :; do :; done\n", true},
      // A shell whose program was stopped at the limit.
      {"sh -c 'while :; do :; done'\nexit $?\n", true},
      // Ignoring SIGXCPU only earns the SIGKILL a second later. bubblewrap
      // hands on only the exit code 137, and no processor time of the
      // program: then it is told from no other SIGKILL.
      {"trap '' XCPU\nwhile :; do :; done\n", GetParam() == Fence::Plain},
      {"kill -KILL $$\n", false},
      {"kill -XFSZ $$\n", false},
      {"exit 0\n", false},
  };
  for (const Case& c : cases) {
    host::FencedRun run = Script(c.body);
    run.cpuSeconds = 1;
    host::FencedResult result = host::RunFenced(run);
    EXPECT_EQ(result.overCpu, c.overCpu) << c.body << " ended with " << result.code;
    EXPECT_FALSE(result.timedOut) << c.body;
  }
}

// A hard link is made to nothing and succeeds: the first name stays, the
// unpacker goes on.
TEST_P(HostFencedRun, AHardLinkKeepsOnlyTheFirstName) {
  host::FencedResult result =
      host::RunFenced(Script("echo first > A.TXT\nln A.TXT B.TXT && echo linked\n"
                             "[ -e B.TXT ] || echo no-second-name\n"
                             "ln -s A.TXT S.TXT 2>/dev/null && echo symlinked\ntrue\n"));
  // Without the sandbox a symbolic link fails as well; in it the tree
  // check removes one afterwards.
  EXPECT_EQ(result.output, GetParam() == Fence::Plain ? "linked\nno-second-name\n"
                                                      : "linked\nno-second-name\nsymlinked\n");
  EXPECT_EQ(result.code, 0);
  struct stat st;
  ASSERT_EQ(::stat((work_ / "A.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
}

TEST_P(HostFencedRun, AFileCannotGrowPastTheLimit) {
  // exec puts head in the shell's place, so the signal ends the program that the run started.
  // Otherwise the shell would survive and turn the signal into an ordinary exit status, even in
  // the plain fence.
  host::FencedRun run = Script("exec head -c 100000 /dev/zero > BIG.BIN\n");
  run.maxFileBytes = 4096;
  host::FencedResult result = host::RunFenced(run);
  EXPECT_EQ(result.code, GetParam() == Fence::Plain ? 0x0100 | SIGXFSZ : 128 + SIGXFSZ);
  EXPECT_LE(fs::file_size(work_ / "BIG.BIN"), 4096u);

  // Below the limit nothing happens.
  run = Script("head -c 4000 /dev/zero > SMALL.BIN\n");
  // Script returns a fresh run, so the limit has to be set again.
  run.maxFileBytes = 4096;
  EXPECT_EQ(host::RunFenced(run).code, 0);
  EXPECT_EQ(fs::file_size(work_ / "SMALL.BIN"), 4000u);
}

// The parameterised tests do not run without this line; it creates each of them once per fence.
INSTANTIATE_TEST_SUITE_P(Fences, HostFencedRun, ::testing::Values(Fence::Plain, Fence::Sandbox),
                         FenceName);

// Without the sandbox: no links and no special files can be made (a hard
// link succeeds without being made), while everything else an unpacker
// does still works.
TEST(HostFencedRunPlain, NoLinksOrSpecialFiles) {
  sbtest::ScratchDir tools;
  sbtest::ScratchDir outside;
  const std::string target = outside.Write("TARGET.TXT", "target");
  WorkDir work;
  host::FencedRun run;
  run.program = sbtest::WriteScript(tools, "linker",
                                    "echo x > F.TXT\n"
                                    "ln -s '" +
                                        target +
                                        "' SYM 2>/dev/null && echo symlink\n"
                                        "ln -s F.TXT SYM2 2>/dev/null && echo symlink2\n"
                                        "ln F.TXT HARD 2>/dev/null && echo hardlink\n"
                                        "mkfifo FIFO 2>/dev/null && echo fifo\n"
                                        "mknod NODE p 2>/dev/null && echo mknod\n"
                                        "mkdir D && mv F.TXT D/G.TXT && echo moved\n");
  run.workDirFd = work.Fd();
  run.wallSeconds = 60;
  host::FencedResult result = host::RunFenced(run);
  EXPECT_EQ(result.output, "hardlink\nmoved\n");
  EXPECT_EQ(CountEntries(work.path()), 1u);
  EXPECT_EQ(sbtest::ReadFile(work / "D/G.TXT"), "x\n");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
}

TEST(HostSandboxCheck, TurnedOffIsNoProblem) {
  sbtest::ScopedEnv off("SB_SANDBOX", "off");
  host::SandboxCheck check = host::CheckSandbox();
  EXPECT_TRUE(check.turnedOff);
  EXPECT_EQ(check.path, "");
  EXPECT_EQ(check.problem, "");
  EXPECT_EQ(host::AvailableSandbox(), "");
}

// The sandbox's own fence.
class HostFencedRunSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    if (host::AvailableSandbox().empty()) {
      SB_NEED_PROGRAM("bwrap");
      GTEST_SKIP() << "bubblewrap does not work here, or SB_SANDBOX=off";
    }
  }
  host::FencedResult Run(const std::string& body, int inputFd = -1) {
    host::FencedRun run;
    run.program = sbtest::WriteScript(tools_, "probe" + std::to_string(++number_), body);
    run.workDirFd = work_.Fd();
    run.inputFd = inputFd;
    run.sandbox = host::AvailableSandbox();
    run.wallSeconds = 60;
    return host::RunFenced(run);
  }

  sbtest::ScratchDir tools_;
  WorkDir work_;
  int number_ = 0;
};

TEST_F(HostFencedRunSandbox, OnlyTheWorkDirectoryIsWritable) {
  // The target is in the build tree, since a path in the temporary directory would fail merely
  // because it is hidden and would prove nothing about the read-only system.
  BuildTreeScratch outside;
  if (outside.path().empty()) GTEST_SKIP() << "the build tree is not writable";
  // The braces let the redirection of errors also cover the shell's own message about a file it
  // cannot open. SandboxWork and the current directory are two ways to the same place, so IN.TXT
  // and HERE.TXT both have to appear in work_.
  host::FencedResult result = Run("{ echo x > '" + outside.path() +
                                  "/OUT.TXT'; } 2>/dev/null && echo wrote-outside\n"
                                  "mkdir '" +
                                  outside.path() +
                                  "/D' 2>/dev/null && echo made-outside\n"
                                  "echo x > " +
                                  host::SandboxWork +
                                  "/IN.TXT && echo wrote-work\n"
                                  "echo y > HERE.TXT && echo wrote-here\n");
  EXPECT_EQ(result.output, "wrote-work\nwrote-here\n");
  EXPECT_EQ(CountEntries(outside.path()), 0u);
  EXPECT_EQ(sbtest::ReadFile(work_ / "IN.TXT"), "x\n");
  EXPECT_EQ(sbtest::ReadFile(work_ / "HERE.TXT"), "y\n");
}

TEST_F(HostFencedRunSandbox, TheInputIsReadableOnly) {
  sbtest::ScratchDir in;
  const std::string archive = in.Write("UPLOAD.ZIP", "archive bytes");
  // As the describer holds it: a descriptor that cannot read or write.
  int fd = ::open(archive.c_str(), O_PATH | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string input = host::SandboxInput;
  // Reads the input, then tries to append to it and to delete it. The echo behind cat supplies the
  // line end that the file lacks, so the next word starts on its own line.
  host::FencedResult result = Run("cat " + input + "\necho\n" + "{ echo more >> " + input +
                                      "; } 2>/dev/null && echo appended\n" + "rm -f " + input +
                                      " 2>/dev/null; [ -e " + input + " ] && echo still-there\n",
                                  fd);
  ::close(fd);
  EXPECT_EQ(result.output, "archive bytes\nstill-there\n");
  // The file on the host is compared too, because a change could have been made without the script
  // reporting it.
  EXPECT_EQ(sbtest::ReadFile(archive), "archive bytes");
}

TEST_F(HostFencedRunSandbox, TmpIsPrivateAndEmpty) {
  sbtest::ScratchDir visible;  // lies in the real /tmp
  visible.Write("SEEN.TXT", "x");
  host::FencedResult result =
      Run("ls -A /tmp\n[ -e '" + visible.path() + "' ] && echo sees-host-tmp\necho end\n");
  // The private directory holds just the entry sb, and the path of the host's scratch directory
  // does not exist in it.
  EXPECT_EQ(result.output, "sb\nend\n");
}

TEST_F(HostFencedRunSandbox, HasNoNetwork) {
  // Interface lines in /proc/net/dev have a colon behind the name and the heading lines have none,
  // so what is printed is the interface names. Only the loopback device may be left.
  host::FencedResult result =
      Run("while read -r line; do case \"$line\" in *:*) echo \"${line%%:*}\";; esac; done "
          "< /proc/net/dev\n");
  EXPECT_EQ(result.output, "lo\n");
}

TEST_F(HostFencedRunSandbox, HasItsOwnProcessesAndNoCapabilities) {
  // The numeric names in /proc are the processes that the script can see; a system's full list
  // would normally be far longer than nine. The mask of zeros means that the script holds no
  // effective capability.
  host::FencedResult result =
      Run("n=0; for p in /proc/[0-9]*; do n=$((n+1)); done; [ $n -lt 10 ] && echo few\n"
          "grep '^CapEff:' /proc/self/status\n");
  EXPECT_EQ(result.output, "few\nCapEff:\t0000000000000000\n");
}

}  // namespace
