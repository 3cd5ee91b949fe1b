// The test of the members of ARC and PAK, ZOO, SQZ, HYP, HA and ACE
// archives made by the archivers themselves (../shared/methods): each
// reader gives the place of its members' packed bytes, and each member ends
// as what it is: OK, a bad CRC where the file was made with one, encrypted
// where it was packed with a password, unsupported where no decoder reads
// its method.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/ace_reader.h"
#include "archive/archive_registry.h"
#include "archive/archive_test.h"
#include "archive/reader_kind.h"
#include "archive_test_support.h"
#include "decode/decoder.h"
#include "host/file_head.h"
#include "support/test_support.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;
using sb::TestVerdict;
using sb::decode::Result;

const fs::path SharedMethods = "/work/shared/methods";

struct Tested {
  bool archive = false;
  std::string kind;
  std::vector<sb::ArchiveEntry> entries;
  std::vector<sb::decode::Outcome> outcomes;
  TestVerdict verdict = TestVerdict::Sound;
  std::string testedLine;
};

// Detects path and tests every member of the walk, as nc_sb --test does.
Tested TestArchive(const std::string& path) {
  Tested tested;
  host::FileHead file;
  file.Open(path);
  std::unique_ptr<sb::ArchiveReader> reader = sb::DetectArchive(file);
  if (!reader) return tested;
  tested.archive = true;
  tested.kind = std::string(reader->ThisKind().Name);
  sb::FileHeadBytes bytes(file);
  sb::ArchiveTest test(reader->ThisKind(), bytes, {});
  reader->FirstEntry();
  while (!reader->AtEnd) {
    sb::ArchiveEntry entry;
    reader->CopyEntry(entry);
    tested.outcomes.push_back(test.Member(entry));
    tested.entries.push_back(entry);
    reader->NextEntry();
  }
  tested.verdict = test.Verdict(reader->WalkEnded());
  tested.testedLine = test.TestedLine();
  return tested;
}

// The exit status of nc_sb --test for an archive of the verdict.
int ExitStatus(TestVerdict verdict) {
  switch (verdict) {
    case TestVerdict::Sound:
      return 0;
    case TestVerdict::Damaged:
      return 1;
    case TestVerdict::Untestable:
      break;
  }
  return 3;
}

class DosMemberTestingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(SharedMethods))
      GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  }
  void TearDown() override { sb::ReleaseReaders(); }
};

