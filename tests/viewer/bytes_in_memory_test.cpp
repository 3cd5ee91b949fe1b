// Bytes in memory (a member decoded out of an archive) are examined with the
// same chain as a file on disk, and nothing of the examination tells the
// two apart: every fixture, and every real file where they are beside the
// checkout, gives the same lines, the same archive walk and the same
// identification from its bytes in memory as from the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_registry.h"
#include "common/helpers.h"
#include "host/byte_source.h"
#include "host/file_head.h"
#include "ident/identify.h"
#include "support/engines_test.h"
#include "support/test_support.h"
#include "tui/info_lines.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> FilesUnder(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_symlink() && item.is_regular_file()) files.push_back(item.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// What one examination showed and found.
struct Seen {
  std::vector<std::string> lines;
  sb::InfoSource kind;
  std::optional<sb::TestVerdict> verdict;
};

Seen Lines(const std::function<void(const sb::LineSink&, sb::InfoSource*, sb::InfoTest*)>& run) {
  Seen seen;
  sb::InfoTest test{sb::decode::Limits{}, std::nullopt};
  run([&seen](std::string_view line) { seen.lines.emplace_back(line); }, &seen.kind, &test);
  seen.verdict = test.Verdict;
  return seen;
}

// The typed records of the walk that detection starts on file, or of the
// identification where no kind accepts it, compared with the other's.
void ExpectSameRecords(const host::FileHead& disk, const host::FileHead& memory,
                       const std::string& what) {
  std::unique_ptr<sb::ArchiveReader> one = sb::DetectArchive(disk);
  std::unique_ptr<sb::ArchiveReader> two = sb::DetectArchive(memory);
  ASSERT_EQ(one == nullptr, two == nullptr) << what;
  if (one) {
    EXPECT_EQ(one->ThisKind().Name, two->ThisKind().Name) << what;
    EXPECT_EQ(one->FileName, two->FileName) << what;
    EXPECT_EQ(one->Position, two->Position) << what;
    one->FirstEntry();
    two->FirstEntry();
    std::size_t member = 0;
    while (!one->AtEnd && !two->AtEnd) {
      EXPECT_TRUE(one->Entry == two->Entry) << what << ": member " << member;
      one->NextEntry();
      two->NextEntry();
      ++member;
    }
    EXPECT_EQ(one->AtEnd, two->AtEnd) << what << ": after member " << member;
    EXPECT_EQ(one->WalkEnded(), two->WalkEnded()) << what;
    EXPECT_EQ(one->PromisedMembers(), two->PromisedMembers()) << what;
    one->Summarize();
    two->Summarize();
    EXPECT_EQ(one->LongName.str(), two->LongName.str()) << what;
    EXPECT_TRUE(one->Traits == two->Traits) << what;
    EXPECT_EQ(one->Secured, two->Secured) << what;
    EXPECT_EQ(one->SelfExtracting, two->SelfExtracting) << what;
    EXPECT_EQ(one->HasPaths, two->HasPaths) << what;
    EXPECT_EQ(one->VolumeLabel.str(), two->VolumeLabel.str()) << what;
    return;
  }
  sb::Identification a = sb::Identify(disk);
  sb::Identification b = sb::Identify(memory);
  EXPECT_EQ(a.Identified, b.Identified) << what;
  EXPECT_EQ(a.Name, b.Name) << what;
  EXPECT_EQ(a.KindRow, b.KindRow) << what;
  for (std::size_t number = 1; number <= sb::DescriptionLineCount; ++number)
    EXPECT_EQ(a.Lines[number].str(), b.Lines[number].str()) << what << ": line " << number;
  EXPECT_TRUE(a.Facts.Facts() == b.Facts.Facts()) << what << ": the facts differ";
}

