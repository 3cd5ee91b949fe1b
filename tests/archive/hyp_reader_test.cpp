/*
 * Checks the HYP reader on fixtures and on archives joined from HypMember pieces. Detection goes
 * by the first three bytes; the walk then steps from header to header by the fixed 22 bytes, the
 * name length and the compressed size. The first header's version byte completes LongName, so the
 * full text is there only after a walk or Summarize. The last two tests feed sizes and cuts that
 * must end the walk.
 */
#include "archive/hyp_reader.h"

#include <gtest/gtest.h>

#include "archive/reader_walk.h"

namespace sbtest {
namespace {

using Rows = std::vector<std::string>;

// A member header: 1Ah, "ST" or "HP", the version, sizes, stamp, CRC-32, an
// attribute byte and the length-prefixed name; then the data.
std::string HypMember(const std::string& kind, int version, const std::string& name,
                      std::int32_t compSize, std::size_t dataBytes = 0) {
  // compSize and dataBytes are separate so that a header can claim a size its data does not have.
  // A negative compSize is stored as its 32-bit pattern, and the one-byte name length limits names
  // to 255.
  std::string header(22, '\0');
  header[0] = '\x1A';
  header.replace(1, 2, kind);
  header[3] = static_cast<char>(version);
  PutU32(header, 4, static_cast<std::uint32_t>(compSize));
  PutU32(header, 8, 77);
  // DOS stamps keep seconds halved, so 29 stands for 58, and count years from 1980, so 14 stands
  // for 1994.
  PutU16(header, 12, (23 << 11) | (59 << 5) | 29);  // 23:59:58
  PutU16(header, 14, (14 << 9) | (12 << 5) | 31);   // 31 Dec 1994
  PutU32(header, 16, 0x12345678);
  header[21] = static_cast<char>(name.size());
  return header + name + std::string(dataBytes, 'd');
}

class HypReaderTest : public ReaderKindTest {
 protected:
  sb::ArchiveReader* DetectBytes(const std::string& bytes) {
    return Detect(dir_.Write("A.HYP", bytes));
  }
  ScratchDir dir_;
};

TEST_F(HypReaderTest, GeneratedArchives) {
  struct Case {
    const char* fixture;
    Rows rows;
    const char* longName;
    bool hasPaths;
  } cases[] = {
      {"archive/hyp_plain.hyp",
       {"README.TXT|90|90|Stored    |23:59:58 31 Dec 1994|638C26DD||",
        "DOCS\\MANUAL.DOC|4000|1500|Compressed|08:30:00 15 Jun 1993|72537B64||",
        "PROG.EXE|65536|1000|Compressed|12:00:10 02 Jan 1995|D593D208||"},
       "Hyper 2.6",
       true},
      {"archive/hyp_25.hyp",
       {"ONE.TXT|100|50|Compressed|05:06:08 04 Mar 1992|75871B4E||"},
       "Hyper 2.5",
       false},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = Detect(FixturePath(c.fixture));
    ASSERT_NE(dynamic_cast<sb::HypReader*>(reader), nullptr) << c.fixture;
    EXPECT_EQ(reader->ShortName.str(), "HYP");
    EXPECT_EQ(reader->UnpackerRow, 4);
    EXPECT_EQ(reader->LongName.str(), "Hyper");  // until the walk reads the first header
    EXPECT_FALSE(reader->SelfExtracting);
    EXPECT_EQ(WalkRows(*reader), c.rows) << c.fixture;
    EXPECT_EQ(reader->LongName.str(), c.longName) << c.fixture;
    EXPECT_EQ(reader->HasPaths, c.hasPaths) << c.fixture;
    EXPECT_FALSE(reader->Secured);
    EXPECT_TRUE(sb::ExtraPropertyLine(*reader).empty());
    // A second examination starts at the first member again.
    reader = Detect(FixturePath(c.fixture));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->Position, 0);
    EXPECT_EQ(WalkRows(*reader), c.rows) << c.fixture;
  }
}

TEST_F(HypReaderTest, DetectionHasNoSelfExtractingForm) {
  struct Case {
    std::string head;
    bool hyp;
  } cases[] = {
      {"\x1AHP", true},
      {"\x1AST", true},
      {"\x1AHp", false},
      {"HP", false},
      {std::string("MZ") + std::string(100, '\0') + "\x1AHP", false},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = DetectBytes(c.head);
    EXPECT_EQ(dynamic_cast<sb::HypReader*>(reader) != nullptr, c.hyp) << c.head;
  }
}

// The byte's two hex digits stand on either side of the point: 0x2A gives 2.A. The second member
// carries 0x99, which would show as 9.9 if a later header were used.
TEST_F(HypReaderTest, VersionByteNamesTheCompressor) {
  struct Case {
    int version;
    const char* longName;
  } cases[] = {{0x26, "Hyper 2.6"}, {0x25, "Hyper 2.5"}, {0x2A, "Hyper 2.A"}, {0x00, "Hyper 0.0"}};
  for (const Case& c : cases) {
    // Only the first header names it.
    sb::ArchiveReader* reader =
        DetectBytes(HypMember("ST", c.version, "A", 0) + HypMember("HP", 0x99, "B", 0));
    ASSERT_NE(reader, nullptr);
    std::string before = reader->Entry.Name.str();  // the last walk's member
    // Summarize finds the version in the first header, yet has to leave Entry, Position and the
    // flags ready for a full walk.
    reader->Summarize();
    EXPECT_EQ(reader->LongName.str(), c.longName);
    EXPECT_EQ(reader->Entry.Name.str(), before);
    EXPECT_EQ(reader->Position, 0);
    EXPECT_FALSE(reader->AtEnd);
    EXPECT_FALSE(reader->Quiet);
    EXPECT_EQ(WalkNames(*reader), (Rows{"A", "B"}));
    EXPECT_EQ(reader->LongName.str(), c.longName);
  }
}

// A backslash marks a path and a slash does not. A name of 255 bytes is listed by its first 127
// characters.
TEST_F(HypReaderTest, NamesAndPaths) {
  struct Case {
    std::string name;
    std::string listed;
    bool path;
  } cases[] = {
      {"SUB\\FILE.TXT", "SUB\\FILE.TXT", true},
      {"SUB/FILE.TXT", "SUB/FILE.TXT", false},
      {"", "", false},
      {std::string(255, 'N'), std::string(127, 'N'), false},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = DetectBytes(HypMember("HP", 0x26, c.name, 3, 3));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(WalkNames(*reader), Rows{c.listed});
    EXPECT_EQ(reader->HasPaths, c.path) << c.name;
  }
}

TEST_F(HypReaderTest, HostileSizesEndTheWalk) {
  // The next header lies at this one's start plus 29 plus the size. Size -29 would give the same
  // header again without end, -52 a place 23 bytes back, and FFFFFFE2h is -30, one byte back.
  // 7FFFFFF0h plus 29 overflows a signed 32-bit offset. The walk has to stop after HOSTILE, so
  // LAST is not listed.
  const std::int32_t headerLength = 22 + 7;  // of the member named HOSTILE
  struct Case {
    const char* what;
    std::int32_t size;
  } cases[] = {
      {"cancels the header", -headerLength},
      {"points back", -headerLength - 23},
      {"FFFFFFE2h", static_cast<std::int32_t>(0xFFFFFFE2u)},
      {"beyond 31 bits", 0x7FFFFFF0},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader =
        DetectBytes(HypMember("ST", 0x26, "FIRST", 0) + HypMember("HP", 0x26, "HOSTILE", c.size) +
                    HypMember("ST", 0x26, "LAST", 0));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(WalkNames(*reader), (Rows{"FIRST", "HOSTILE"})) << c.what;
    EXPECT_FALSE(reader->FileIsOpen());
  }
}

TEST_F(HypReaderTest, HeadersCutByTheEndOfTheFile) {
  std::string whole = HypMember("ST", 0x26, "WHOLE", 2, 2);
  // The second member needs 22 + 7 = 29 bytes. Cuts up to 21 break the fixed part, 22 leaves no
  // name and 26 leaves four of its letters; none of them may list it.
  for (std::size_t cut : {1u, 10u, 21u, 22u, 26u}) {
    sb::ArchiveReader* reader =
        DetectBytes(whole + HypMember("HP", 0x26, "CUTNAME", 0).substr(0, cut));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(WalkNames(*reader), Rows{"WHOLE"}) << cut;
  }
  // A first header cut short lists nothing and names no version.
  sb::ArchiveReader* reader = DetectBytes(HypMember("HP", 0x26, "CUTNAME", 0).substr(0, 20));
  // Twenty bytes still hold the three that detection compares, so a reader is found although its
  // header is incomplete.
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(WalkRows(*reader).empty());
  EXPECT_EQ(reader->LongName.str(), "Hyper");
}

}  // namespace
}  // namespace sbtest