TEST_F(DosMemberTestingTest, EveryMemberOfTheArchiversOwnFilesEndsAsWhatItIs) {
  struct Case {
    std::string file;
    std::string kind;
    std::vector<Result> results;  // per member
    int exitStatus;
  };
  const std::vector<Case> cases = {
      {"arc/store.arc", "arc", {Result::Ok}, 0},
      {"arc/crunch.arc", "arc", {Result::Ok}, 0},
      {"arc/crunch2.arc", "arc", {Result::Ok}, 0},
      {"arc/squashed.arc", "arc", {Result::Ok}, 0},
      {"arc/cpm.arc", "arc", {Result::Ok, Result::Ok}, 0},
      {"arc/wrongcrc16.arc", "arc", {Result::BadCrc}, 1},
      // Garbled with arc -g: the header has no mark of it, the codes do.
      {"arc/license_cypted.arc", "arc", {Result::Encrypted}, 3},
      {"pak/license_crunched.pak", "arc", {Result::Ok}, 0},
      {"pak/license_squashed.pak", "arc", {Result::Ok}, 0},
      {"pak/license_crushed.pak", "arc", {Result::Ok}, 0},
      // Distilled.
      {"pak/license.pak", "arc", {Result::Ok}, 0},
      // SQ's and SQ2's squeezed files: the one member, checked by its sum.
      {"qqq/license.sq", "sq", {Result::Ok}, 0},
      {"qqq/license.sq2", "sq", {Result::Ok}, 0},
      {"zoo/store.zoo", "zoo", {Result::Ok}, 0},
      {"zoo/default.zoo", "zoo", {Result::Ok}, 0},
      {"zoo/high_per.zoo", "zoo", {Result::Ok}, 0},
      {"zoo/wrongcrc16.zoo", "zoo", {Result::BadCrc}, 1},
      {"sqz/store.sqz", "sqz", {Result::Ok}, 0},
      {"sqz/license_m1.sqz", "sqz", {Result::Ok}, 0},
      {"sqz/license_m2.sqz", "sqz", {Result::Ok}, 0},
      {"sqz/license_m3.sqz", "sqz", {Result::Ok}, 0},
      {"sqz/license_m4.sqz", "sqz", {Result::Ok}, 0},
      {"sqz/wrongcrc.sqz", "sqz", {Result::BadCrc}, 1},
      {"hyp/stored.hyp", "hyp", {Result::Ok, Result::Ok, Result::Ok}, 0},
      {"hyp/license.hyp", "hyp", {Result::Ok}, 0},
      // Made so: the sum of its stored member's bytes differs.
      {"hyp/invalid.hyp", "hyp", {Result::BadCrc}, 1},
      {"ha/copy.ha", "ha", {Result::Ok}, 0},
      {"ha/asc.ha", "ha", {Result::Ok}, 0},
      {"ha/hsc.ha", "ha", {Result::Ok}, 0},
      {"ace/license1.ace", "ace", {Result::Ok}, 0},
      {"ace/license2.ace", "ace", {Result::Ok}, 0},
      // One member over three volumes: the first reads it across them,
      // a later one alone holds a part begun in the volume before.
      {"ace/multi/unarc.ace", "ace", {Result::Ok}, 0},
      {"ace/multi/unarc.c00", "ace", {Result::Unsupported}, 3},
      {"ace/multi/unarc.c01", "ace", {Result::Unsupported}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Tested tested = TestArchive((SharedMethods / c.file).string());
    ASSERT_TRUE(tested.archive);
    EXPECT_EQ(tested.kind, c.kind);
    ASSERT_EQ(tested.outcomes.size(), c.results.size());
    for (std::size_t i = 0; i < c.results.size(); ++i) {
      EXPECT_EQ(sb::decode::ResultName(tested.outcomes[i].result),
                sb::decode::ResultName(c.results[i]))
          << tested.entries[i].Name.str() << ": " << tested.outcomes[i].detail;
      // Every member is located, within the file; a squeezed file's member
      // is the whole file, whose header its decoder reads.
      if (c.kind == "sq") {
        EXPECT_EQ(tested.entries[i].DataOffset, 0);
      } else {
        EXPECT_GT(tested.entries[i].DataOffset, 0);
      }
      EXPECT_LE(tested.entries[i].DataOffset + tested.entries[i].PackedBytes,
                static_cast<std::int64_t>(fs::file_size(SharedMethods / c.file)));
      EXPECT_EQ(tested.entries[i].PackedBytes, tested.entries[i].CompSize);
    }
    EXPECT_EQ(ExitStatus(tested.verdict), c.exitStatus) << tested.testedLine;
  }
}

TEST_F(DosMemberTestingTest, AStoredMemberLiesWhereItsReaderSays) {
  // The stored LICENSE of each kind is the same text: its first bytes are
  // at the member's DataOffset.
  std::string text;
  for (const char* file : {"arc/store.arc", "zoo/store.zoo", "sqz/store.sqz", "ha/copy.ha"}) {
    SCOPED_TRACE(file);
    std::string path = (SharedMethods / file).string();
    Tested tested = TestArchive(path);
    ASSERT_EQ(tested.entries.size(), 1u);
    const sb::ArchiveEntry& entry = tested.entries[0];
    EXPECT_EQ(entry.PackedBytes, entry.OrigSize);
    std::string member = ReadFile(path).substr(static_cast<std::size_t>(entry.DataOffset),
                                               static_cast<std::size_t>(entry.PackedBytes));
    if (text.empty()) text = member;
    EXPECT_EQ(member, text);
    EXPECT_FALSE(entry.Directory);
    EXPECT_FALSE(entry.Encrypted);
    EXPECT_FALSE(entry.Solid);
  }
}

TEST_F(DosMemberTestingTest, ADeletedZooMemberIsNotTested) {
  // store.zoo's one directory entry, marked deleted, and its CRC made wrong:
  // the member is passed, not decoded.
  std::string bytes = ReadFile((SharedMethods / "zoo/store.zoo").string());
  auto u32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  std::size_t entry = u32(24);
  bytes[entry + 30] = 1;
  bytes[entry + 18] ^= 0x55;
  ScratchDir dir;
  Tested tested = TestArchive(dir.Write("DELETED.ZOO", bytes));
  ASSERT_EQ(tested.entries.size(), 1u);
  EXPECT_TRUE(tested.entries[0].Deleted);
  EXPECT_EQ(tested.outcomes[0].result, Result::Ok) << tested.outcomes[0].detail;
}

// The fixtures of the repository, which need nothing beside the checkout.
class AceMemberTestingTest : public ::testing::Test {
 protected:
  void TearDown() override { sb::ReleaseReaders(); }
};

TEST_F(AceMemberTestingTest, ASolidMemberAskedOutOfOrderIsDecodedAfterItsRun) {
  // patool_t.ace: a directory, then a stored file, both of the solid run;
  // the test never hands the directory to the decoding.
  std::string path = FixturePath("archive/real/patool_t.ace");
  Tested tested = TestArchive(path);
  ASSERT_EQ(tested.entries.size(), 2u);
  EXPECT_TRUE(tested.entries[0].Directory);
  const sb::ArchiveEntry& file = tested.entries[1];
  EXPECT_TRUE(file.Solid);
  EXPECT_EQ(tested.testedLine, " Tested    : 2 OK");

  ExpectSolidMemberAskedAgain(sb::AceReader::Kind, path, file, 2);
}

TEST_F(AceMemberTestingTest, AnEncryptedMemberIsNeverDecoded) {
  Tested tested = TestArchive(FixturePath("archive/ace1_flags.ace"));
  ASSERT_EQ(tested.entries.size(), 2u);
  EXPECT_TRUE(tested.entries[0].Encrypted);
  EXPECT_EQ(tested.outcomes[0].result, Result::Encrypted);
  // The stored member after it reaches back into nothing.
  EXPECT_EQ(tested.outcomes[1].result, Result::Ok) << tested.outcomes[1].detail;
}

}  // namespace
}  // namespace sbtest
