// The README's test run skips nothing for a missing program: scripts/deps
// installs every program that a test runs, scripts/test makes a missing one
// a failure, and every test asks for its programs through SB_NEED_PROGRAM,
// so that the rule reaches it. Skips for other reasons stay skips.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;

TEST(TestSkips, TheReadmesRunMakesAMissingProgramAFailure) {
  std::string script = ReadFile(SB_SOURCE_DIR "/scripts/test");
  std::size_t exported = script.find(std::string("export ") + NeedEveryProgramVariable + "=1\n");
  ASSERT_NE(exported, std::string::npos) << script;
  EXPECT_LT(exported, script.find("ctest")) << script;
}

// A skip whose statement looks for a program, or says one is missing, goes
// through SB_NEED_PROGRAM; a real-file test names where the files belong.
TEST(TestSkips, NoTestSkipsForAProgramOnItsOwn) {
  std::regex looksForAProgram(
      R"(installed|is needed|are needed|command -v|access\(|exists\("/usr/bin|/usr/bin/|Tool\(|FindTmux|FindProgram)");
  std::string faults;
  int skips = 0;
  for (const auto& entry : fs::recursive_directory_iterator(SB_SOURCE_DIR "/tests")) {
    std::string path = entry.path().string();
    if (path.find("/fixtures/") != std::string::npos) continue;
    std::string extension = entry.path().extension().string();
    if (extension != ".cpp" && extension != ".h") continue;
    if (entry.path().filename() == "test_skips_test.cpp" ||
        entry.path().filename() == "test_support.h")
      continue;
    std::istringstream lines(ReadFile(path));
    std::string previous;
    int number = 0;
    for (std::string line; std::getline(lines, line); previous = line) {
      ++number;
      if (line.find("GTEST_SKIP()") == std::string::npos) continue;
      ++skips;
      std::string where = path.substr(path.find("/tests/") + 1) + ":" + std::to_string(number);
      if (line.find("MissingProgramMark") != std::string::npos) continue;
      std::string statement = previous + "\n" + line;
      if (std::regex_search(statement, looksForAProgram)) faults += where + ": " + line + "\n";
      if (line.find("real files") != std::string::npos &&
          line.find("\"the real files (../shared) are not beside the checkout\"") ==
              std::string::npos)
        faults += where + ": " + line + "\n";
    }
  }
  EXPECT_GT(skips, 10);
  EXPECT_EQ(faults, "") << "use SB_NEED_PROGRAM (tests/support/test_support.h)";
}

}  // namespace
}  // namespace sbtest
