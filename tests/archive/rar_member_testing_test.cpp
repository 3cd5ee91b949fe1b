// The test of the members of RAR archives, as nc_sb --test makes it: the
// reader places each member's packed bytes and keeps the fields its
// decoding needs, and the decoding keeps one window across a solid run.
// The real files are held against unar's own test (lsar -t) where it
// reads them.
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_registry.h"
#include "archive/archive_test.h"
#include "archive/rar_reader.h"
#include "archive/reader_kind.h"
#include "archive_test_support.h"
#include "decode/decoder.h"
#include "host/file_head.h"
#include "support/test_support.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;
using sb::decode::Result;

const fs::path SharedFiles = "/work/shared";
const fs::path SharedMethods = SharedFiles / "methods";
const fs::path SharedReal = SharedFiles / "realfiles";

struct Tested {
  bool archive = false;
  std::string kind;
  std::vector<sb::ArchiveEntry> entries;
  std::vector<sb::decode::Outcome> outcomes;
  std::string testedLine;
  std::uint64_t ok = 0;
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
  tested.testedLine = test.TestedLine();
  tested.ok = test.Count(Result::Ok);
  return tested;
}

// What unar's test says of a file: the members it passed and failed, and
// the names of the failed ones; none where it does not read the file or
// stops at a password.
struct UnarVerdict {
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  std::vector<std::string> failedNames;
};

std::optional<UnarVerdict> LsarTest(const std::string& path) {
  RunOutput run = RunCommand(NeededProgram("lsar"), {"-t", path});
  std::string out = run.out + run.err;
  std::size_t tail = out.find(" passed, ");
  if (tail == std::string::npos || out.find("Archive parsing failed") != std::string::npos)
    return std::nullopt;
  std::size_t lineStart = out.rfind('\n', tail);
  lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
  UnarVerdict verdict;
  std::from_chars(out.data() + lineStart, out.data() + tail, verdict.passed);
  std::size_t failedAt = tail + 9;
  std::from_chars(out.data() + failedAt, out.data() + out.size(), verdict.failed);
  const std::string mark = "... Unpacking failed!";
  for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
    std::size_t start = out.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    verdict.failedNames.push_back(out.substr(start, at - start));
  }
  return verdict;
}

class RarMemberTestingTest : public ::testing::Test {
 protected:
  void TearDown() override { sb::ReleaseReaders(); }
};

class RarSharedMemberTestingTest : public RarMemberTestingTest {
 protected:
  void SetUp() override {
    if (!fs::exists(SharedFiles))
      GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  }
};

