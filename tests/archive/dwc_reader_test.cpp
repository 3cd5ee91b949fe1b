/*
 * Builds DWC archives byte by byte, or takes fixtures, and checks how they are recognised and
 * listed. DwcEntry makes 34-byte directory entries and DwcTrailer the 27 bytes that close the
 * file; detection looks for "DWC" at the very end, and the walk counts back from there to the
 * first entry. DetectBytes rewrites one scratch file per call, so a reader has to be walked before
 * the next call.
 */
#include "archive/dwc_reader.h"

#include <gtest/gtest.h>

#include "archive/arc_reader.h"
#include "archive/reader_walk.h"

namespace sbtest {
namespace {

using Rows = std::vector<std::string>;

// Zero fill ends a short name, and the number at offset 13 starts right behind the name field, so
// names should stay below 13 characters. No member data is written; compSize is just a claim in
// the entry.
std::string DwcEntry(const std::string& name, int method, std::uint32_t compSize = 5) {
  std::string entry(34, '\0');
  entry.replace(0, name.size(), name);
  PutU32(entry, 13, 1234);
  PutU32(entry, 17, 0x2EC2A9C0);
  PutU32(entry, 21, compSize);
  entry[29] = static_cast<char>(method);
  PutU16(entry, 32, 0xBEEF);
  return entry;
}

// 27 bytes whose entry count lies at offset 20, before "DWC".
std::string DwcTrailer(std::uint32_t count) {
  std::string trailer(27, '\0');
  PutU16(trailer, 0, 27);
  PutU16(trailer, 2, 34);
  PutU32(trailer, 20, count);
  trailer.replace(24, 3, "DWC");
  return trailer;
}

class DwcReaderTest : public ReaderKindTest {
 protected:
  sb::ArchiveReader* DetectBytes(const std::string& bytes) {
    return Detect(dir_.Write("A.DWC", bytes));
  }
  ScratchDir dir_;
};

const Rows PlainArchive = {
    "README.TXT|150|100|Meth. 1   | Unsupported format |63B2    ||",
    "GAME.EXE|20000|900|Meth. 2   | Unsupported format |16DA    ||",
    "DATA.BIN|77|77|Meth. 3   | Unsupported format |F70D    ||",
};

TEST_F(DwcReaderTest, GeneratedArchives) {
  struct Case {
    const char* fixture;
    bool selfExtracting;
    Rows rows;
  } cases[] = {
      {"archive/dwc_plain.dwc", false, PlainArchive},
      {"archive/dwc_sfx.exe", true, PlainArchive},
      {"archive/dwc_empty.dwc", false, {}},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = Detect(FixturePath(c.fixture));
    ASSERT_NE(dynamic_cast<sb::DwcReader*>(reader), nullptr) << c.fixture;
    EXPECT_EQ(reader->ShortName.str(), "DWC");
    EXPECT_EQ(reader->UnpackerRow, 3);
    EXPECT_EQ(reader->SelfExtracting, c.selfExtracting) << c.fixture;
    EXPECT_EQ(WalkRows(*reader), c.rows) << c.fixture;
    EXPECT_EQ(reader->LongName.str(), "DWC");
    EXPECT_FALSE(reader->Secured);
    EXPECT_FALSE(reader->HasPaths);
    EXPECT_TRUE(sb::ExtraPropertyLine(*reader).empty());
    EXPECT_FALSE(reader->FileIsOpen());
  }
}

TEST_F(DwcReaderTest, DetectionReadsTheEndOfTheFile) {
  std::string archive = DwcEntry("A", 1) + DwcTrailer(1);
  struct Case {
    const char* what;
    std::string bytes;
    bool dwc;
  } cases[] = {
      {"only the signature", "DWC", true},
      {"too short", "WC", false},
      {"far beyond the detection buffer", std::string(30000, 'x') + archive, true},
      {"signature not at the very end", archive + " ", false},
      {"lower case", "dwc", false},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = DetectBytes(c.bytes);
    EXPECT_EQ(dynamic_cast<sb::DwcReader*>(reader) != nullptr, c.dwc) << c.what;
    if (reader) {
      EXPECT_FALSE(reader->SelfExtracting) << c.what;
    }
  }
  // Kinds asked earlier win; ZOO, asked later, loses.
  EXPECT_NE(dynamic_cast<sb::ArcReader*>(DetectBytes("\x1A" + archive)), nullptr);
  EXPECT_NE(dynamic_cast<sb::DwcReader*>(DetectBytes("ZOO" + archive)), nullptr);
  // The filler pushes the trailer beyond the detection buffer, so the head and the end of the file
  // are judged apart: MZ at the front sets SelfExtracting, while the x filler above left it false.
  sb::ArchiveReader* reader = DetectBytes("MZ" + std::string(30000, 'x') + archive);
  ASSERT_NE(dynamic_cast<sb::DwcReader*>(reader), nullptr);
  EXPECT_TRUE(reader->SelfExtracting);
  EXPECT_EQ(WalkNames(*reader), Rows{"A"});
}

TEST_F(DwcReaderTest, EntryCountPlacesTheDirectory) {
  // The directory starts at file size - 27 - 34 * count. With "data" and three entries the file
  // has 133 bytes: count 3 gives 4, where ONE begins, and count 2 gives 38, where TWO begins.
  // Count 4 without "data" gives 129 - 27 - 136 = -34, and nothing is listed.
  std::string entries = DwcEntry("ONE", 1) + DwcEntry("TWO", 2) + DwcEntry("THREE", 3);
  struct Case {
    const char* what;
    std::string bytes;
    Rows names;
  } cases[] = {
      {"three entries", "data" + entries + DwcTrailer(3), {"ONE", "TWO", "THREE"}},
      {"a count below the entries", "data" + entries + DwcTrailer(2), {"TWO", "THREE"}},
      {"a count that reaches the first byte",
       std::string(34, 'z') + DwcTrailer(1),
       {"zzzzzzzzzzzzz"}},
      {"before the start of the file", entries + DwcTrailer(4), {}},
      {"far before the start", entries + DwcTrailer(0xFFFFFFFFu), {}},
      {"shorter than the trailer", "MZDWC", {}},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = DetectBytes(c.bytes);
    ASSERT_NE(reader, nullptr) << c.what;
    EXPECT_EQ(WalkNames(*reader), c.names) << c.what;
    EXPECT_FALSE(reader->FileIsOpen());
  }
}

TEST_F(DwcReaderTest, MethodsOutsideTheTable) {
  sb::ArchiveReader* reader =
      DetectBytes(DwcEntry("Z", 0) + DwcEntry("O", 1) + DwcEntry("F", 4) + DwcTrailer(3));
  ASSERT_NE(reader, nullptr);
  // Methods 0 and 4 lie just outside 1 to 3, the codes that PlainArchive shows by number, and
  // share one padded text.
  EXPECT_EQ(WalkMethods(*reader), (Rows{"Unknown   ", "Meth. 1   ", "Unknown   "}));
}

TEST_F(DwcReaderTest, SummarizeLeavesTheReaderReady) {
  sb::ArchiveReader* reader = Detect(FixturePath("archive/dwc_plain.dwc"));
  ASSERT_NE(reader, nullptr);
  reader->Summarize();
  EXPECT_FALSE(reader->AtEnd);
  EXPECT_FALSE(reader->Quiet);
  EXPECT_TRUE(reader->Entry.Name.empty());
  // Summarize must not use up entries: this walk still has to list from the first one.
  EXPECT_EQ(WalkRows(*reader), PlainArchive);
}

}  // namespace
}  // namespace sbtest
