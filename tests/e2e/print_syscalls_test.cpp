// What the print mode costs the kernel per file, counted by strace: one
// open, one status, one read of the head and one close, and one read more
// for a file that is longer than the head (its tail, where the archive
// kinds look for end records and trailers). On one thread: more threads
// add the calls that hand the files out and the records back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

// A sanitizer build counts the sanitizers' own calls, and LeakSanitizer
// refuses to run under strace at all.
#if defined(__SANITIZE_ADDRESS__)
#define SB_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SB_SANITIZED 1
#endif
#endif

namespace {

using sbtest::RunCommand;
using sbtest::ScratchDir;

// The total of the calls of strace -c's summary.
long TotalCalls(const std::string& summary) {
  std::istringstream lines(summary);
  std::string line;
  long total = -1;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    if (words.size() >= 4 && words.back() == "total") total = std::stol(words[3]);
  }
  return total;
}

TEST(PrintSyscallsTest, FourCallsAFileAndOneMoreForALongFile) {
  SB_NEED_PROGRAM("/usr/bin/strace");
#ifdef SB_SANITIZED
  GTEST_SKIP() << "counted in the build without sanitizers";
#endif
  ScratchDir dir;
  std::vector<std::string> args = {
      "-c", "-f", "-o", dir / "summary", sbtest::BinaryPath("nc_sb"), "--print", "-j", "1"};
  const std::string zip = sbtest::ReadFile(sbtest::FixturePath("archive/stored.zip"));
  constexpr int Short = 150, Long = 50;
  for (int i = 0; i < Short; ++i) {
    std::string name = "S" + std::to_string(i);
    switch (i % 3) {
      case 0:
        args.push_back(dir.Write(name + ".TXT", "a line of text, and another\r\n"));
        break;
      case 1:
        args.push_back(dir.Write(name + ".ZIP", zip));
        break;
      default:
        args.push_back(dir.Write(name + ".BIN", std::string(3000, '\xF0')));
        break;
    }
  }
  for (int i = 0; i < Long; ++i)
    args.push_back(dir.Write("L" + std::to_string(i) + ".BIN", std::string(30000 + i, '\xF1')));
  // The same run without any file: what starting and ending cost.
  std::vector<std::string> none(args.begin(), args.begin() + 8);
  none[3] = dir / "none";
  none.push_back(dir / "MISSING");

  auto run = RunCommand("/usr/bin/strace", args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto empty = RunCommand("/usr/bin/strace", none);
  long files = TotalCalls(sbtest::ReadFile(dir / "summary"));
  long start = TotalCalls(sbtest::ReadFile(dir / "none"));
  ASSERT_GT(files, 0);
  ASSERT_GT(start, 0);
  // The output's writes are few and shared by all files; a margin for them.
  EXPECT_LE(files - start, 4 * (Short + Long) + Long + 10)
      << "the run: " << files << " calls, of which starting: " << start;
}

}  // namespace
