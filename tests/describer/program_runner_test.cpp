/*
 * Checks how child programs are started and how their end is reported. ExecuteProgram returns a
 * result whose high byte tells the kind of ending and whose low byte gives the detail; RunProgram
 * reduces it to whether the program exited with the expected code. The tests run small shell
 * scripts in scratch directories and look at what these leave behind: exit codes, files and
 * recorded arguments. A last test covers the lookup of environment variables.
 */
#include "describer/program_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "describer_test_support.h"
#include "tui/screen.h"

namespace sb {
namespace {

using sbtest::ScratchDir;
using sbtest::WriteScript;

// High byte 0 is a normal exit with its code below, 1 a death by signal, 2 a program that was not
// found as a file, and 3 a failed start with its errno. SIGTERM is 15, so it gives 0x010F.
TEST(RunProgram, ResultsOfTheRun) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "adir");
  dir.Write("plain", "#!/bin/sh\nexit 0\n");  // not executable
  // The literal is split because E is a hex digit and would otherwise join the \x7F escape.
  std::string garbage = dir.Write("garbage",
                                  "\x7F"
                                  "ELF nonsense");
  // With the execute bit set, the start fails over the content (ENOEXEC) and not over permission
  // (EACCES).
  std::filesystem::permissions(garbage, std::filesystem::perms::owner_all);
  struct Case {
    std::string program;
    RunResult result;
  } cases[] = {
      {dir / "missing", 0x0201},
      {dir / "adir", 0x0201},
      {"", 0x0201},
      {WriteScript(dir, "zero", "exit 0\n"), 0x0000},
      {WriteScript(dir, "one", "exit 1\n"), 0x0001},
      {WriteScript(dir, "max", "exit 255\n"), 0x00FF},
      {WriteScript(dir, "term", "kill -TERM $$\nexit 0\n"), 0x010F},
      {WriteScript(dir, "killed", "kill -KILL $$\nexit 0\n"), 0x0109},
      {dir / "plain", 0x0300 | EACCES},
      {garbage, 0x0300 | ENOEXEC},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExecuteProgram(c.program, {}), c.result) << c.program;
    EXPECT_EQ(RunProgram(c.program, std::vector<std::string>{}, 0), c.result == 0) << c.program;
  }
}

TEST(RunProgram, SucceedsOnlyForTheExpectedExitCode) {
  ScratchDir dir;
  std::string one = WriteScript(dir, "one", "exit 1\n");
  EXPECT_FALSE(RunProgram(one, SplitAtBlanks(""), 0));
  EXPECT_TRUE(RunProgram(one, SplitAtBlanks(""), 1));
  std::string term = WriteScript(dir, "term", "kill -TERM $$\n");
  // The low byte of 0x010F equals the expected code, but death by a signal must not pass for an
  // exit with that number.
  EXPECT_FALSE(RunProgram(term, SplitAtBlanks(""), 0x0F));
}

TEST(RunProgram, SplitsTheTailAtBlanksAndInterpretsNothing) {
  ScratchDir dir;
  std::string record = dir / "args";
  std::string recorder = sbtest::WriteArgumentRecorder(dir, "recorder", record);
  // Runs of blanks yield no empty arguments, and quotes do not group. No shell sees the tail, so
  // $HOME, backquotes and * arrive as typed.
  ASSERT_TRUE(RunProgram(recorder, SplitAtBlanks("  -o  a'b \"c $HOME `x` ; *  "), 0));
  EXPECT_EQ(sbtest::ReadRecordedArguments(record),
            (std::vector<std::string>{"-o", "a'b", "\"c", "$HOME", "`x`", ";", "*"}));
}

TEST(RunProgram, RunsInTheGivenDirectoryAndLeavesOursAlone) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "work");
  std::string script = WriteScript(dir, "where", "pwd > where.txt\n");
  std::string before = std::filesystem::current_path();
  // The script lies here and not in work, so its name must be resolved before the child changes
  // directory.
  sbtest::ScopedCurrentDir here(dir.path());
  // A program named from the current directory is still found from there.
  ASSERT_TRUE(RunProgram("where", std::vector<std::string>{}, 0, dir / "work"));
  EXPECT_EQ(sbtest::ReadFile(dir / "work/where.txt"),
            std::filesystem::canonical(dir / "work").string() + "\n");
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir.path()));
}

TEST(RunProgram, TheChildGetsNoOtherDescriptors) {
  ScratchDir dir;
  int fd = ::open(dir.Write("open", "x").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // dup2 leaves close-on-exec off for the copy, so descriptor 42 would reach the child unless the
  // runner closes it.
  ASSERT_EQ(::dup2(fd, 42), 42);  // not close-on-exec
  // Exit code 1 means 42 leaked, and 2 means that standard output was closed along with the rest.
  std::string script = WriteScript(
      dir, "fds", "if [ -e /proc/$$/fd/42 ]; then exit 1; fi\n[ -e /proc/$$/fd/1 ] || exit 2\n");
  EXPECT_EQ(ExecuteProgram(script, {}), 0x0000);
  ::close(42);
  ::close(fd);
}

// Records, each time the screen is shown, whether the child has run yet.
class WatchingOutput : public host::ScreenOutput {
 public:
  explicit WatchingOutput(std::string marker) : marker_(std::move(marker)) {}
  // The image is ignored; only the moment of the call matters, judged by whether the script has
  // created its marker file yet.
  void Show(const host::ScreenImage&) override {
    events += std::filesystem::exists(marker_) ? "after " : "before ";
  }
  std::string events;

 private:
  std::string marker_;
};

TEST(RunProgram, ShowsTheScreenBeforeTheChildAndAgainAfterIt) {
  ScratchDir dir;
  std::string marker = dir / "ran";
  std::string script = WriteScript(dir, "mark", "touch '" + marker + "'\n");
  WatchingOutput output(marker);
  AttachOutput(&output);
  ExecuteProgram(script, {});
  ExecuteProgram(dir / "missing", {});  // never started: the screen stays
  // The output lives on this test's stack, so it is detached before it goes away.
  AttachOutput(nullptr);
  EXPECT_EQ(output.events, "before after ");
}

TEST(GetEnvVar, LooksUpTheNameInUpperCase) {
  sbtest::ScopedEnv set("SB_TEST_VARIABLE", "value with blanks");
  EXPECT_EQ(GetEnvVar("sb_test_variable"), "value with blanks");
  EXPECT_EQ(GetEnvVar("Sb_Test_Variable"), "value with blanks");
  EXPECT_EQ(GetEnvVar("SB_TEST_NOT_SET_ANYWHERE"), "");
  // This name has 31 characters, and the one asked for below has 35; the lookup drops the last
  // four and finds it.
  sbtest::ScopedEnv longName("ABCDEFGHIJKLMNOPQRSTUVWXYZ_ABCD", "cut");
  EXPECT_EQ(GetEnvVar("abcdefghijklmnopqrstuvwxyz_abcdEFGH"), "cut");
}

}  // namespace
}  // namespace sb
