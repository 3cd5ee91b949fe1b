// Scratch files and directories, fixtures and child processes for the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sbtest {

// A directory under the system's temporary directory, removed with all it
// holds when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Full path of name inside the directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Writes bytes to name (subdirectories are made) and returns its full path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

std::string FixturePath(const std::string& relative);
std::string ReadFile(const std::string& path);
std::string BinaryPath(const std::string& program);  // a program of the build tree

// Bytes from a list of values 0-255.
std::string Bytes(std::initializer_list<int> values);
void PutU16(std::string& buffer, std::size_t offset, std::uint16_t value);
void PutU32(std::string& buffer, std::size_t offset, std::uint32_t value);

// A ZIP of stored empty members named prefix0.TXT, prefix1.TXT, ...: a
// listing far longer than one pipe write and than a record held whole.
std::string ManyMemberZip(int members, const std::string& prefix = "MEMBER");

struct RunOutput {
  int exitCode = -1;  // the exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs program with args (no shell), stdin from /dev/null, and collects its
// output. env entries "NAME=VALUE" are added to the environment; "NAME=" with
// nothing after it removes NAME.
RunOutput RunCommand(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {}, const std::string& cwd = "");

// What a shell command line writes to standard output, or nothing when it
// ends with an exit code other than 0 (a tool that cannot read the file).
std::optional<std::string> CommandOutput(const std::string& commandLine);

// Every skip for a program that is not installed starts with this text, and
// only those do: a run can be searched for them.
inline constexpr char MissingProgramMark[] = "[program not installed] ";

// The variable that makes a missing program a failure instead of a skip.
// scripts/test sets it: there scripts/deps has installed every program that
// a test runs, so one that is missing is a fault of its sets.
inline constexpr char NeedEveryProgramVariable[] = "SB_TESTS_NEED_EVERY_PROGRAM";

// The path of program (a path, or a name looked for in PATH), or "" when it
// is not installed; then, where every program is needed, the test fails.
std::string NeededProgram(const std::string& program);
inline bool HaveProgram(const std::string& program) {
  return !NeededProgram(program).empty();
}

}  // namespace sbtest

// True in a build with AddressSanitizer, whose own memory and threads hide
// what a test would measure of the program (its memory, its system calls).
namespace sbtest {
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool SanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool SanitizedBuild = true;
#else
inline constexpr bool SanitizedBuild = false;
#endif
#else
inline constexpr bool SanitizedBuild = false;
#endif
}  // namespace sbtest

// Skips the test when program is not installed (fails it where every program
// is needed); more text may follow with <<.
#define SB_NEED_PROGRAM(program)          \
  switch (0)                              \
  case 0:                                 \
  default:                                \
    if (::sbtest::HaveProgram(program)) { \
    } else                                \
      GTEST_SKIP() << ::sbtest::MissingProgramMark << (program)
