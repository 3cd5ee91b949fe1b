// UltraCompressor II archives: UC2's own four (../shared/methods/uc2, each
// LICENSE packed at one level), held to the same LICENSE that the ARJ
// archive beside them stores, and the generated one whose members decode
// without UC2's built-in SuperMaster.
#include "archive/uc2_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_test.h"
#include "archive/reader_kind_checks.h"
#include "archive/reader_walk.h"
#include "archive_test_support.h"
#include "decode/decoder.h"
#include "decode/uc2_methods.h"
#include "host/file_head.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;
using sb::decode::Result;
using Rows = std::vector<std::string>;

const fs::path SharedMethods = fs::path(SB_SOURCE_DIR) / ".." / "shared" / "methods";

// The LICENSE that ARJ stored: the member's bytes where the ARJ reader
// says they lie.
struct StoredLicense {
  std::string bytes;
  sb::ArchiveEntry entry;
};

StoredLicense LicenseFromArj() {
  StoredLicense license;
  Walked walked = DetectAndWalk((SharedMethods / "arj/stored.arj").string());
  if (walked.entries.size() != 1) return license;
  license.entry = walked.entries[0];
  license.bytes = ReadFile((SharedMethods / "arj/stored.arj").string())
                      .substr(static_cast<std::size_t>(license.entry.DataOffset),
                              static_cast<std::size_t>(license.entry.PackedBytes));
  return license;
}

std::uint16_t CheckOf(const std::string& bytes) {
  sb::decode::Uc2Check check;
  check.Update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return check.Value();
}

struct Tested {
  std::vector<sb::ArchiveEntry> entries;
  std::vector<sb::decode::Outcome> outcomes;
  sb::WalkEnd end = sb::WalkEnd::Complete;
  std::vector<std::string> decoded;
};

// Detects path and decodes every member of the walk, as nc_sb --test does,
// keeping what each made.
Tested TestArchive(const std::string& path) {
  Tested tested;
  host::FileHead file;
  file.Open(path);
  std::unique_ptr<sb::ArchiveReader> reader = sb::DetectArchive(file);
  if (!reader) return tested;
  sb::FileHeadBytes bytes(file);
  std::unique_ptr<sb::MemberDecoding> decoding = reader->ThisKind().Decoding();
  reader->FirstEntry();
  while (!reader->AtEnd) {
    sb::ArchiveEntry entry;
    reader->CopyEntry(entry);
    sb::decode::StringSink sink(std::size_t{1} << 20);
    tested.outcomes.push_back(decoding->Decode(entry, bytes, sink, {}));
    tested.decoded.push_back(sink.Bytes());
    tested.entries.push_back(entry);
    reader->NextEntry();
  }
  tested.end = reader->WalkEnded();
  return tested;
}

class Uc2ReaderTest : public KindBytesTest {
 protected:
  Uc2ReaderTest() : KindBytesTest("A.UC2") {}
};

class Uc2RealArchivesTest : public Uc2ReaderTest {
 protected:
  void SetUp() override {
    if (!fs::exists(SharedMethods / "uc2"))
      GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  }
};

// Each level's archive lists LICENSE with ARJ's size and SQZ's time (ARJ
// keeps another hour), and UC2's check is the one of ARJ's bytes; the member's own packed bytes are
// a few (the text is in its master).
TEST_F(Uc2RealArchivesTest, EachLevelListsTheLicenseThatArjStores) {
  TimeZone zone("UTC");
  StoredLicense license = LicenseFromArj();
  ASSERT_EQ(license.bytes.size(), 11357u);
  ASSERT_EQ(license.entry.Crc.Value, Crc32Of(license.bytes));
  Walked sqz = DetectAndWalk((SharedMethods / "sqz/store.sqz").string());
  ASSERT_EQ(sqz.entries.size(), 1u);
  char check[8];
  std::snprintf(check, sizeof check, "%04X", CheckOf(license.bytes));
  struct Case {
    const char* file;
    const char* method;
    int packed;
  } cases[] = {
      {"fast.uc2", "Fast      ", 10},
      {"normal.uc2", "Normal    ", 10},
      {"tight.uc2", "Tight     ", 12},
      {"stight.uc2", "SuperTight", 10},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = Detect((SharedMethods / "uc2" / c.file).string());
    ASSERT_NE(dynamic_cast<sb::Uc2Reader*>(reader), nullptr) << c.file;
    EXPECT_EQ(reader->ShortName.str(), "UC2");
    const std::string row = "LICENSE|11357|" + std::to_string(c.packed) + "|" + c.method + "|" +
                            sb::StampField(sqz.entries[0]) + "|" + check + "    ||";
    ExpectListingFacts(*reader, {0, {row}, "UltraCompressor II", false, false, false, {}}, c.file);
    EXPECT_EQ(reader->WalkEnded(), sb::WalkEnd::Complete) << c.file;
  }
}