TEST_F(RarMemberTestingTest, EveryMemberOfTheFixturesEndsAsWhatItIs) {
  struct Case {
    std::string file;
    std::string testedLine;
  };
  const std::vector<Case> cases = {
      {"archive/rar15_plain.rar", " Tested    : 3 OK"},
      {"archive/rar15_unicode.rar", " Tested    : 4 OK"},
      {"archive/rar30_av_after.rar", " Tested    : 2 OK"},
      {"archive/rar30_av_before.rar", " Tested    : 2 OK"},
      {"archive/rar50_plain.rar", " Tested    : 4 OK"},
      {"archive/rar_sfx.exe", " Tested    : 3 OK"},
      {"archive/rar_dos_far_sfx.exe", " Tested    : 3 OK"},
      {"archive/rar_winsfx.exe", " Tested    : 4 OK"},
      {"archive/sig_rar_holds_zip.rar", " Tested    : 1 OK"},
      // Its second member is marked as going on in the next volume.
      {"archive/rar15_flags.rar", " Tested    : 1 encrypted, 1 unsupported method (Best)"},
      {"archive/rar50_flags.rar", " Tested    : 1 encrypted"},
      // The headers are encrypted: nothing is listed.
      {"archive/rar15_enchead.rar", " Tested    : No members"},
      {"archive/rar50_enchead.rar", " Tested    : No members"},
      // RAR 1.3 and 1.4 keep their methods as 0 to 5, which no decoder here
      // reads.
      {"archive/rar14_plain.rar", " Tested    : 2 unsupported methods (Stored, Normal)"},
      {"archive/rar14_flags.rar", " Tested    : 2 unsupported methods (Stored, Normal)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = FixturePath(c.file);
    Tested tested = TestArchive(path);
    ASSERT_TRUE(tested.archive);
    EXPECT_EQ(tested.kind, "rar");
    EXPECT_EQ(tested.testedLine, c.testedLine);
    for (std::size_t i = 0; i < tested.entries.size(); ++i) {
      const sb::ArchiveEntry& entry = tested.entries[i];
      SCOPED_TRACE(entry.Name.str());
      // Every member is located within the file.
      EXPECT_GT(entry.DataOffset, 0);
      EXPECT_LE(entry.DataOffset + entry.PackedBytes,
                static_cast<std::int64_t>(fs::file_size(path)));
      EXPECT_EQ(entry.PackedBytes, entry.CompSize);
      EXPECT_EQ(entry.Directory,
                entry.Name.view().ends_with("\\") || entry.Name.view().ends_with("/"));
    }
  }
}

TEST_F(RarMemberTestingTest, AStoredMemberLiesWhereItsReaderSays) {
  for (const char* fixture : {"archive/rar15_plain.rar", "archive/rar50_plain.rar"}) {
    SCOPED_TRACE(fixture);
    std::string path = FixturePath(fixture);
    Tested tested = TestArchive(path);
    std::string bytes = ReadFile(path);
    bool seen = false;
    for (const sb::ArchiveEntry& entry : tested.entries) {
      if (entry.Method.view().substr(0, 6) != "Stored" || entry.OrigSize == 0) continue;
      seen = true;
      EXPECT_EQ(entry.PackedBytes, entry.OrigSize);
      std::string member = bytes.substr(static_cast<std::size_t>(entry.DataOffset),
                                        static_cast<std::size_t>(entry.PackedBytes));
      host::FileHead head;
      head.Open(path);
      sb::FileHeadBytes file(head);
      sb::decode::StringSink sink(static_cast<std::size_t>(entry.OrigSize));
      sb::decode::Outcome outcome = sb::RarReader::Kind.Decoding()->Decode(entry, file, sink, {});
      EXPECT_EQ(outcome.result, Result::Ok) << outcome.detail;
      EXPECT_EQ(sink.Bytes(), member);
    }
    EXPECT_TRUE(seen);
  }
}

TEST_F(RarMemberTestingTest, AFlagOfOneMemberIsNotLeftOnTheNext) {
  // rar15_flags.rar: an encrypted member, then one split into the next
  // volume; the reader reuses its entry for both.
  Tested tested = TestArchive(FixturePath("archive/rar15_flags.rar"));
  ASSERT_EQ(tested.entries.size(), 2u);
  EXPECT_TRUE(tested.entries[0].Encrypted);
  EXPECT_FALSE(tested.entries[0].ContinuedInto);
  EXPECT_FALSE(tested.entries[1].Encrypted);
  EXPECT_TRUE(tested.entries[1].ContinuedInto);
  EXPECT_FALSE(tested.entries[1].ContinuedFrom);
  EXPECT_EQ(tested.outcomes[1].result, Result::Unsupported);
  EXPECT_EQ(tested.outcomes[1].detail, "continued in rar15_flags.r00, which is missing");
}

TEST_F(RarSharedMemberTestingTest, EveryMemberOfTheSharedFilesEndsAsWhatItIs) {
  // acid-70a.rar: unar fails on one member, which decodes here to the CRC
  // its header keeps.
  Tested acid = TestArchive((SharedMethods / "acid-70a.rar").string());
  ASSERT_TRUE(acid.archive);
  EXPECT_EQ(acid.kind, "rar");
  ASSERT_EQ(acid.entries.size(), 28u);
  bool sawHard = false;
  for (std::size_t i = 0; i < acid.entries.size(); ++i) {
    SCOPED_TRACE(acid.entries[i].Name.str());
    EXPECT_EQ(acid.outcomes[i].result, Result::Ok) << acid.outcomes[i].detail;
    if (acid.entries[i].Name.view().ends_with("f7_-thedarksociety.jpg")) sawHard = true;
  }
  EXPECT_TRUE(sawHard);
  EXPECT_EQ(acid.testedLine, " Tested    : 28 OK");
  // The three volumes of one member: the first reads it across all three,
  // a later one alone holds a part of it begun in the one before.
  Tested first = TestArchive((SharedMethods / "rar/multi/unarc.part1.rar").string());
  ASSERT_EQ(first.outcomes.size(), 1u);
  EXPECT_TRUE(first.entries[0].ContinuedInto);
  EXPECT_EQ(first.outcomes[0].result, Result::Ok) << first.outcomes[0].detail;
  for (const char* part : {"unarc.part2.rar", "unarc.part3.rar"}) {
    SCOPED_TRACE(part);
    Tested tested = TestArchive((SharedMethods / "rar/multi" / part).string());
    ASSERT_TRUE(tested.archive);
    ASSERT_EQ(tested.outcomes.size(), 1u);
    EXPECT_TRUE(tested.entries[0].ContinuedFrom);
    EXPECT_EQ(tested.outcomes[0].result, Result::Unsupported);
    EXPECT_EQ(tested.outcomes[0].detail, "continued in another volume");
  }
}

TEST_F(RarMemberTestingTest, ASolidMemberAskedAgainIsDecodedAfterItsRun) {
  // rar15_plain.rar with its last member marked as going on from the ones
  // before: the decoding walks the headers to it from the archive's start,
  // each time it is asked out of the walk's order.
  std::string bytes = ReadFile(FixturePath("archive/rar15_plain.rar"));
  std::size_t at = 7;
  std::size_t files = 0;
  std::size_t last = 0;
  auto u16 = [&](std::size_t offset) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
  };
  while (at + 11 <= bytes.size() && static_cast<unsigned char>(bytes[at + 2]) != 0x7B) {
    std::size_t data = 0;
    if (u16(at + 3) & 0x8000) data = u16(at + 7) | u16(at + 9) << 16;
    if (static_cast<unsigned char>(bytes[at + 2]) == 0x74) {
      ++files;
      last = at;
    }
    at += u16(at + 5) + data;
  }
  ASSERT_EQ(files, 3u);
  bytes[last + 3] = static_cast<char>(bytes[last + 3] | 0x10);
  ScratchDir dir;
  std::string path = dir.Write("SOLID.RAR", bytes);
  Tested tested = TestArchive(path);
  ASSERT_EQ(tested.entries.size(), 3u);
  const sb::ArchiveEntry& file = tested.entries[2];
  EXPECT_TRUE(file.Solid);
  EXPECT_EQ(tested.testedLine, " Tested    : 3 OK");

  ExpectSolidMemberAskedAgain(sb::RarReader::Kind, path, file, 30);
}

