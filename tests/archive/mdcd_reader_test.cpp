/*
 * Checks the MDCD reader on two generated fixtures and on archives built in memory. MdcdMember
 * makes one member's header and data; the test class writes the joined members to a scratch file
 * and runs detection on it. The reader that detection returns is then walked, and its rows, names
 * or methods are compared. The built archives bring in length bytes beyond their fields, a method
 * outside the table, sizes that lead backwards or past the end, and headers cut short.
 */
#include "archive/mdcd_reader.h"

#include <gtest/gtest.h>

#include "archive/reader_walk.h"

namespace sbtest {
namespace {

using Rows = std::vector<std::string>;

// A 122-byte header with the name and directory as length-prefixed texts;
// the length bytes may claim more than the fields hold.
std::string MdcdMember(const std::string& directory, const std::string& name, std::int32_t compSize,
                       int method = 1, std::size_t dataBytes = 0, int nameLength = -1,
                       int directoryLength = -1) {
  // The name has 12 bytes at 42 to 53 and the directory 67 bytes at 55 to 121, each behind its
  // length byte. Longer texts would spill over the next field or lengthen the header.
  std::string header(122, '\0');
  header.replace(0, 4, "MDmd");
  header[24] = static_cast<char>(method);
  PutU32(header, 25, 4321);
  // The cast keeps the bits of a negative size: -122 is stored as FFFFFF86h.
  PutU32(header, 29, static_cast<std::uint32_t>(compSize));
  // DOS counts seconds in twos, so 29 stands for 58, and years from 1980, so 14 stands for 1994.
  PutU16(header, 35, (23 << 11) | (59 << 5) | 29);  // 23:59:58
  PutU16(header, 37, (14 << 9) | (12 << 5) | 31);   // 31 Dec 1994
  PutU16(header, 39, 0x00FF);
  // A negative argument means the text's true length; any other is stored as given, whatever the
  // text holds.
  header[41] = static_cast<char>(nameLength < 0 ? name.size() : nameLength);
  header.replace(42, name.size(), name);
  header[54] = static_cast<char>(directoryLength < 0 ? directory.size() : directoryLength);
  header.replace(55, directory.size(), directory);
  return header + std::string(dataBytes, 'd');
}

class MdcdReaderTest : public ReaderKindTest {
 protected:
  // Each call writes to the same A.MD, so a test finishes with one reader before it builds the
  // next archive.
  sb::ArchiveReader* DetectBytes(const std::string& bytes) {
    return Detect(dir_.Write("A.MD", bytes));
  }
  ScratchDir dir_;
};

TEST_F(MdcdReaderTest, GeneratedArchives) {
  struct Case {
    const char* fixture;
    Rows rows;
    bool hasPaths;
  } cases[] = {
      {"archive/mdcd_plain.md",
       {"README.TXT|80|80|Stored    |23:59:58 31 Dec 1994|57CC    ||",
        "SUB\\FILE.TXT|900|400|LZW13     |08:30:00 15 Jun 1993|51F8    ||"},
       true},
      {"archive/mdcd_flat.md",
       {"ONLY.DAT|1234567|700|LZW13     |12:00:10 02 Jan 1995|A7D5    ||"},
       false},
  };
  for (const Case& c : cases) {
    // The second round catches state that the first walk leaves behind.
    for (int examination = 0; examination < 2; ++examination) {  // each starts at offset 0
      sb::ArchiveReader* reader = Detect(FixturePath(c.fixture));
      ASSERT_NE(dynamic_cast<sb::MdcdReader*>(reader), nullptr) << c.fixture;
      EXPECT_EQ(reader->ShortName.str(), "MD");
      EXPECT_EQ(reader->UnpackerRow, 6);
      EXPECT_EQ(reader->Position, 0);
      EXPECT_FALSE(reader->SelfExtracting);
      EXPECT_EQ(WalkRows(*reader), c.rows) << c.fixture;
      EXPECT_EQ(reader->LongName.str(), "MDCD");
      // The walk settles this, so it is checked after WalkRows. SummarizeReadsNothing finds it
      // false for the plain fixture, which gives true here.
      EXPECT_EQ(reader->HasPaths, c.hasPaths) << c.fixture;
      EXPECT_FALSE(reader->Secured);
      EXPECT_TRUE(sb::ExtraPropertyLine(*reader).empty());
      EXPECT_FALSE(reader->FileIsOpen());
    }
  }
}

// The four marker bytes alone are enough, in this exact case. A member 502 bytes into a program is
// not searched for.
TEST_F(MdcdReaderTest, DetectionAtOffsetZeroOnly) {
  EXPECT_NE(dynamic_cast<sb::MdcdReader*>(DetectBytes("MDmd")), nullptr);
  EXPECT_EQ(DetectBytes("MDMD"), nullptr);
  EXPECT_EQ(DetectBytes("MZ" + std::string(500, '\0') + MdcdMember("", "A", 0)), nullptr);
}

// Directory and name are joined with no separator added, and a directory makes HasPaths true even
// without a backslash. Claimed lengths are held to the fields: 255 becomes 67, so "DIR\" brings 63
// zero bytes along, and 200 becomes 12, so "NAME" brings 8.
TEST_F(MdcdReaderTest, NamesFromDirectoryAndName) {
  struct Case {
    const char* what;
    std::string member;
    std::string name;
    bool path;
  } cases[] = {
      {"directory and name", MdcdMember("SUB\\", "FILE.TXT", 0), "SUB\\FILE.TXT", true},
      {"name only", MdcdMember("", "FILE.TXT", 0), "FILE.TXT", false},
      {"full fields", MdcdMember(std::string(67, 'D'), std::string(12, 'N'), 0),
       std::string(67, 'D') + std::string(12, 'N'), true},
      {"length bytes beyond the fields", MdcdMember("DIR\\", "NAME", 0, 1, 0, 200, 255),
       "DIR\\" + std::string(63, '\0') + "NAME" + std::string(8, '\0'), true},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = DetectBytes(c.member);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(WalkNames(*reader), Rows{c.name}) << c.what;
    EXPECT_EQ(reader->HasPaths, c.path) << c.what;
  }
}

// Code 2 is the first beyond the table. The method texts are padded to ten characters.
TEST_F(MdcdReaderTest, MethodsOutsideTheTable) {
  sb::ArchiveReader* reader = DetectBytes(MdcdMember("", "A", 0, 0) + MdcdMember("", "B", 0, 1) +
                                          MdcdMember("", "C", 0, 2));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(WalkMethods(*reader), (Rows{"Stored    ", "LZW13     ", "Unknown   "}));
}

TEST_F(MdcdReaderTest, SummarizeReadsNothing) {
  sb::ArchiveReader* reader = Detect(FixturePath("archive/mdcd_plain.md"));
  ASSERT_NE(reader, nullptr);
  // Each value differs from what a fresh reader holds: Summarize must clear both flags yet leave
  // the position where it was.
  reader->Position = 12345;
  reader->AtEnd = true;
  reader->Quiet = true;
  reader->Summarize();
  EXPECT_EQ(reader->Position, 12345);
  EXPECT_FALSE(reader->AtEnd);
  EXPECT_FALSE(reader->Quiet);
  EXPECT_FALSE(reader->HasPaths);
  EXPECT_FALSE(reader->FileIsOpen());
}

// The next header is due at this one's start plus 122 plus the size. HOSTILE starts at 122, so
// -122 leads back to itself and -244 to FIRST, which would loop for ever; -1 and FFFFFFE2h (-30)
// land inside its own header. The walk must list HOSTILE, then end without reaching LAST.
TEST_F(MdcdReaderTest, HostileSizesEndTheWalk) {
  struct Case {
    const char* what;
    std::int32_t size;
  } cases[] = {
      {"cancels the header", -122},        {"points back", -244},
      {"lands inside its own header", -1}, {"FFFFFFE2h", static_cast<std::int32_t>(0xFFFFFFE2u)},
      {"beyond 31 bits", 0x7FFFFFF0},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = DetectBytes(
        MdcdMember("", "FIRST", 0) + MdcdMember("", "HOSTILE", c.size) + MdcdMember("", "LAST", 0));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(WalkNames(*reader), (Rows{"FIRST", "HOSTILE"})) << c.what;
    EXPECT_FALSE(reader->FileIsOpen());
  }
}

TEST_F(MdcdReaderTest, HeadersCutByTheEndOfTheFile) {
  std::string whole = MdcdMember("", "WHOLE", 3, 1, 3);
  // The cuts leave part of the marker, the marker alone, half a header and one byte too few; none
  // may show as a member.
  for (std::size_t cut : {1u, 4u, 60u, 121u}) {
    sb::ArchiveReader* reader = DetectBytes(whole + MdcdMember("", "CUT", 0).substr(0, cut));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(WalkNames(*reader), Rows{"WHOLE"}) << cut;
  }
  // Detection takes the bare marker, but the walk finds no whole header behind it.
  sb::ArchiveReader* reader = DetectBytes("MDmd");
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(WalkRows(*reader).empty());
}

}  // namespace
}  // namespace sbtest
