/*
 * Checks the cabinet reader against fixtures, against deliberately damaged copies and against
 * other programs' listings. Each test has a file or byte string detected first, then walks the
 * reader it gets, or compares the walk's rows with expected ones. A walk starts with FirstEntry
 * and runs until AtEnd, and Entry holds the current member until NextEntry moves on. The damaged
 * copies are made by overwriting header fields of one good cabinet, so each differs from it in a
 * single respect.
 */
#include "archive/cab_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "archive/reader_kind_checks.h"
#include "archive/reader_walk.h"
#include "archive_test_support.h"

namespace sbtest {
namespace {

using Rows = std::vector<std::string>;
using Lines = std::vector<std::string>;

// The CRC column of a row is eight wide and stays blank for cabinet members.
const std::string NoCrc(8, ' ');

class CabReaderTest : public KindBytesTest {
 protected:
  CabReaderTest() : KindBytesTest("A.CAB") {}
};

// gcab's cabinets (tools/make_7z_cab_fixtures.sh) and the middle cabinet
// of a set (tools/make_cab_fixtures.py): members, methods with their
// windows, the folder's packed bytes with its first member, the set.
TEST_F(CabReaderTest, Cabinets) {
  struct Case {
    const char* fixture;
    Rows rows;
    Lines traits;
  } cases[] = {
      {"archive/cab_plain.cab",
       {"HELLO.TXT|26|88|Stored    |12:30:44 15 Aug 1994|" + NoCrc + "||",
        "src\\MAIN.C|62|0|Stored    |08:59:58 31 Dec 1995|" + NoCrc + "||",
        "EMPTY.TXT|0|0|Stored    |08:59:58 31 Dec 1995|" + NoCrc + "||"},
       {}},
      {"archive/cab_mszip.cab",
       {"HELLO.TXT|26|88|MSZIP     |12:30:44 15 Aug 1994|" + NoCrc + "||",
        "src\\MAIN.C|62|0|MSZIP     |08:59:58 31 Dec 1995|" + NoCrc + "||",
        "EMPTY.TXT|0|0|MSZIP     |08:59:58 31 Dec 1995|" + NoCrc + "||"},
       {}},
      {"archive/cab_set.cab",
       {"PART1.DAT|1000|40|LZX 21    |12:30:44 15 Aug 1994|" + NoCrc + "||",
        "src\\LZX.TXT|30|0|LZX 21    |08:59:58 31 Dec 1995|" + NoCrc + "||",
        "\x9An\x8B"
        "code.txt|24|50|Quantum 20|08:59:58 31 Dec 1995|" +
            NoCrc + "||",
        "PART3.DAT|5000|0|Quantum 20|12:30:44 15 Aug 1994|" + NoCrc + "||"},
       {" Archive   : Multi-volume"}},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = Detect(FixturePath(c.fixture));
    // The cast of a null reader is null too, so this one check covers both a refused file and a
    // reader of another kind.
    ASSERT_NE(dynamic_cast<sb::CabReader*>(reader), nullptr) << c.fixture;
    EXPECT_EQ(reader->ShortName.str(), "CAB");
    EXPECT_EQ(reader->UnpackerRow, 15);
    ExpectListingFacts(*reader, {0, c.rows, "Cabinet 1.3", false, false, true, c.traits},
                       c.fixture);
  }
  sb::ArchiveReader* reader = Detect(FixturePath("archive/cab_set.cab"));
  ASSERT_NE(reader, nullptr);
  std::vector<std::string> utf8;
  std::vector<std::uint16_t> codes;
  reader->FirstEntry();
  while (!reader->AtEnd) {
    utf8.push_back(reader->Entry.Utf8Name);
    codes.push_back(reader->Entry.MethodCode);
    reader->NextEntry();
  }
  // Only the name with bytes above 0x7F gets a UTF-8 form; plain ASCII names leave it empty. The
  // literal is split because the "c" of "code" would otherwise be read as another digit of the hex
  // escape.
  EXPECT_EQ(utf8, (std::vector<std::string>{"", "",
                                            "\xC3\x9Cn\xC3\xAF"
                                            "code.txt",
                                            ""}));
  // The high byte is the window and the low four bits the method: 0x1503 is LZX (3) with window
  // 0x15 = 21, 0x1442 is Quantum (2) with window 0x14 = 20.
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{0x1503, 0x1503, 0x1442, 0x1442}));
}

TEST_F(CabReaderTest, SummarizeSettlesTheProperties) {
  sb::ArchiveReader* reader = DetectSummarized(FixturePath("archive/cab_set.cab"));
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(reader->HasPaths);
  EXPECT_TRUE(reader->Traits.MultiVolume);
  // The summary does not use up the members: a listing after it still finds all four.
  EXPECT_EQ(WalkRows(*reader).size(), 4u);
}

