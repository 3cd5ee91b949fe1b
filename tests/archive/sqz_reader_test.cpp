/*
 * Checks the SQZ reader on fixtures and on archives put together from small builders: an archive
 * header, then file headers and special blocks in any order, then an end mark. Tests join these
 * pieces into one string, have it detected as a file, and walk it or call Summarize. What the
 * reader knows depends on how far it has read, so labels, security and paths are checked after the
 * step that settles them. The later tests feed sizes that point backwards and blocks cut by the
 * end of the file, and expect the walk to end.
 */
#include "archive/sqz_reader.h"

#include <gtest/gtest.h>

#include "archive/reader_walk.h"

namespace sbtest {
namespace {

using Rows = std::vector<std::string>;

// The length is given because the seventh byte is a zero, at which a plain C string would end. The
// flags make the eighth byte.
std::string SqzHeader(int flags) {
  return std::string("HLSQZ1\0", 7) + static_cast<char>(flags);
}

// A file header of 20 bytes and the name, then the data.
std::string SqzFile(const std::string& name, int method, std::int32_t compSize,
                    std::size_t dataBytes = 0) {
  // The first byte counts what follows the first two: 18 bytes of header and the name. A name may
  // have 1 to 237 characters here: 237 gives 255, the most a byte holds, and an empty one gives
  // 18, which the reader takes for a special block.
  std::string header(20, '\0');
  header[0] = static_cast<char>(18 + name.size());
  header[2] = static_cast<char>(method);
  PutU32(header, 3, static_cast<std::uint32_t>(compSize));
  PutU32(header, 7, 1000);
  // DOS times count seconds in twos, so 29 stands for 58, and DOS years count from 1980, so 14 is
  // 1994.
  PutU16(header, 11, (23 << 11) | (59 << 5) | 29);  // 23:59:58
  PutU16(header, 13, (14 << 9) | (12 << 5) | 31);   // 31 Dec 1994
  PutU32(header, 16, 0x0A3F00FF);
  return header + name + std::string(dataBytes, 'd');
}

// A special block is its type, a 16-bit size and the body. The size leaves out these three bytes,
// so a reader adds them to reach the next block.
std::string SqzBlock(int type, const std::string& body) {
  std::string block(3, '\0');
  block[0] = static_cast<char>(type);
  PutU16(block, 1, static_cast<std::uint16_t>(body.size()));
  return block + body;
}

// A label block: 9 bytes of other data, then the label.
std::string SqzLabel(const std::string& label) {
  return SqzBlock(5, std::string(9, 'o') + label);
}

// A zero where the next block's first byte is expected ends the archive.
const std::string SqzEnd(1, '\0');

class SqzReaderTest : public ReaderKindTest {
 protected:
  // Each call uses the same file name, so finish with one reader before building the next archive.
  sb::ArchiveReader* DetectBytes(const std::string& bytes) {
    return Detect(dir_.Write("A.SQZ", bytes));
  }
  ScratchDir dir_;
};

// The names keep the separators they were stored with. It is the backslash in the second one that
// makes HasPaths true for these archives; the slash in the third would not.
const Rows PlainArchive = {
    "README.TXT|120|120|Stored    |23:59:58 31 Dec 1994|D5721C81||",
    "SRC\\MAIN.C|300|64|Meth. 2   |08:30:00 15 Jun 1993|44583383||",
    "DOC/A.TXT|10|10|Meth. 4   |12:00:10 02 Jan 1995|1CBA78CD||",
};

TEST_F(SqzReaderTest, GeneratedArchives) {
  struct Case {
    const char* fixture;
    bool selfExtracting;
    std::int32_t position;
    Rows rows;
    bool secured;
    bool hasPaths;
    std::string extraLine;
  } cases[] = {
      {"archive/sqz_plain.sqz", false, 0, PlainArchive, false, true, "Vol. Label: BBS DISK 01"},
      {"archive/sqz_sfx.exe", true, 21000, PlainArchive, false, true, "Vol. Label: BBS DISK 01"},
      {"archive/sqz_sec.sqz",
       false,
       0,
       {"SECRET.DOC|500|200|Meth. 1   |10:11:12 29 Feb 1996|9F71ACC9|-SE|",
        "NOTE.TXT|40|30|Meth. 3   |00:00:00 01 Mar 1996|9271F66F|-SE|"},
       true,
       false,
       ""},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = Detect(FixturePath(c.fixture));
    ASSERT_NE(dynamic_cast<sb::SqzReader*>(reader), nullptr) << c.fixture;
    EXPECT_EQ(reader->ShortName.str(), "SQZ");
    EXPECT_EQ(reader->UnpackerRow, 8);
    EXPECT_EQ(reader->SelfExtracting, c.selfExtracting) << c.fixture;
    EXPECT_EQ(reader->Position, c.position) << c.fixture;
    EXPECT_EQ(WalkRows(*reader), c.rows) << c.fixture;
    // The properties from here on are compared after the walk, since some of them are settled by
    // reading the blocks and members.
    EXPECT_EQ(reader->LongName.str(), "Squeeze");
    EXPECT_EQ(reader->Secured, c.secured) << c.fixture;
    EXPECT_EQ(reader->HasPaths, c.hasPaths) << c.fixture;
    EXPECT_EQ(sb::ExtraPropertyLine(*reader), c.extraLine) << c.fixture;
    EXPECT_FALSE(reader->FileIsOpen());
  }
}

TEST_F(SqzReaderTest, SummarizeSettlesSecurityAndLabelButNotPaths) {
  sb::ArchiveReader* reader = Detect(FixturePath("archive/sqz_plain.sqz"));
  ASSERT_NE(reader, nullptr);
  reader->Summarize();
  EXPECT_EQ(sb::ExtraPropertyLine(*reader), "Vol. Label: BBS DISK 01");
  // The archive does hold SRC\MAIN.C, but paths are noticed when a walk reads the names. The
  // checks below make sure that Summarize leaves the reader at its start, with no entry loaded.
  EXPECT_FALSE(reader->HasPaths);
  EXPECT_EQ(reader->Position, 0);
  EXPECT_FALSE(reader->AtEnd);
  EXPECT_TRUE(reader->Entry.Name.empty());
  reader = Detect(FixturePath("archive/sqz_sec.sqz"));
  ASSERT_NE(reader, nullptr);
  EXPECT_FALSE(reader->Secured);  // known once the archive header is read
  reader->Summarize();
  EXPECT_TRUE(reader->Secured);
}

TEST_F(SqzReaderTest, OnlyABackslashIsAPath) {
  struct Case {
    const char* name;
    bool path;
  } cases[] = {{"DIR\\FILE", true}, {"DIR/FILE", false}, {"C:FILE", false}, {"FILE", false}};
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = DetectBytes(SqzHeader(0) + SqzFile(c.name, 0, 0) + SqzEnd);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(WalkNames(*reader), Rows{c.name});
    EXPECT_EQ(reader->HasPaths, c.path) << c.name;
  }
}

TEST_F(SqzReaderTest, VolumeLabels) {
  // A label needs more than the block type: the body must hold the 9 bytes of other data first.
  // With exactly 9 the label is present but empty and its line still appears, with fewer there is
  // no line. "ELEVEN CHAR" gives 9 + 11 = 20, and a label of 300 characters is cut to 120.
  struct Case {
    const char* what;
    std::string blocks;
    std::string extraLine;
  } cases[] = {
      {"size 20", SqzLabel("ELEVEN CHAR"), "Vol. Label: ELEVEN CHAR"},
      {"size 9, an empty label", SqzLabel(""), "Vol. Label: "},
      {"shorter than its other data", SqzBlock(5, "short"), ""},
      {"empty block", SqzBlock(5, ""), ""},
      {"the last label wins", SqzLabel("FIRST") + SqzLabel("SECOND"), "Vol. Label: SECOND"},
      {"other special blocks", SqzBlock(1, "comment") + SqzBlock(18, std::string(9, 'x') + "NOT"),
       ""},
      {"longer than the step reads", SqzLabel(std::string(300, 'L')),
       "Vol. Label: " + std::string(120, 'L')},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader =
        DetectBytes(SqzHeader(0) + c.blocks + SqzFile("AFTER.TXT", 1, 0) + SqzEnd);
    ASSERT_NE(reader, nullptr);
    // Special blocks are stepped over whatever they hold.
    EXPECT_EQ(WalkNames(*reader), Rows{"AFTER.TXT"}) << c.what;
    EXPECT_EQ(sb::ExtraPropertyLine(*reader), c.extraLine) << c.what;
  }
}

TEST_F(SqzReaderTest, LabelAfterTheMembersIsFoundByTheWalk) {
  sb::ArchiveReader* reader =
      DetectBytes(SqzHeader(0) + SqzFile("A", 0, 2, 2) + SqzLabel("LATE") + SqzEnd);
  ASSERT_NE(reader, nullptr);
  reader->FirstEntry();
  EXPECT_TRUE(sb::ExtraPropertyLine(*reader).empty());
  // This step passes the member's two data bytes, then the label block, and stops at the end mark,
  // so the label becomes known as the walk ends.
  reader->NextEntry();
  EXPECT_TRUE(reader->AtEnd);
  EXPECT_EQ(sb::ExtraPropertyLine(*reader), "Vol. Label: LATE");
}

TEST_F(SqzReaderTest, MethodsAndLongNames) {
  std::string file = SqzHeader(0);
  // Methods 0 to 4 have texts of their own; 5 is the first that must read as unknown.
  for (int method = 0; method <= 5; ++method)
    file += SqzFile("M" + std::to_string(method), method, 0);
  file += SqzFile(std::string(237, 'N'), 2, 0) + SqzEnd;  // header size 255
  sb::ArchiveReader* reader = DetectBytes(file);
  ASSERT_NE(reader, nullptr);
  Rows methods;
  std::string lastName;
  reader->FirstEntry();
  while (!reader->AtEnd) {
    methods.push_back(reader->Entry.Method.str());
    lastName = reader->Entry.Name.str();
    reader->NextEntry();
  }
  EXPECT_EQ(methods, (Rows{"Stored    ", "Meth. 1   ", "Meth. 2   ", "Meth. 3   ", "Meth. 4   ",
                           "Unknown   ", "Meth. 2   "}));
  // The entry keeps 127 of the 237 characters. The checks from here on run after the walk has
  // ended and rely on the entry still holding the last member.
  EXPECT_EQ(lastName, std::string(127, 'N'));
  EXPECT_EQ(sb::CrcField(reader->Entry), "0A3F00FF");
  EXPECT_EQ(sb::StampField(reader->Entry), "23:59:58 31 Dec 1994");
}

TEST_F(SqzReaderTest, SelfExtractorWindow) {
  std::string archive = SqzHeader(0) + SqzFile("IN.TXT", 0, 0) + SqzEnd;
  // The archive is accepted behind a stub of 20550 to 24999 bytes; the pairs test both ends and
  // their neighbours outside.
  ExpectSelfExtractorWindow(dir_, archive,
                            {{20549, false}, {20550, true}, {24999, true}, {25000, false}},
                            Rows{"IN.TXT"});
  EXPECT_EQ(DetectBytes(std::string(21000, '\0') + archive), nullptr);  // no "MZ"
  // Four characters of the signature are too few, while the six of "HLSQZ1" are enough to be
  // detected, as the last test shows.
  EXPECT_EQ(DetectBytes("HLSQ"), nullptr);
}

TEST_F(SqzReaderTest, HostileSizesEndTheWalk) {
  // The next block lies at the member's start plus these 27 bytes plus the packed size. A size of
  // -27 leads back to the same header and would list it for ever, FFFFFFE2h is -30 and lands 3
  // bytes before it, and 7FFFFFF0h overflows a signed 32-bit offset. HOSTILE itself is still
  // listed, but LAST is not.
  const std::int32_t headerLength = 2 + 18 + 7;  // of the member named HOSTILE
  struct Case {
    const char* what;
    std::int32_t size;
  } cases[] = {
      {"cancels the header", -headerLength},
      {"points back", -headerLength - 30},
      {"FFFFFFE2h", static_cast<std::int32_t>(0xFFFFFFE2u)},
      {"beyond 31 bits", 0x7FFFFFF0},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader =
        DetectBytes(SqzHeader(0) + SqzFile("FIRST", 0, 0) + SqzFile("HOSTILE", 0, c.size) +
                    SqzFile("LAST", 0, 0) + SqzEnd);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(WalkNames(*reader), (Rows{"FIRST", "HOSTILE"})) << c.what;
    EXPECT_FALSE(reader->FileIsOpen());
  }
}

TEST_F(SqzReaderTest, BlocksCutByTheEndOfTheFile) {
  std::string start = SqzHeader(0) + SqzFile("WHOLE", 0, 0);
  // A member counts when its header and name are complete. The first cut leaves 4 of the 7 name
  // characters, the second ends inside the packed size, and the label keeps just "CUT" after its 3
  // + 9 bytes, which must not show up as a label.
  struct Case {
    const char* what;
    std::string tail;
  } cases[] = {
      {"no end mark", ""},
      {"file header without its name", SqzFile("CUT.TXT", 0, 0).substr(0, 24)},
      {"file header without its sizes", SqzFile("CUT.TXT", 0, 0).substr(0, 5)},
      {"special block without its size", std::string(1, '\x05')},
      {"label cut inside its text", SqzLabel("CUT LABEL").substr(0, 15)},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = DetectBytes(start + c.tail);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(WalkNames(*reader), Rows{"WHOLE"}) << c.what;
    EXPECT_TRUE(sb::ExtraPropertyLine(*reader).empty()) << c.what;
  }
  // An archive header cut short holds no members.
  sb::ArchiveReader* reader = DetectBytes("HLSQZ1");
  // Detection succeeds on the six signature characters alone, so a caller can get a reader for an
  // archive whose walk yields nothing.
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(WalkRows(*reader).empty());
}

}  // namespace
}  // namespace sbtest
