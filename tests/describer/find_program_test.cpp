// Where a bare unpacker name is looked for: the absolute directories of
// PATH, never the current directory, however an entry spells it.
#include <gtest/gtest.h>

#include <filesystem>

#include "describer/unpacker_table.h"
#include "describer_test_support.h"
#include "host/system.h"

namespace sb {
namespace {

using sbtest::ScopedEnv;
using sbtest::ScratchDir;

namespace fs = std::filesystem;

TEST(FindProgram, NoSpellingOfTheCurrentDirectoryLetsItsProgramsRun) {
  ScratchDir dir;
  fs::create_directories(dir / "work/sub");
  fs::create_directories(dir / "bin");
  dir.Write("work/unzip", "planted");
  dir.Write("work/arj", "planted");
  dir.Write("bin/unzip", "real");
  fs::create_symlink(dir / "work", dir / "link");
  fs::create_symlink(dir / "link", dir / "linklink");
  sbtest::ScopedCurrentDir here(dir / "work");
  const std::string spellings[] = {
      dir / "work",    dir / "work/",        dir / "work/.",
      dir / "work/./", dir / "work/../work", dir / "work/sub/..",
      dir / "link",    dir / "linklink/",    dir / "bin/../work",
  };
  for (const std::string& spelling : spellings) {
    ScopedEnv path("PATH", spelling + ":" + dir / "bin");
    EXPECT_EQ(FindProgram("unzip"), dir / "bin/unzip") << spelling;
    EXPECT_EQ(FindProgram("arj"), "") << spelling;
  }
  // A directory beside it that only looks alike is searched.
  ScopedEnv path("PATH", dir / "missing:" + dir / "work/sub/../../bin");
  EXPECT_EQ(FindProgram("unzip"), dir / "work/sub/../../bin/unzip");
}

TEST(IsSameFile, ComparesTheFilesNotTheirNames) {
  ScratchDir dir;
  dir.Write("a", "x");
  dir.Write("b", "x");
  fs::create_hard_link(dir / "a", dir / "hard");
  fs::create_symlink(dir / "a", dir / "soft");
  struct Case {
    std::string path;
    std::string entry;
    bool followEntry;
    bool same;
  } cases[] = {
      {dir / "a", dir / "a", false, true},
      {dir / "a", dir / "./a", false, true},
      {dir / "a", dir / "hard", false, true},
      {dir / "a", dir / "b", false, false},
      // The link in the entry is itself no upload, unless it is followed.
      {dir / "a", dir / "soft", false, false},
      {dir / "a", dir / "soft", true, true},
      {dir / "soft", dir / "a", false, true},
      {dir / "missing", dir / "missing", true, false},
      {dir / "a", dir / "missing", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::IsSameFile(c.path, c.entry, c.followEntry), c.same)
        << c.path << " " << c.entry << " " << c.followEntry;
}

}  // namespace
}  // namespace sb