class BytesInMemoryTest : public sbtest::EnginesTest {
 protected:
  void ExpectSameAsOnDisk(const std::vector<std::string>& files) {
    ASSERT_FALSE(files.empty());
    // One detector for each side, kept from file to file as a run keeps it.
    sb::ArchiveDetector diskDetector, memoryDetector;
    for (const std::string& path : files) {
      std::string bytes = sbtest::ReadFile(path);
      host::ByteSource source = host::ByteSource::Memory(std::string_view(bytes), path);
      std::string name(sb::HostNamePart(path));
      host::FileHead disk;
      ASSERT_TRUE(disk.Open(path)) << path;
      Seen fromDisk =
          Lines([&](const sb::LineSink& take, sb::InfoSource* kind, sb::InfoTest* test) {
            sb::ForEachInfoLine(disk, name, take, sb::LineText::Utf8, &diskDetector, kind, test);
          });
      Seen fromMemory =
          Lines([&](const sb::LineSink& take, sb::InfoSource* kind, sb::InfoTest* test) {
            sb::ExamineBytes(source, name, take, sb::LineText::Utf8, &memoryDetector, kind, test);
          });
      EXPECT_EQ(fromDisk.lines, fromMemory.lines) << path;
      EXPECT_EQ(fromDisk.kind.Archive, fromMemory.kind.Archive) << path;
      EXPECT_EQ(fromDisk.kind.Kind, fromMemory.kind.Kind) << path;
      EXPECT_EQ(fromDisk.verdict, fromMemory.verdict) << path;

      host::FileHead memory;
      ASSERT_TRUE(memory.Open(source)) << path;
      EXPECT_EQ(memory.Path(), path);
      EXPECT_EQ(memory.File().Size(), disk.File().Size()) << path;
      EXPECT_EQ(memory.Count(), disk.Count()) << path;
      EXPECT_TRUE(std::equal(memory.Buffer().begin(), memory.Buffer().end(), disk.Buffer().begin()))
          << path << ": the heads differ";
      ExpectSameRecords(disk, memory, path);
    }
  }
};

TEST_F(BytesInMemoryTest, EveryFixtureShowsAsOnDisk) {
  ExpectSameAsOnDisk(FilesUnder(fs::path(SB_FIXTURE_DIR)));
}

TEST_F(BytesInMemoryTest, EveryRealFileShowsAsOnDisk) {
  fs::path root = fs::path(SB_SOURCE_DIR) / ".." / "shared" / "realfiles";
  if (!fs::is_directory(root))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  ExpectSameAsOnDisk(FilesUnder(fs::canonical(root)));
}

// Borrowed bytes are read where they lie, and a source made of a shared
// buffer keeps it alive for the files opened on it.
TEST_F(BytesInMemoryTest, BorrowedAndSharedBytes) {
  std::string bytes = sbtest::ReadFile(sbtest::FixturePath("archive/deflated.zip"));
  std::vector<std::uint8_t> held(bytes.begin(), bytes.end());
  host::FileHead borrowed;
  ASSERT_TRUE(borrowed.Open(host::ByteSource::Borrowed(held, "DEFLATED.ZIP")));
  host::FileHead shared;
  {
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(held);
    ASSERT_TRUE(shared.Open(host::ByteSource::Memory(owned, "DEFLATED.ZIP")));
  }
  for (const host::FileHead* head : {&borrowed, &shared}) {
    std::unique_ptr<sb::ArchiveReader> reader = sb::DetectArchive(*head);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->ThisKind().Name, "zip");
    EXPECT_EQ(reader->FileName, "DEFLATED.ZIP");
    reader->FirstEntry();
    EXPECT_FALSE(reader->AtEnd);
  }
  // No bytes at all are an empty file, which is no archive.
  host::FileHead empty;
  ASSERT_TRUE(empty.Open(host::ByteSource::Memory(std::string_view(), "EMPTY.TXT")));
  EXPECT_EQ(empty.File().Size(), 0);
  EXPECT_EQ(sb::DetectArchive(empty), nullptr);
  EXPECT_TRUE(sb::Identify(empty).Identified);
}

}  // namespace
