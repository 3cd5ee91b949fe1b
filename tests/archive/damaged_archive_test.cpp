// Every archive fixture, cut short at every length and with random bytes
// changed, goes through detection, the whole walk and the listing texts: each
// examination ends, and no walk lists more members than the file has room for
// (its kind's SmallestMember bytes each).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_lines.h"
#include "archive/archive_reader.h"
#include "archive/archive_registry.h"
#include "archive/archive_routines.h"
#include "archive/reader_table.h"
#include "host/byte_source.h"
#include "host/file_head.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// What an examination of bytes did: whether it was an archive, and how many
// members the walk listed against how many the file has room for.
struct Examination {
  bool isArchive = false;
  std::string kind;
  std::int64_t members = 0;
  std::int64_t bound = 0;
};

Examination Examine(const std::string& bytes) {
  // One head for every examination, as a run over many files keeps one.
  static host::FileHead file;
  file.Open(host::ByteSource::Borrowed(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, "ARCHIVE"));
  Examination result;
  std::unique_ptr<sb::ArchiveReader> reader = sb::DetectArchive(file);
  if (!reader) return result;
  result.isArchive = true;
  result.kind = reader->ShortName.str();
  result.bound = static_cast<std::int64_t>(bytes.size()) / reader->ThisKind().SmallestMember + 1;
  reader->FirstEntry();
  while (!reader->AtEnd) {
    // Past the bound the walk is faulty already; stop it rather than run on.
    if (++result.members > result.bound) break;
    sb::ArchiveEntry entry;
    reader->CopyEntry(entry);
    std::string text = sb::ListingName(entry.Name.view()) + sb::EntryFileName(entry.Name.view()) +
                       entry.Method.str() + sb::CrcField(entry) + sb::StampField(entry);
    EXPECT_LE(text.size(), 255u + 79u + 20u + 8u + 20u);
    reader->NextEntry();
  }
  reader->Summarize();
  EXPECT_FALSE(reader->AtEnd);
  return result;
}

std::vector<std::string> ArchiveFixtures() {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& item : fs::directory_iterator(sbtest::FixturePath("archive"), ignored)) {
    std::string name = item.path().filename().string();
    if (item.is_regular_file() && name != "README.md") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class DamagedArchiveTest : public ::testing::TestWithParam<std::string> {
 protected:
  static void TearDownTestSuite() { sb::ReleaseReaders(); }
  std::string Fixture() const {
    return sbtest::ReadFile(sbtest::FixturePath("archive/" + GetParam()));
  }
};

void ExpectBounded(const Examination& seen, const std::string& what) {
  EXPECT_LE(seen.members, seen.bound) << what << ": a " << seen.kind << " walk listed more members "
                                      << "than the file has room for";
}

// So that the damage below starts from archives: every fixture, the ZIP made
// of its end record alone included.
TEST_P(DamagedArchiveTest, TheWholeFixtureIsAnArchive) {
  EXPECT_TRUE(Examine(Fixture()).isArchive);
}

TEST_P(DamagedArchiveTest, EveryTruncationEnds) {
  std::string whole = Fixture();
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    Examination seen = Examine(whole.substr(0, length));
    if (length == 0) {
      EXPECT_FALSE(seen.isArchive);
    }
    ExpectBounded(seen, "cut at " + std::to_string(length));
    if (::testing::Test::HasFailure()) return;  // one report, not thousands
  }
}

TEST_P(DamagedArchiveTest, ThousandCopiesWithRandomBytesChangedEnd) {
  std::string whole = Fixture();
  ASSERT_FALSE(whole.empty());
  std::mt19937 random(0x5B0A7C1Eu + static_cast<unsigned>(whole.size()));
  for (int copy = 0; copy < 1000; ++copy) {
    std::string damaged = whole;
    unsigned changes = 1 + random() % 8;
    for (unsigned i = 0; i < changes; ++i) {
      damaged[random() % damaged.size()] = static_cast<char>(random() & 0xFF);
    }
    ExpectBounded(Examine(damaged), "copy " + std::to_string(copy));
    if (::testing::Test::HasFailure()) return;
  }
}

// So that every kind's bound is held to its walks: each kind of the table is
// among the fixtures.
TEST(DamagedArchiveKinds, EveryKindHasAFixture) {
  std::map<std::string, int> met;
  for (const std::string& name : ArchiveFixtures()) {
    sb::ArchiveReader* reader = nullptr;
    if (sb::DetectArchive(sbtest::FixturePath("archive/" + name), reader))
      ++met[std::string(reader->ThisKind().Name)];
  }
  sb::ReleaseReaders();
  for (const sb::ReaderKind* kind : sb::ArchiveKinds)
    EXPECT_GT(met[std::string(kind->Name)], 0) << kind->Name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedArchiveTest, ::testing::ValuesIn(ArchiveFixtures()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
