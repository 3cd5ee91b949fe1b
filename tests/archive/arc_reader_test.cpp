/*
 * Checks the ARC reader against real archives and against small ones put together from ArcMember
 * and ArcEnd. A test passes a fixture or a scratch file to Detect, then compares the members
 * walked and the reader's properties with fixed values or with what lsar lists. The later tests
 * bend the built archives: unusual methods, sizes that lead nowhere and headers cut short, where
 * the walk has to end by itself.
 */
#include "archive/arc_reader.h"

#include <gtest/gtest.h>

#include "archive/reader_walk.h"

namespace sbtest {
namespace {

using Rows = std::vector<std::string>;

// A 29-byte ARC member header and its data.
std::string ArcMember(int method, const std::string& name, std::int32_t compSize,
                      std::uint32_t origSize = 10, std::size_t dataBytes = 0) {
  // compSize is only what the header claims, while dataBytes is what really follows it. Keeping
  // them apart lets a test claim a size that the file does not have.
  std::string header(29, '\0');
  header[0] = '\x1A';
  header[1] = static_cast<char>(method);
  // Replaces as many bytes as it inserts, so the header stays 29 long. A name of up to 12
  // characters leaves a zero before the size field at 15.
  header.replace(2, name.size(), name);
  PutU32(header, 15, static_cast<std::uint32_t>(compSize));
  // The year counts from 1980, so 14 is 1994; in the time below, seconds are stored in steps of
  // two, so 29 is 58.
  PutU16(header, 19, (14 << 9) | (12 << 5) | 31);   // 31 Dec 1994
  PutU16(header, 21, (23 << 11) | (59 << 5) | 29);  // 23:59:58
  PutU16(header, 23, 0x00FF);
  PutU32(header, 25, origSize);
  return header + std::string(dataBytes, 'd');
}

// The explicit length keeps the zero byte, at which a plain literal would end. The mark looks like
// a member header with method 0.
const std::string ArcEnd("\x1A\0", 2);

class ArcReaderTest : public ReaderKindTest {
 protected:
  ScratchDir dir_;
};

// Shared by the plain archive and the self-extractor, which must list the same members although
// one starts at 0 and the other at 8600.
const Rows MethodsArchive = {
    "CRUNCH.TXT|3590|797|Crunched  |12:00:10 02 Jan 1995|30B7    ||",
    "PACKED.TXT|352|8|Packed    |08:30:00 15 Jun 1993|40AA    ||",
    "STORED.BIN|300|300|Stored    |23:59:58 31 Dec 1994|CCCD    ||",
};

TEST_F(ArcReaderTest, RealArchivesOfArc) {
  struct Case {
    const char* fixture;
    bool selfExtracting;
    std::int32_t position;
    Rows rows;
  } cases[] = {
      {"archive/arc_meth.arc", false, 0, MethodsArchive},
      {"archive/arc_sq.arc",
       false,
       0,
       {"SQUASH.TXT|3280|547|Squased   |05:06:08 04 Mar 1992|B4C1    ||"}},
      {"archive/arc_sfx.exe", true, 8600, MethodsArchive},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = Detect(FixturePath(c.fixture));
    ASSERT_NE(dynamic_cast<sb::ArcReader*>(reader), nullptr) << c.fixture;
    EXPECT_EQ(reader->ShortName.str(), "ARC");
    EXPECT_EQ(reader->UnpackerRow, 1);
    EXPECT_EQ(reader->Position, c.position) << c.fixture;
    EXPECT_EQ(reader->SelfExtracting, c.selfExtracting) << c.fixture;
    EXPECT_EQ(WalkRows(*reader), c.rows) << c.fixture;
    // Checked after the walk, as a method above 11 would have changed the name on the way; these
    // archives have none.
    EXPECT_EQ(reader->LongName.str(), "ARC/PAK/ARC7");
    EXPECT_FALSE(reader->Secured);
    EXPECT_FALSE(reader->HasPaths);
    EXPECT_TRUE(sb::ExtraPropertyLine(*reader).empty());
    EXPECT_FALSE(reader->FileIsOpen());
  }
}

TEST_F(ArcReaderTest, AgreesWithLsar) {
  for (const char* fixture :
       {"archive/arc_meth.arc", "archive/arc_sq.arc", "archive/arc_sfx.exe"}) {
    sb::ArchiveReader* reader = Detect(FixturePath(fixture));
    ASSERT_NE(reader, nullptr) << fixture;
    Rows ours;
    // ListerFields brings our rows into the form that LsarMembers returns, so the two lists can be
    // compared whole.
    for (const std::string& row : WalkRows(*reader)) ours.push_back(ListerFields(row));
    EXPECT_EQ(ours, LsarMembers(FixturePath(fixture), "ARCCRC16")) << fixture;
  }
}

// The byte 1Ah is enough unless "HP" or "ST" follows. Half a signature ("H") or a mixture ("SP")
// still counts as ARC.
TEST_F(ArcReaderTest, PlainTestLeavesHyperSignaturesAlone) {
  struct Case {
    std::string head;
    bool arc;
  } cases[] = {
      {"\x1A", true},  // the bytes after it read as zero: an archive without members
      {"\x1AHP", false}, {"\x1AST", false},   {"\x1AH", true},
      {"\x1ASP", true},  {"\x1B\x08", false}, {"MZ", false},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = Detect(dir_.Write("A.ARC", c.head));
    // A null reader casts to null, so a refused case passes whether nothing or another kind took
    // the file.
    EXPECT_EQ(dynamic_cast<sb::ArcReader*>(reader) != nullptr, c.arc) << c.head;
    if (c.arc) {
      EXPECT_EQ(reader->Position, 0);
      EXPECT_TRUE(WalkRows(*reader).empty()) << c.head;
    }
  }
}

TEST_F(ArcReaderTest, SelfExtractorWindow) {
  // The member carries the three data bytes that its header claims, so the end mark lies where the
  // walk looks for it. The cases below test both edges of the window: 8400 and 8999 are in, 8399
  // and 9000 are out.
  std::string archive = ArcMember(2, "A.TXT", 3, 3, 3) + ArcEnd;
  // at is where "it?" starts; the archive follows it.
  ExpectSelfExtractorWindow(dir_, archive,
                            {{8399, false}, {8400, true}, {8999, true}, {9000, false}},
                            Rows{"A.TXT"}, std::string("it?\0", 4));
  // Without "MZ" the text is no self-extractor.
  std::string plain(8500, '\0');
  // 8500 lies inside the window accepted above, which leaves the missing "MZ" as the difference.
  plain += std::string("it?\0", 4) + archive;
  EXPECT_EQ(Detect(dir_.Write("PLAIN", plain)), nullptr);
}

TEST_F(ArcReaderTest, PakAndArc7Methods) {
  std::string file = ArcMember(1, "ONE", 0) + ArcMember(2, "TWO", 0) + ArcMember(10, "TEN", 0) +
                     ArcMember(11, "ELEVEN", 0) + ArcMember(12, "TWELVE", 0) +
                     ArcMember(0x7F, "HIGH", 0) + ArcEnd;
  sb::ArchiveReader* reader = Detect(dir_.Write("PAK.ARC", file));
  ASSERT_NE(reader, nullptr);
  Rows methods;
  reader->FirstEntry();
  // The name is checked member by member because it changes during the walk: indexes 0 to 3 are
  // methods 1, 2, 10 and 11, index 4 is method 12, and ARC7 then stays.
  for (int i = 0; !reader->AtEnd; ++i) {
    methods.push_back(reader->Entry.Method.str());
    // The compressor is named ARC7 only once a method above 11 has been met.
    EXPECT_EQ(reader->LongName.str(), i < 4 ? "ARC/PAK/ARC7" : "ARC7") << i;
    reader->NextEntry();
  }
  EXPECT_EQ(methods, (Rows{"Stored    ", "Stored    ", "Crushed   ", "Distill   ", "Unknown   ",
                           "Unknown   "}));
  // Entry still holds a member's CRC after the end. 0x00FF shows that leading zeros are kept and
  // the field is filled to eight characters.
  EXPECT_EQ(sb::CrcField(reader->Entry), "00FF    ");
}

TEST_F(ArcReaderTest, SummarizeSettlesArc7AndRestoresTheStart) {
  std::string file = ArcMember(2, "A", 0) + ArcMember(12, "B", 0) + ArcEnd;
  sb::ArchiveReader* reader = Detect(dir_.Write("X.ARC", file));
  ASSERT_NE(reader, nullptr);
  // Has to walk as far as B, whose method 12 settles the name, and then put the reader back to its
  // start with an empty Entry, so that the walk below lists A again.
  reader->Summarize();
  EXPECT_EQ(reader->LongName.str(), "ARC7");
  EXPECT_EQ(reader->Position, 0);
  EXPECT_FALSE(reader->AtEnd);
  EXPECT_FALSE(reader->Quiet);
  EXPECT_TRUE(reader->Entry.Name.empty());
  EXPECT_EQ(WalkNames(*reader), (Rows{"A", "B"}));
  // The next detection starts from the default again.
  reader = Detect(dir_.Write("Y.ARC", ArcMember(2, "C", 0) + ArcEnd));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->LongName.str(), "ARC/PAK/ARC7");
}

TEST_F(ArcReaderTest, HostileSizesEndTheWalk) {
  struct Case {
    const char* what;
    std::int32_t size;
  } cases[] = {
      {"cancels the header", -29},          {"points back to the first header", -58},
      {"lands inside its own header", -10}, {"FFFFFFE2h", static_cast<std::int32_t>(0xFFFFFFE2u)},
      {"beyond 31 bits", 0x7FFFFFF0},
  };
  // HOSTILE's header starts at 29 and ends at 58, and the next one is sought at 58 plus the size:
  // -29 gives 29 again, -58 gives 0, -10 gives 48 and FFFFFFE2h, which is -30, gives 28. 7FFFFFF0h
  // plus 58 no longer fits in 31 bits. HOSTILE itself is still expected in the list; LAST is not.
  for (const Case& c : cases) {
    std::string file = ArcMember(2, "FIRST", 0) + ArcMember(2, "HOSTILE", c.size) +
                       ArcMember(2, "LAST", 0) + ArcEnd;
    sb::ArchiveReader* reader = Detect(dir_.Write("H.ARC", file));
    ASSERT_NE(reader, nullptr);
    // The member whose size leads nowhere is not listed, and nothing twice.
    EXPECT_EQ(WalkNames(*reader), (Rows{"FIRST", "HOSTILE"})) << c.what;
    EXPECT_FALSE(reader->FileIsOpen());
  }
}

TEST_F(ArcReaderTest, WalksAfterSummarizeListTheSameMembers) {
  // The quiet walk ends at the hostile size as the listing walk does; neither
  // keeps the other from reading the archive again.
  std::string file = ArcMember(2, "FIRST", 0) + ArcMember(12, "HOSTILE", -29) + ArcEnd;
  sb::ArchiveReader* reader = Detect(dir_.Write("S.ARC", file));
  ASSERT_NE(reader, nullptr);
  reader->Summarize();
  EXPECT_EQ(reader->LongName.str(), "ARC7");
  EXPECT_EQ(WalkNames(*reader), (Rows{"FIRST", "HOSTILE"}));
  // Summarize puts the start back itself, but after a listing walk the test does so by hand. The
  // start is 0 because the archive is a plain one.
  reader->Position = 0;
  reader->AtEnd = false;
  EXPECT_EQ(WalkNames(*reader), (Rows{"FIRST", "HOSTILE"}));
}

TEST_F(ArcReaderTest, HeaderCutByTheEndOfTheFile) {
  std::string whole = ArcMember(3, "WHOLE.TXT", 4, 9, 4);
  // The cuts leave the mark alone, mark and method, everything before the size field, and all but
  // the last byte of the 29. None of them may be listed as a member.
  for (std::size_t cut : {1u, 2u, 15u, 28u}) {
    std::string file = whole + ArcMember(3, "CUT.TXT", 0).substr(0, cut);
    sb::ArchiveReader* reader = Detect(dir_.Write("CUT.ARC", file));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(WalkNames(*reader), Rows{"WHOLE.TXT"}) << cut;
  }
  // An archive without its end mark ends where the file does.
  sb::ArchiveReader* reader = Detect(dir_.Write("NOEND.ARC", whole));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(WalkNames(*reader), Rows{"WHOLE.TXT"});
}

}  // namespace
}  // namespace sbtest
