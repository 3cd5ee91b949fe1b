/*
 * Checks the host directory search that stands in for the DOS one: mask matching, the attributes,
 * sizes and packed times of the entries found, and the test for whether a spec exists. A search
 * starts with First and goes on with Next for as long as they return true; Entry holds the current
 * find in between. The cases use real files in scratch directories, apart from those for masks and
 * time conversion, which need none.
 */
#include "host/dir_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <utime.h>

#include <filesystem>
#include <map>

#include "support/test_support.h"

namespace host {
namespace {

TEST(DirSearchTest, MasksMatchAsTheDosSearchDoes) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"README.TXT", "*.*", true},
      {"readme", "*.*", true},
      {".profile", "*.*", true},
      {"..", "*.*", true},
      {".", "*.*", true},
      {"readme.txt", "*.TXT", true},
      {"readme.txt", "R*.t?t", true},
      {"readme.txt", "*.t", false},
      {"readme", "*", true},
      {"readme.txt", "*", false},
      {"a.b", "?.?", true},
      {"a.b", "??.??", true},
      {"ab.b", "?.b", false},
      {"FILE_ID.DIZ", "FILE_ID.DIZ", true},
      {"file_id.diz", "FILE_ID.DIZ", false},
      {"archive.tar.gz", "*.gz", true},
      {"archive.tar.gz", "archive.*", false},
      {"archive.tar.gz", "archive.tar.*", true},
      {"A1B.ZIP", "A*X.ZIP", true},  // what follows '*' in its part is not looked at
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;
}

TEST(DirSearchTest, EntriesCarryDosAttributesSizeAndTime) {
  sbtest::ScratchDir scratch;
  scratch.Write("plain.txt", "12345");
  scratch.Write(".dotfile", "");
  std::string readOnly = scratch.Write("ro.dat", "x");
  ::chmod(readOnly.c_str(), 0444);
  std::filesystem::create_directory(scratch / "SUB");
  std::filesystem::create_symlink("plain.txt", scratch / "link");
  struct tm when = {};
  when.tm_year = 93;
  when.tm_mon = 2;
  when.tm_mday = 7;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 3;
  when.tm_isdst = -1;
  struct utimbuf times = {::mktime(&when), ::mktime(&when)};
  ::utime((scratch / "plain.txt").c_str(), &times);

  std::map<std::string, FoundEntry> found;
  DirSearch search;
  for (bool more = search.First(scratch.path() + "/", "*.*"); more; more = search.Next())
    found[search.Entry().Name] = search.Entry();
  // The seven are three files, SUB, the link and the two dot entries.
  ASSERT_EQ(found.size(), 7u);  // with "." and ".."
  EXPECT_EQ(found["plain.txt"].Attr, AttrArchive);
  EXPECT_EQ(found["plain.txt"].Size, 5);
  // 1993 - 1980 is 13, and 3 seconds halve to 1 with the rest dropped.
  EXPECT_EQ(found["plain.txt"].Time,
            (13u << 25) | (3u << 21) | (7u << 16) | (9u << 11) | (5u << 5) | 1u);
  EXPECT_EQ(found[".dotfile"].Attr, AttrArchive | AttrHidden);
  EXPECT_EQ(found["SUB"].Attr, AttrDirectory);
  EXPECT_EQ(found["SUB"].Size, 0);
  EXPECT_EQ(found[".."].Attr, AttrDirectory);
  EXPECT_EQ(found["link"].Attr & (AttrDirectory | AttrArchive), 0);  // the link itself
  // File modes do not stop the super-user from writing, so the read-only attribute is checked for
  // ordinary users only.
  if (::geteuid() != 0) {
    EXPECT_EQ(found["ro.dat"].Attr, AttrArchive | AttrReadOnly);
  }

  // A mask without a match and a missing directory both make First return false.
  EXPECT_FALSE(search.First(scratch.path() + "/", "*.zip"));
  EXPECT_FALSE(search.First(scratch / "missing/", "*.*"));
}

TEST(DirSearchTest, PackedTimesAreClampedToTheDosRange) {
  EXPECT_EQ(PackedDosTime(0) >> 16, (0u << 9) | (1u << 5) | 1u);  // 1970 shows as 1 Jan 1980
  EXPECT_EQ(PackedDosTime(0) & 0xFFFF, 0u);
  // Shifting by 25 leaves the seven year bits, which stop at 127 instead of wrapping round.
  EXPECT_EQ(PackedDosTime(7000000000LL) >> 25, 127u);  // beyond 2107
}

TEST(DirSearchTest, SpecsExistAsEntriesOfAnyKindOrAsMatchingWildcards) {
  sbtest::ScratchDir scratch;
  scratch.Write("one.zip", "x");
  // A spec without wildcards may name a directory as well as a file; an empty one names nothing.
  EXPECT_TRUE(SpecExists(scratch / "one.zip"));
  EXPECT_TRUE(SpecExists(scratch.path()));
  EXPECT_TRUE(SpecExists(scratch / "*.zip"));
  EXPECT_TRUE(SpecExists(scratch / "o?e.*"));
  EXPECT_FALSE(SpecExists(scratch / "*.arj"));
  EXPECT_FALSE(SpecExists(scratch / "two.zip"));
  EXPECT_FALSE(SpecExists(""));
}

}  // namespace
}  // namespace host
