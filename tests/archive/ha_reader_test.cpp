#include "archive/ha_reader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "archive/archive_lines.h"
#include "archive/reader_kind_checks.h"
#include "archive/reader_walk.h"
#include "archive_test_support.h"

namespace sbtest {
namespace {

using Rows = std::vector<std::string>;

const Rows HaPlain = {
    "HELLO.TXT|25|25|Stored    |12:30:44 15 Aug 1994|EE7D3D4E||",
    "SRC\\|0|0|Directory |08:59:58 31 Dec 1995|00000000||",
    "SRC\\MAIN.C|30|20|ASC       |08:59:58 31 Dec 1995|B74211A5||",
    "SRC\\LIB\\UTIL.C|120|40|HSC       |08:59:58 31 Dec 1995|47C065DC||",
};

// "HA", the count and the first member header of ha_plain.ha: 17 fixed
// bytes, "" and "HELLO.TXT" with their zero bytes, 3 bytes of machine
// information; its 25 bytes of data follow.
constexpr std::size_t CountAt = 2;
constexpr std::size_t FirstMember = 4;
constexpr std::size_t SecondMember = FirstMember + 17 + 1 + 10 + 3 + 25;

class HaReaderTest : public KindBytesTest {
 protected:
  HaReaderTest() : KindBytesTest("A.HA") {}
};

// The fixtures of tools/make_ace_ha_fixtures.py: members with their paths
// (kept with FFh separators), methods, Unix times and CRCs.
TEST_F(HaReaderTest, GeneratedArchives) {
  TimeZone zone("UTC");
  struct Case {
    const char* fixture;
    Rows rows;
    bool paths;
  } cases[] = {
      {"archive/ha_plain.ha", HaPlain, true},
      {"archive/ha_empty.ha", {}, false},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = Detect(FixturePath(c.fixture));
    ASSERT_NE(dynamic_cast<sb::HaReader*>(reader), nullptr) << c.fixture;
    EXPECT_EQ(reader->ShortName.str(), "HA");
    EXPECT_EQ(reader->UnpackerRow, 13);
    ExpectListingFacts(*reader, {0, c.rows, "HA", false, false, c.paths, {}}, c.fixture);
  }
}

// The record keeps the method nibble and a host time, not a DOS stamp.
TEST_F(HaReaderTest, RecordFields) {
  sb::ArchiveReader* reader = Detect(FixturePath("archive/ha_plain.ha"));
  ASSERT_NE(reader, nullptr);
  std::vector<int> methods;
  reader->FirstEntry();
  EXPECT_EQ(reader->Entry.HostTime, 776953844);
  EXPECT_FALSE(reader->Entry.DosStamp.has_value());
  EXPECT_EQ(reader->Entry.Crc.Width, 32);
  while (!reader->AtEnd) {
    methods.push_back(reader->Entry.MethodCode);
    reader->NextEntry();
  }
  EXPECT_EQ(methods, (std::vector<int>{0, 14, 1, 2}));
}

// "HA" alone is too short a mark: text, a count without a sound first
// header, a first member whose data runs past the file and an empty
// archive with bytes after it are no HA archives.
TEST_F(HaReaderTest, WhatIsNoHaArchive) {
  std::string plain = ReadFile(FixturePath("archive/ha_plain.ha"));
  std::string badMethod = plain;
  badMethod[FirstMember] = 0x23;
  std::string badVersion = plain;
  badVersion[FirstMember] = 0x70;
  std::string pastTheEnd = plain;
  PutU32(pastTheEnd, FirstMember + 1, 100000);
  struct Case {
    std::string bytes;
    bool ha;
  } cases[] = {
      {"HAPPY BIRTHDAY, dear sysop!\r\n", false},
      {badMethod, false},
      {badVersion, false},
      {pastTheEnd, false},
      {std::string("HA\0\0", 4) + "more", false},
      {std::string("HA\0\0", 4), true},
      {plain.substr(0, SecondMember), true},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = DetectBytes(c.bytes);
    EXPECT_EQ(dynamic_cast<sb::HaReader*>(reader) != nullptr, c.ha) << c.bytes.size();
    if (reader != nullptr) WalkRows(*reader);
  }
}

// The walk is bounded by the count and by the file: fewer members counted
// than stored list only those, more end where the file does; a later
// header that is no HA header ends the walk after the members before it.
TEST_F(HaReaderTest, TheCountAndTheFileBoundTheWalk) {
  std::string plain = ReadFile(FixturePath("archive/ha_plain.ha"));
  std::string badSecond = plain;
  badSecond[SecondMember] = 0x7F;
  struct Case {
    std::string bytes;
    std::uint16_t count;
    std::size_t rows;
  } cases[] = {
      {plain, 2, 2},
      {plain, 0xFFFF, 4},
      {plain.substr(0, SecondMember + 10), 4, 1},
      {badSecond, 4, 1},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    PutU16(bytes, CountAt, c.count);
    sb::ArchiveReader* reader = DetectBytes(bytes);
    ASSERT_NE(reader, nullptr) << c.count;
    EXPECT_EQ(WalkRows(*reader).size(), c.rows) << c.count << " " << bytes.size();
  }
}

// What file(1) reads of an HA archive: the count and the first member's
// method.
TEST_F(HaReaderTest, AgreesWithFile) {
  SB_NEED_PROGRAM("/usr/bin/file");
  std::string plain = ReadFile(FixturePath("archive/ha_plain.ha"));
  std::string asc = plain;
  asc[FirstMember] = 0x21;
  for (const std::string& bytes : {plain, asc}) {
    std::string path = dir_.Write("A.HA", bytes);
    std::string theirs = RunCommand("/usr/bin/file", {"-b", path}).out;
    sb::ArchiveReader* reader = Detect(path);
    ASSERT_NE(reader, nullptr);
    std::vector<std::string> rows = WalkRows(*reader);
    ASSERT_FALSE(rows.empty());
    // The row's fourth field is the method.
    std::string method = rows[0];
    for (int field = 0; field < 3; ++field) method.erase(0, method.find('|') + 1);
    method = method.substr(0, method.find(' '));
    if (method == "Stored") method = "CPY";
    EXPECT_EQ(theirs, "HA archive data " + std::to_string(rows.size()) + " files, first is type " +
                          method + "\n");
  }
}

}  // namespace
}  // namespace sbtest