// UC2 packed LICENSE against a master packed against its SuperMaster: the
// member is unsupported, with the reason.
TEST_F(Uc2RealArchivesTest, WhatIsPackedAgainstTheSuperMasterIsUnsupported) {
  for (const char* file : {"fast.uc2", "normal.uc2", "tight.uc2", "stight.uc2"}) {
    Tested tested = TestArchive((SharedMethods / "uc2" / file).string());
    ASSERT_EQ(tested.outcomes.size(), 1u) << file;
    EXPECT_EQ(tested.outcomes[0].result, Result::Unsupported) << file;
    EXPECT_NE(tested.outcomes[0].detail.find("SuperMaster"), std::string::npos)
        << tested.outcomes[0].detail;
    EXPECT_GT(tested.entries[0].DataOffset, 0);
  }
}

// The directory is at the end: a copy cut anywhere before the archive's
// end lists no member whole and ends with a reason, never as complete; the
// copy of the file header after the archive is not needed.
TEST_F(Uc2RealArchivesTest, EveryCutBeforeTheArchivesEndEndsWithAReason) {
  const std::string whole = ReadFile((SharedMethods / "uc2/tight.uc2").string());
  const std::size_t archiveEnd = whole.size() - 13;
  // Every length within the directory's last bytes and the headers, a
  // sample of those between (the damaged-archive test cuts at every one).
  for (std::size_t length = 4; length <= whole.size();
       length += (length < 40 || length + 200 > archiveEnd) ? 1 : 7) {
    sb::ArchiveReader* reader = DetectBytes(whole.substr(0, length));
    if (length < 12) {
      EXPECT_EQ(reader, nullptr) << length;
      continue;
    }
    ASSERT_NE(reader, nullptr) << length;
    Rows rows = WalkRows(*reader);
    if (length < archiveEnd) {
      EXPECT_NE(reader->WalkEnded(), sb::WalkEnd::Complete) << length;
    } else {
      EXPECT_EQ(rows.size(), 1u) << length;
      EXPECT_EQ(reader->WalkEnded(), sb::WalkEnd::Complete) << length;
    }
  }
}

const Rows NoMasterRows = {
    "Documents\\|0|0|Directory |08:59:58 31 Dec 1995|        ||",
    "Documents\\LICENSE|11357|40|Tight     |23:08:26 16 May 2024|9206    ||",
    "Read me first.txt|393|126|Normal    |08:59:58 31 Dec 1995|863E    ||",
    "EMPTY|0|0|Fast      |08:59:58 31 Dec 1995|A55A    ||",
};

