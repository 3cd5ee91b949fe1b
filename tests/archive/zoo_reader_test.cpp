/*
 * Checks how ZOO archives are detected, walked and listed, on ready-made fixture files and on
 * archives built byte by byte in memory. The builders put a header in front of directory entries
 * that are chained by offsets from the archive's start; the bytes go to a scratch file, detection
 * yields a reader, and walking that reader gives rows to compare. The reader has state: detection
 * alone leaves a default long name, and a walk or a summary replaces it from the header text. The
 * built entries stand back to back without member data, so their offsets follow from their index
 * alone.
 */
#include "archive/zoo_reader.h"

#include <gtest/gtest.h>

#include "archive/reader_walk.h"

namespace sbtest {
namespace {

using Rows = std::vector<std::string>;

// The text must stay within the first 20 bytes, because the two numbers at 20 and 24 are written
// over whatever stands there; the default text takes 18. The rest of the 34 bytes stays zero.
std::string ZooHeader(std::uint32_t firstEntry, const std::string& text = "ZOO 2.10 Archive.\x1A") {
  std::string header(34, '\0');
  header.replace(0, text.size(), text);
  PutU32(header, 20, 0xFDC4A7DC);
  PutU32(header, 24, firstEntry);
  return header;
}

// A 51-byte directory entry; offsets count from the archive's start.
std::string ZooEntry(const std::string& name, std::uint32_t next, std::int32_t compSize,
                     int method = 1, int deleted = 0) {
  // The name field starts at 38 and has 13 bytes. A longer name would make the string grow past 51
  // bytes and shift the entries behind it away from the offsets of EntryAt.
  std::string entry(51, '\0');
  PutU32(entry, 0, 0xFDC4A7DC);
  entry[4] = 1;
  entry[5] = static_cast<char>(method);
  PutU32(entry, 6, next);
  // The year counts from 1980, so 14 gives 1994; month and day fill the lower nine bits.
  PutU16(entry, 14, (14 << 9) | (12 << 5) | 31);   // 31 Dec 1994
  // Seconds are stored halved: 29 stands for the 58 that the rows show.
  PutU16(entry, 16, (23 << 11) | (59 << 5) | 29);  // 23:59:58
  // The checksum, which the rows print as 0A3F. With the size 999 below it is the same in each
  // built entry, so expected rows can repeat it.
  PutU16(entry, 18, 0x0A3F);
  PutU32(entry, 20, 999);
  PutU32(entry, 24, static_cast<std::uint32_t>(compSize));
  entry[30] = static_cast<char>(deleted);
  entry.replace(38, name.size(), name);
  return entry;
}

// Ends a chain: the compressed size of 0 is what stops the walk. It still carries the entry tag
// and the full 51 bytes.
std::string ZooClosing() {
  return ZooEntry("", 0, 0, 0);
}

// A chain of entries at 34, 85, 136, ...: each entry's next offset is given.
std::string ZooChain(const std::vector<std::pair<std::string, std::uint32_t>>& entries) {
  // Each entry gets compressed size 1, since 0 would end the walk at that entry.
  std::string archive = ZooHeader(34);
  for (const auto& [name, next] : entries) archive += ZooEntry(name, next, 1);
  return archive + ZooClosing();
}

// Index 0 gives 34, right behind the header, and index 2 gives 34 + 102 = 136. An index equal to
// the number of entries is the offset of the closing entry.
std::uint32_t EntryAt(int index) {
  return 34 + 51 * static_cast<std::uint32_t>(index);
}

class ZooReaderTest : public ReaderKindTest {
 protected:
  // Each call writes the same file name, so a test finishes with one reader before it asks for the
  // next.
  sb::ArchiveReader* DetectBytes(const std::string& bytes) {
    return Detect(dir_.Write("A.ZOO", bytes));
  }
  ScratchDir dir_;
};

// The columns are name, original size, compressed size, method, time and date, checksum padded to
// eight characters, an empty column here, and the note on deleted members.
const Rows PlainArchive = {
    "README.TXT|200|200|Stored|23:59:58 31 Dec 1994|04A0    ||",
    "PROG.C|5000|2100|LZW-compr.|08:30:00 15 Jun 1993|8A63    ||",
    "OLD.BAK|300|120|LZW-compr.|05:06:08 04 Mar 1992|4AF5    ||Deleted",
};

TEST_F(ZooReaderTest, GeneratedArchives) {
  struct Case {
    const char* fixture;
    bool selfExtracting;
    std::int32_t position;
    Rows rows;
    const char* longName;
  } cases[] = {
      {"archive/zoo_plain.zoo", false, 0, PlainArchive, "ZOO 2.10"},
      {"archive/zoo_sfx.exe", true, 2450, PlainArchive, "ZOO 2.10"},
      {"archive/zoo_empty.zoo", false, 0, {}, "ZOO 1.50"},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = Detect(FixturePath(c.fixture));
    // The cast of a null pointer is null too, so this also catches an archive that was not
    // detected at all.
    ASSERT_NE(dynamic_cast<sb::ZooReader*>(reader), nullptr) << c.fixture;
    EXPECT_EQ(reader->ShortName.str(), "ZOO");
    EXPECT_EQ(reader->UnpackerRow, 9);
    // Before the walk the long name is still the default; the version appears only after WalkRows
    // below, so the order of these checks matters.
    EXPECT_EQ(reader->LongName.str(), "ZOO");
    EXPECT_EQ(reader->SelfExtracting, c.selfExtracting) << c.fixture;
    EXPECT_EQ(reader->Position, c.position) << c.fixture;
    EXPECT_EQ(WalkRows(*reader), c.rows) << c.fixture;
    EXPECT_EQ(reader->LongName.str(), c.longName) << c.fixture;
    EXPECT_FALSE(reader->Secured);
    EXPECT_FALSE(reader->HasPaths);
    EXPECT_TRUE(sb::ExtraPropertyLine(*reader).empty());
    // The walk has to close the file when it reaches the end.
    EXPECT_FALSE(reader->FileIsOpen());
  }
}

TEST_F(ZooReaderTest, AgreesWithLsar) {
  sb::ArchiveReader* reader = Detect(FixturePath("archive/zoo_plain.zoo"));
  ASSERT_NE(reader, nullptr);
  Rows ours;
  // The rows are reduced by ListerFields first, so that both sides hold the same columns.
  for (const std::string& row : WalkRows(*reader)) ours.push_back(ListerFields(row));
  EXPECT_EQ(ours, LsarMembers(FixturePath("archive/zoo_plain.zoo"), "ZooCRC16"));
}

TEST_F(ZooReaderTest, SummarizeSettlesTheHeaderText) {
  sb::ArchiveReader* reader = Detect(FixturePath("archive/zoo_sfx.exe"));
  ASSERT_NE(reader, nullptr);
  // A summary reads the header text without using up the walk: the entry stays empty, the end is
  // not reached, and WalkRows afterwards still lists the members from the first one.
  reader->Summarize();
  EXPECT_EQ(reader->LongName.str(), "ZOO 2.10");
  EXPECT_EQ(reader->Position, 2450);
  EXPECT_FALSE(reader->AtEnd);
  EXPECT_TRUE(reader->Entry.Name.empty());
  EXPECT_EQ(WalkRows(*reader), PlainArchive);
}

TEST_F(ZooReaderTest, SelfExtractorWindow) {
  std::string archive = ZooChain({{"IN.TXT", EntryAt(1)}});
  // The chain's offsets count from where "ZOO" was found.
  ExpectSelfExtractorWindow(
      dir_, archive, {{2399, false}, {2400, true}, {2499, true}, {2500, false}}, Rows{"IN.TXT"});
  // Offset 2450 lies inside the accepted range of 2400 to 2499, so it is the missing "MZ" that
  // makes detection fail.
  EXPECT_EQ(DetectBytes(std::string(2450, '\0') + archive), nullptr);  // no "MZ"
}

TEST_F(ZooReaderTest, ClosingEntryAndDeletedMembers) {
  // The sizes claim 5 bytes of data, but the next entry follows at once: the walk goes by the next
  // offsets and not by the sizes. AFTER is linked correctly and still stays unlisted, because
  // EMPTY in front of it ends the walk.
  std::string archive = ZooHeader(34) + ZooEntry("GONE", EntryAt(1), 5, 1, 1) +
                        ZooEntry("KEPT", EntryAt(2), 5, 0) + ZooEntry("EMPTY", EntryAt(3), 0) +
                        ZooEntry("AFTER", EntryAt(4), 5) + ZooClosing();
  sb::ArchiveReader* reader = DetectBytes(archive);
  ASSERT_NE(reader, nullptr);
  // A member of compressed size 0 reads as the closing entry.
  EXPECT_EQ(WalkRows(*reader), (Rows{"GONE|999|5|LZW-compr.|23:59:58 31 Dec 1994|0A3F    ||Deleted",
                                     "KEPT|999|5|Stored|23:59:58 31 Dec 1994|0A3F    ||"}));
}

TEST_F(ZooReaderTest, MethodsOutsideTheTable) {
  // Method 2 is the first one behind the known 0 and 1, and 255 is the largest value the byte can
  // hold.
  sb::ArchiveReader* reader = DetectBytes(ZooHeader(34) + ZooEntry("A", EntryAt(1), 1, 2) +
                                          ZooEntry("B", EntryAt(2), 1, 255) + ZooClosing());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(WalkMethods(*reader), (Rows{"Unknown   ", "Unknown   "}));
}

// An entry is listed before its next offset is judged, so the entry with the bad offset still
// appears. The next offset must lie at or behind the end of the current entry: for A at 34 that is
// 85, and 34 + 50 = 84 already ends the walk. This rule keeps a looping chain from being walked
// forever.
TEST_F(ZooReaderTest, ChainsThatDoNotLeadForwardEnd) {
  struct Case {
    const char* what;
    std::string archive;
    Rows names;
  } cases[] = {
      {"forward", ZooChain({{"A", EntryAt(1)}, {"B", EntryAt(2)}}), {"A", "B"}},
      {"skips ahead", ZooChain({{"A", EntryAt(2)}, {"SKIPPED", EntryAt(2)}}), {"A"}},
      {"to itself",
       ZooChain({{"A", EntryAt(1)}, {"B", EntryAt(1)}, {"C", EntryAt(3)}}),
       {"A", "B"}},
      {"back to the first",
       ZooChain({{"A", EntryAt(1)}, {"B", EntryAt(2)}, {"C", EntryAt(0)}}),
       {"A", "B", "C"}},
      {"into its own entry", ZooChain({{"A", EntryAt(0) + 50}}), {"A"}},
      {"back to the archive header", ZooChain({{"A", 0}}), {"A"}},
      {"beyond 31 bits", ZooChain({{"A", 0xFFFFFFF0u}}), {"A"}},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = DetectBytes(c.archive);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(WalkNames(*reader), c.names) << c.what;
    EXPECT_FALSE(reader->FileIsOpen());
  }
}

TEST_F(ZooReaderTest, FirstEntryOffsetInsideTheHeader) {
  // 33 is the last byte of the 34-byte header. The walk lists nothing, yet the long name is still
  // taken from the header.
  for (std::uint32_t first : {0u, 1u, 33u}) {
    std::string archive = ZooHeader(first) + ZooEntry("A", EntryAt(1), 1) + ZooClosing();
    sb::ArchiveReader* reader = DetectBytes(archive);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(WalkRows(*reader).empty()) << first;
    EXPECT_EQ(reader->LongName.str(), "ZOO 2.10");
  }
}

TEST_F(ZooReaderTest, HeadersCutByTheEndOfTheFile) {
  std::string start = ZooHeader(34) + ZooEntry("WHOLE", EntryAt(1), 1);
  // 50 is one byte short of a whole entry; with 0 the offset of WHOLE leads exactly to the end of
  // the file. A partial entry is dropped without a row.
  for (std::size_t cut : {0u, 1u, 30u, 50u}) {
    sb::ArchiveReader* reader = DetectBytes(start + ZooEntry("CUT", EntryAt(2), 1).substr(0, cut));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(WalkNames(*reader), Rows{"WHOLE"}) << cut;
  }
  // An archive header cut short lists nothing and keeps the default name.
  sb::ArchiveReader* reader = DetectBytes("ZOO 2.10 Archive.");
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(WalkRows(*reader).empty());
  EXPECT_EQ(reader->LongName.str(), "ZOO");
}

}  // namespace
}  // namespace sbtest
