/*
 * Checks three helpers against real directories and fixed strings: one rewrites a directory path
 * in place as an absolute path ending in a slash, one pads text with leading blanks, and one
 * erases the files a mask matches. The eraser returns true on failure, so EXPECT_FALSE marks
 * success here. Tests that touch files each build their own scratch directory.
 */
#include "tui/path_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "host/dir_search.h"
#include "support/test_support.h"

namespace sb {
namespace {

TEST(PathTextTest, FullDirPathResolvesAgainstTheCurrentDirectoryByName) {
  sbtest::ScratchDir scratch;
  std::filesystem::create_directories(scratch / "bbs/$TMP$");
  // The link leads into bbs, so following "../link/.." on disk would end in bbs itself; cancelling
  // the names as text gives bbs's parent, which the last case expects.
  std::filesystem::create_symlink(scratch / "bbs/$TMP$", scratch / "link");
  std::string cwd = std::filesystem::current_path();
  ASSERT_EQ(::chdir((scratch / "bbs").c_str()), 0);
  // Read back after chdir, since the system reports the directory with symlinks resolved and the
  // scratch path may contain some.
  std::string bbs = std::filesystem::current_path().string();
  struct Case {
    std::string in, out;
  } cases[] = {
      {"./$TMP$/", bbs + "/$TMP$/"},
      {"$TMP$", bbs + "/$TMP$/"},
      {"", bbs + "/"},
      {".", bbs + "/"},
      {"..", std::filesystem::path(bbs).parent_path().string() + "/"},
      {"/a/./b//c/../d", "/a/b/d/"},
      {"/../..", "/"},
      {"../link/..", std::filesystem::path(bbs).parent_path().string() + "/"},  // by name
  };
  for (Case& c : cases) {
    std::string path = c.in;
    FullDirPath(path);
    EXPECT_EQ(path, c.out) << c.in;
  }
  // The working directory belongs to the whole process, so later tests would inherit the change.
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

TEST(PathTextTest, CentreTextPutsHalfTheRoomInFront) {
  // (40 - 22) / 2 = 9 blanks in front, and none are added behind.
  EXPECT_EQ(CentreText(std::string(22, 'x'), 40), std::string(9, ' ') + std::string(22, 'x'));
  // Text wider than the field comes back whole, not cut.
  EXPECT_EQ(CentreText(std::string(41, 'x'), 40), std::string(41, 'x'));
  EXPECT_EQ(CentreText(std::string(40, 'x'), 40), std::string(40, 'x'));
  EXPECT_EQ(CentreText("Please wait a moment..", 40), "         Please wait a moment..");
  // An odd remainder rounds down: (5 - 2) / 2 = 1, and below (255 - 254) / 2 = 0.
  EXPECT_EQ(CentreText("ab", 5), " ab");
  EXPECT_EQ(CentreText(std::string(254, 'x'), 255), std::string(254, 'x'));
}

TEST(PathTextTest, DeleteFilesErasesFilesAndLinksButNotDirectoriesOrTargets) {
  sbtest::ScratchDir scratch;
  scratch.Write("work/a.txt", "a");
  scratch.Write("work/.hidden", "h");
  scratch.Write("work/READONLY.DAT", "r");
  ::chmod((scratch / "work/READONLY.DAT").c_str(), 0444);
  scratch.Write("work/sub/kept.txt", "k");
  std::string target = scratch.Write("outside.txt", "o");
  std::filesystem::create_symlink(target, scratch / "work/link.txt");
  std::filesystem::create_directory_symlink(scratch / "work/sub", scratch / "work/dirlink");

  EXPECT_FALSE(DeleteFiles(scratch / "work/", "*.*"));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(scratch / "work"))
    left.push_back(entry.path().filename());
  // dirlink is gone although it points to a directory, while the real directory stays without
  // counting as a failure.
  EXPECT_EQ(left, std::vector<std::string>{"sub"});
  EXPECT_TRUE(std::filesystem::exists(scratch / "work/sub/kept.txt"));
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_FALSE(DeleteFiles(scratch / "work/", "*.*"));  // nothing matched
}

TEST(PathTextTest, DeleteFilesTakesOnlyWhatTheMaskMatches) {
  sbtest::ScratchDir scratch;
  scratch.Write("{SB}", "x");
  // Differs from the mask only in case, so its survival shows that matching is case-sensitive.
  scratch.Write("{sb}", "x");
  scratch.Write("keep.txt", "x");
  EXPECT_FALSE(DeleteFiles(scratch.path() + "/", "{SB}"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "{SB}"));
  EXPECT_TRUE(std::filesystem::exists(scratch / "{sb}"));
  EXPECT_TRUE(std::filesystem::exists(scratch / "keep.txt"));
}

TEST(PathTextTest, AFileThatCannotBeErasedMakesDeleteFilesFail) {
  // Not even the super-user may erase a file of the process file system.
  EXPECT_TRUE(DeleteFiles("/proc/self/", "cmdline"));
  EXPECT_TRUE(std::filesystem::exists("/proc/self/cmdline"));
}

}  // namespace
}  // namespace sb