TEST_F(RarSharedMemberTestingTest, TheRealFilesAgreeWithUnarsTest) {
  SB_NEED_PROGRAM("lsar");
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(SharedReal)) {
    if (!entry.is_regular_file()) continue;
    std::string head = ReadFile(entry.path().string()).substr(0, 8);
    if (head.starts_with("Rar!\x1A\x07") || head.starts_with("RE~^"))
      files.push_back(entry.path().string());
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(FixturePath("archive"))) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("rar") || name.starts_with("sig_rar"))
      files.push_back(entry.path().string());
  }
  files.push_back((SharedMethods / "acid-70a.rar").string());
  std::size_t compared = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    Tested tested = TestArchive(file);
    std::optional<UnarVerdict> unar = LsarTest(file);
    if (!tested.archive || !unar) continue;
    ++compared;
    // What unar cannot read decodes here to its header's CRC.
    std::uint64_t failedHere = 0;
    for (const std::string& name : unar->failedNames) {
      for (std::size_t i = 0; i < tested.entries.size(); ++i) {
        if (!tested.entries[i].Name.view().ends_with(name.substr(name.rfind('/') + 1))) continue;
        EXPECT_EQ(tested.outcomes[i].result, Result::Ok) << tested.outcomes[i].detail;
        ++failedHere;
      }
    }
    EXPECT_EQ(failedHere, unar->failed);
    EXPECT_EQ(tested.ok, unar->passed + unar->failed) << tested.testedLine;
  }
  EXPECT_GE(compared, 8u);
}

}  // namespace
}  // namespace sbtest
