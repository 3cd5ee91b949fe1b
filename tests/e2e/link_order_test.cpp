// The static programs are linked in the order of src/link_order.txt, so that
// a run on one file maps little of the program. The order names symbols;
// code that is renamed or rewritten leaves names the linker no longer finds,
// and it says nothing of them, so a stale order would only make every start
// slower. These tests notice it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

#ifdef SB_ORDERED_LINK
constexpr bool OrderedLink = true;
#else
constexpr bool OrderedLink = false;
#endif

const std::string NcSb = std::string(SB_BINARY_DIR) + "/nc_sb";

// The addresses of the symbols nc_sb defines, from nm, by their names as
// they are (mangled) or demangled.
std::map<std::string, unsigned long> Defined(bool demangled) {
  std::vector<std::string> args = {"--defined-only", NcSb};
  if (demangled) args.insert(args.begin(), "-C");
  sbtest::RunOutput run = sbtest::RunCommand("/usr/bin/nm", args);
  std::map<std::string, unsigned long> symbols;
  std::istringstream lines(run.out);
  // "ADDRESS TYPE NAME", where a demangled name holds blanks.
  for (std::string line; std::getline(lines, line);) {
    std::size_t type = line.find(' ');
    if (type == std::string::npos || line.size() < type + 3) continue;
    symbols.emplace(line.substr(type + 3), std::stoul(line.substr(0, type), nullptr, 16));
  }
  return symbols;
}

class LinkOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OrderedLink) GTEST_SKIP() << "the programs were linked without the order (no lld)";
    symbols = Defined(false);
    ASSERT_GT(symbols.size(), 1000u);
  }
  std::map<std::string, unsigned long> symbols;
};

TEST_F(LinkOrderTest, NamesWhatTheProgramDefines) {
  std::ifstream order(std::string(SB_SOURCE_DIR) + "/src/link_order.txt");
  std::string line;
  int listed = 0;
  int found = 0;
  std::string missing;
  while (std::getline(order, line)) {
    if (line.empty() || line[0] == '#') continue;
    ++listed;
    if (symbols.count(line)) {
      ++found;
    } else if (missing.size() < 400) {
      missing += " " + line;
    }
  }
  ASSERT_GT(listed, 500);
  // A few names always differ between builds (the variants of the C
  // library that another processor picks, clones the compiler makes).
  EXPECT_GE(found * 100, listed * 95)
      << found << " of " << listed
      << " names are in nc_sb: run scripts/link_order.py again. Missing:" << missing;
}

// What starting on one file runs lies together at the start of the code.
TEST_F(LinkOrderTest, TheStartLiesTogether) {
  std::map<std::string, unsigned long> plain = Defined(true);
  unsigned long lowest = ~0ul;
  unsigned long highest = 0;
  // The head opens by the file's path (the overload for a byte source,
  // first by name, opens bytes in memory).
  for (std::string name :
       {"_start", "__libc_start_main_impl", "main", "sb::Identify(host::FileHead const&",
        "host::FileHead::Open(std::", "sb::ArchiveDetector::Detect("}) {
    auto it = plain.lower_bound(name);
    ASSERT_TRUE(it != plain.end() && it->first.starts_with(name)) << name;
    lowest = std::min(lowest, it->second);
    highest = std::max(highest, it->second);
  }
  EXPECT_LT(highest - lowest, 512ul * 1024) << "the order was not applied";
}

}  // namespace