// The generated archive: paths through its directory, long names, and
// every member decoded, LICENSE through its master as ARJ stores it.
TEST_F(Uc2ReaderTest, TheGeneratedArchiveListsAndDecodesEveryMember) {
  TimeZone zone("UTC");
  const std::string path = ArchiveFixture("uc2_nomaster.uc2");
  sb::ArchiveReader* reader = Detect(path);
  ASSERT_NE(reader, nullptr);
  ExpectListingFacts(*reader, {0, NoMasterRows, "UltraCompressor II", false, false, true, {}},
                     path);
  Tested tested = TestArchive(path);
  ASSERT_EQ(tested.outcomes.size(), 4u);
  for (const sb::decode::Outcome& outcome : tested.outcomes)
    EXPECT_EQ(outcome.result, Result::Ok) << outcome.detail;
  EXPECT_TRUE(tested.entries[0].Directory);
  EXPECT_EQ(tested.decoded[1].size(), 11357u);
  EXPECT_EQ(CheckOf(tested.decoded[1]), 0x9206);
  if (fs::exists(SharedMethods)) {
    EXPECT_EQ(tested.decoded[1], LicenseFromArj().bytes);
  }
  EXPECT_EQ(tested.decoded[2].substr(0, 16), "Read me first.\r\n");
}

// Offsets in uc2_nomaster.uc2 (tools/make_uc2_fixtures.py): the master's
// packed bytes start after the 29 bytes of the headers, and READ.ME's lie
// before the directory, whose offset the archive header keeps.
constexpr std::size_t MasterAt = 29;
constexpr std::size_t DirectoryOffsetAt = 17;

TEST_F(Uc2ReaderTest, DamageEndsEachMemberAndTheWalkWithAReason) {
  const std::string plain = ReadFile(ArchiveFixture("uc2_nomaster.uc2"));
  auto u32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(plain[at + i]);
    return value;
  };
  const std::size_t directoryAt = u32(DirectoryOffsetAt);
  // A byte of the master's packed bytes changed: LICENSE, packed against
  // it, fails; the others decode.
  std::string badMaster = plain;
  badMaster[MasterAt + 100] ^= 0x5A;
  Tested tested = TestArchive(dir_.Write("MASTER.UC2", badMaster));
  ASSERT_EQ(tested.outcomes.size(), 4u);
  EXPECT_NE(tested.outcomes[1].result, Result::Ok);
  EXPECT_EQ(tested.outcomes[2].result, Result::Ok);
  // A byte amid READ.ME's 126 packed bytes changed: its check differs or
  // its bytes break the method.
  std::string badFile = plain;
  badFile[directoryAt - 80] ^= 0x21;
  tested = TestArchive(dir_.Write("FILE.UC2", badFile));
  ASSERT_EQ(tested.outcomes.size(), 4u);
  EXPECT_NE(tested.outcomes[2].result, Result::Ok);
  // The directory's packed bytes changed: the walk ends at a damaged header
  // (or lists what its check no longer holds to).
  std::string badDirectory = plain;
  badDirectory[directoryAt + 14] ^= 0x10;
  sb::ArchiveReader* reader = DetectBytes(badDirectory);
  ASSERT_NE(reader, nullptr);
  WalkRows(*reader);
  EXPECT_NE(reader->WalkEnded(), sb::WalkEnd::Complete);
  // The directory's offset out of the file: cut short before any member.
  std::string farDirectory = plain;
  PutU32(farDirectory, DirectoryOffsetAt, 0x7FFFFFF0);
  reader = DetectBytes(farDirectory);
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(WalkRows(*reader).empty());
  EXPECT_NE(reader->WalkEnded(), sb::WalkEnd::Complete);
}

// "UC2" 1Ah needs the archive's length twice, the second plus 01B2C3D4h.
TEST_F(Uc2ReaderTest, WhatIsNoUc2Archive) {
  const std::string plain = ReadFile(ArchiveFixture("uc2_nomaster.uc2"));
  std::string badLength = plain;
  badLength[8] ^= 1;
  struct Case {
    std::string bytes;
    bool uc2;
  } cases[] = {
      {"UC2\x1A is what this text is about, dear sysop.\r\n", false},
      {badLength, false},
      {plain.substr(0, 11), false},
      {plain.substr(0, 12), true},
      {plain, true},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = DetectBytes(c.bytes);
    EXPECT_EQ(dynamic_cast<sb::Uc2Reader*>(reader) != nullptr, c.uc2) << c.bytes.size();
    if (reader != nullptr) WalkRows(*reader);
  }
}

}  // namespace
}  // namespace sbtest