// A file count that the entries do not fill, entries before the header's
// end, a name without its zero, a folder table beyond the file: each walk
// ends with what it could read.
TEST_F(CabReaderTest, DamagedCabinetsEnd) {
  const std::string plain = ReadFile(FixturePath("archive/cab_plain.cab"));
  // 0x2C is 44: the 36-byte header and one folder entry of 8 bytes.
  const std::size_t files = 0x2C;  // the first file entry of gcab's cabinet
  std::string manyFiles = plain;
  // Offset 28 holds the file count; only three entries are really there.
  PutU16(manyFiles, 28, 0xFFFF);
  std::string early = plain;
  // Offset 16 holds the position of the first file entry, and 20 lies within the 36-byte header.
  PutU32(early, 16, 20);
  // A file entry has 16 fixed bytes before its name, so the first name starts at 60 and runs on
  // without a zero to the end of the data.
  std::string endless = plain.substr(0, files + 16) + std::string(300, 'N');
  std::string folders = plain;
  // Offset 26 holds the folder count; at 8 bytes each, 65535 folders would need 524280 bytes.
  PutU16(folders, 26, 0xFFFF);
  std::string notCab = plain;
  notCab[25] = 2;  // version 2
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t members;
  } cases[] = {
      {"65535 files", manyFiles, 3},
      {"entries inside the header", early, 0},
      {"a name without its zero", endless, 0},
      {"65535 folders", folders, 3},
      {"the header alone", plain.substr(0, 36), 0},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = DetectBytes(c.bytes);
    ASSERT_NE(reader, nullptr) << c.what;
    EXPECT_EQ(WalkRows(*reader).size(), c.members) << c.what;
    reader->Summarize();
  }
  sb::ArchiveReader* reader = DetectBytes(folders);
  ASSERT_NE(reader, nullptr);
  // The first folder's entry is still read despite the false count, so method and packed size stay
  // right.
  EXPECT_EQ(WalkRows(*reader).front(),
            "HELLO.TXT|26|88|Stored    |12:30:44 15 Aug 1994|" + NoCrc + "||");
  EXPECT_EQ(DetectBytes(notCab), nullptr);
  // These 34 bytes carry the signature but are shorter than the header, whereas the 36 bytes of a
  // bare header above are accepted as an empty cabinet.
  EXPECT_EQ(DetectBytes("MSCF" + std::string(30, 'x')), nullptr);
}

// Names and sizes as cabextract -l, 7z l -slt and lsar -j list them (7z
// and lsar read no set whose other cabinets are missing).
TEST_F(CabReaderTest, AgreesWithCabextract7zAndLsar) {
  const char* whole[] = {"archive/cab_plain.cab", "archive/cab_mszip.cab", "describer/DIZ.CAB"};
  // Counts the comparisons made, so that one installed program is enough for the test to count as
  // run.
  int compared = 0;
  if (::sbtest::HaveProgram("/usr/bin/cabextract")) {
    for (const char* fixture : {"archive/cab_plain.cab", "archive/cab_mszip.cab",
                                "describer/DIZ.CAB", "archive/cab_set.cab"}) {
      std::string path = FixturePath(fixture);
      RunOutput run = RunCommand("/usr/bin/cabextract", {"-l", path});
      std::vector<std::string> theirs;
      std::istringstream lines(run.out);
      for (std::string line; std::getline(lines, line);) {
        // " size | date time | name"
        std::size_t first = line.find(" | ");
        // A missing first separator is passed on as npos, so the next line needs to test only the
        // second.
        std::size_t second = first == std::string::npos ? first : line.find(" | ", first + 3);
        if (second == std::string::npos || line.find("File size") != std::string::npos) continue;
        std::string size = line.substr(0, first);
        // Sizes are padded on the left; without the padding a line gives "HELLO.TXT 26", the form
        // the walk is compared in.
        size.erase(0, size.find_first_not_of(' '));
        theirs.push_back(line.substr(second + 3) + " " + size);
      }
      EXPECT_EQ(WalkPathsAndSizes(path), theirs) << fixture;
      ++compared;
    }
  }
  if (::sbtest::HaveProgram("/usr/bin/7z")) {
    for (const char* fixture : whole) {
      std::string path = FixturePath(fixture);
      EXPECT_EQ(WalkPathsAndSizes(path), SevenZipPathsAndSizes(path)) << fixture;
      ++compared;
    }
  }
  if (::sbtest::HaveProgram("/usr/bin/lsar")) {
    for (const char* fixture : whole) {
      std::string path = FixturePath(fixture);
      EXPECT_EQ(WalkPathsAndSizes(path), LsarPathsAndSizes(path)) << fixture;
      ++compared;
    }
  }
  if (compared == 0) GTEST_SKIP() << ::sbtest::MissingProgramMark << "cabextract, 7z and lsar";
}

}  // namespace
}  // namespace sbtest
