// The deep examination in memory: the members' records after the file's,
// the same bytes in memory as on disk, each bound's reason, and what a
// DeepExaminer keeps from one file to the next.
#include "examine/deep_examine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "examine/json_record.h"
#include "host/byte_source.h"
#include "host/file_head.h"
#include "support/test_support.h"

namespace sbtest {
namespace {

// What one examination leaves behind: the file's own record, the members' records as lines of
// text, and the verdicts in the order in which the examiner reported them.
struct Deep {
  std::string record;
  std::string members;
  std::vector<sb::Examined> counted;
};

// Runs one examination with a detector and an examiner of its own, so no state passes between
// calls. The callback writes into deep by reference, which holds because the examiner is gone when
// the function returns.
Deep Examine(const host::ByteSource& source, const sb::DeepBounds& bounds) {
  Deep deep;
  host::FileHead file;
  // A fatal ASSERT needs a function returning void, so a failed open is only recorded here.
  EXPECT_TRUE(file.Open(source));
  sb::ArchiveDetector detector;
  sb::DeepExaminer examiner(bounds, sb::MakeJsonWriter(), [&](const sb::Examination& found) {
    deep.counted.push_back(found.What);
  });
  sb::JsonRecordWriter writer(deep.record);
  sb::ExamineOptions options;
  options.Test.emplace();
  examiner.Examine(file, "nested.zip", options, writer, &detector, deep.members);
  return deep;
}

// Counts newlines, so a last line without one would not be counted.
std::size_t Lines(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) count += c == '\n';
  return count;
}

TEST(DeepExamine, MembersFollowTheFileOutermostFirstAsOnDiskAsInMemory) {
  const std::string path = FixturePath("archive/deep/nested.zip");
  Deep onDisk = Examine(host::ByteSource::File(path), {});
  Deep inMemory = Examine(host::ByteSource::Memory(ReadFile(path), path), {});
  EXPECT_EQ(onDisk.members, inMemory.members);
  EXPECT_EQ(Lines(onDisk.record), 1u);
  EXPECT_EQ(Lines(onDisk.members), 6u);
  // Each member is counted as its examination ends: those inside an
  // archive before it.
  using sb::Examined;
  // The first two files are MUSIC.MOD and PLAY.TXT, then their archive MUSIC.LZH, another file of
  // SETUP.ARJ, SETUP.ARJ itself, and README.TXT last. The records in members run the other way,
  // each archive before its contents.
  EXPECT_EQ(onDisk.counted,
            (std::vector<Examined>{Examined::File, Examined::File, Examined::Archive,
                                   Examined::File, Examined::Archive, Examined::File}));
  const std::string inner = "\"member\":[\"SETUP.ARJ\",\"MUSIC.LZH\",\"MUSIC.MOD\"],\"depth\":3";
  const std::string after = "\"member\":[\"SETUP.ARJ\",\"MUSIC.LZH\",\"PLAY.TXT\"],\"depth\":3";
  // A missing record gives npos, the largest value, which would upset the order checks below.
  ASSERT_NE(onDisk.members.find(inner), std::string::npos);
  EXPECT_LT(onDisk.members.find(inner), onDisk.members.find(after));
  EXPECT_LT(onDisk.members.find(after), onDisk.members.find("\"member\":[\"README.TXT\"]"));
}

TEST(DeepExamine, EachBoundNamesItselfAndTheNextFileStartsAfresh) {
  const std::string path = FixturePath("archive/deep/nested.zip");
  struct Case {
    sb::DeepBounds bounds;
    std::string reason;
    std::size_t examined;
  };
  // Each row tightens one bound and leaves the others too wide to matter. With depth 1 only
  // SETUP.ARJ and README.TXT are examined, hence 2.
  const Case cases[] = {
      {{1, std::uint64_t{256} << 20, 100000, 60000}, "the deep bound of depth 1 is reached", 2},
      {{4, 600, 100000, 60000}, "the deep bound of 600 bytes decoded is reached", 3},
      {{4, std::uint64_t{256} << 20, 3, 60000},
       "the deep bound of 3 members examined is reached",
       3},
      {{4, std::uint64_t{256} << 20, 100000, 0}, "the deep bound of 0 seconds is reached", 0},
  };
  for (const Case& c : cases) {
    Deep deep = Examine(host::ByteSource::File(path), c.bounds);
    EXPECT_NE(deep.members.find("\"reason\":\"" + c.reason + "\""), std::string::npos)
        << c.reason << "\n"
        << deep.members;
    // Refused members are reported to the callback too, so they have to be left out of the count.
    std::size_t examined = 0;
    for (sb::Examined what : deep.counted) examined += what != sb::Examined::NotExamined;
    EXPECT_EQ(examined, c.examined) << c.reason;
  }
  // One examiner for file after file: a bound met in one holds no other.
  host::FileHead file;
  sb::ArchiveDetector detector;
  sb::DeepBounds small;
  small.Members = 3;
  // Made once, outside the loop, so that anything it wrongly kept from the first round would show
  // in the second.
  sb::DeepExaminer examiner(small, sb::MakeJsonWriter());
  sb::ExamineOptions options;
  options.Test.emplace();
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(file.Open(host::ByteSource::File(path)));
    std::string record;
    std::string members;
    sb::JsonRecordWriter writer(record);
    examiner.Examine(file, "nested.zip", options, writer, &detector, members);
    file.Close();
    // Refused members still get a record: 3 examined and 3 refused make 6 lines. A member count
    // carried over from the first round would leave fewer than 3 examined in the second.
    EXPECT_EQ(Lines(members), 6u) << round;
    std::size_t refused = 0;
    for (std::size_t at = members.find("\"not_examined\""); at != std::string::npos;
         at = members.find("\"not_examined\"", at + 1))
      ++refused;
    EXPECT_EQ(refused, 3u) << round;
  }
}

}  // namespace
}  // namespace sbtest
