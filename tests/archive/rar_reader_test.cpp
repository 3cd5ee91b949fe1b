#include "archive/rar_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "archive/reader_kind_checks.h"
#include "archive/reader_walk.h"
#include "archive_test_support.h"

namespace sbtest {
namespace {

using Rows = std::vector<std::string>;
using Lines = std::vector<std::string>;

const Rows Rar15Plain = {
    "HELLO.TXT|24|24|Stored    |12:30:44 15 Aug 1994|1FFDD790||",
    "src\\|0|0|Stored    |08:59:58 31 Dec 1995|00000000||",
    "src\\MAIN.C|30|30|Stored    |08:59:58 31 Dec 1995|B74211A5||",
};
const Rows Rar50Plain = {
    "HELLO.TXT|24|24|Stored    |12:30:44 15 Aug 1994|1FFDD790||",
    "src/|0|0|Stored    |08:59:58 31 Dec 1995|00000000||",
    "src/MAIN.C|30|30|Stored    |08:59:58 31 Dec 1995|B74211A5||",
    // "Ünïcode.txt" in code page 437.
    "\x9An\x8B"
    "code.txt|24|24|Stored    |08:59:58 31 Dec 1995|1FFDD790||",
};
const Rows Rar14Plain = {
    "HELLO.TXT|24|24|Stored    |12:30:44 15 Aug 1994|0753    ||",
    "DOC\\MAIN.C|30|30|Normal    |08:59:58 31 Dec 1995|09AD    ||",
};

class RarReaderTest : public KindBytesTest {
 protected:
  RarReaderTest() : KindBytesTest("A.RAR") {}
};

// The fixtures of tools/make_rar_fixtures.py: members, compressor, the
// four properties and the lines that RAR adds.
TEST_F(RarReaderTest, GeneratedArchives) {
  TimeZone zone("UTC");
  struct Case {
    const char* fixture;
    sb::RarReader::Format format;
    ListingFacts facts;
  } cases[] = {
      {"archive/rar15_plain.rar",
       sb::RarReader::Format::Rar15,
       {0, Rar15Plain, "RAR 2.9", false, false, true, {}}},
      {"archive/rar_sfx.exe",
       sb::RarReader::Format::Rar15,
       {6000, Rar15Plain, "RAR 2.9", false, true, true, {}}},
      {"archive/rar15_flags.rar",
       sb::RarReader::Format::Rar15,
       {0,
        {"SECRET.DAT|24|16|Normal    |12:30:44 15 Aug 1994|1FFDD790|-AV|",
         "NAME.TXT|24|24|Best      |08:59:58 31 Dec 1995|1FFDD790|-AV|"},
        "RAR 2.9",
        true,
        false,
        false,
        {" Archive   : Solid, multi-volume, has a comment, encrypted members"}}},
      {"archive/rar15_enchead.rar",
       sb::RarReader::Format::Rar15,
       {0,
        {},
        "RAR",
        false,
        false,
        false,
        {" Listing   : Headers are encrypted, members not shown"}}},
      {"archive/rar50_plain.rar",
       sb::RarReader::Format::Rar50,
       {0, Rar50Plain, "RAR 5.0", false, false, true, {}}},
      {"archive/rar_winsfx.exe",
       sb::RarReader::Format::Rar50,
       {26624, Rar50Plain, "RAR 5.0", false, true, true, {}}},
      {"archive/rar50_flags.rar",
       sb::RarReader::Format::Rar50,
       {0,
        {"SECRET.DAT|24|32|Normal    |12:30:44 15 Aug 1994|1FFDD790||"},
        "RAR 5.0",
        true,
        false,
        false,
        {" Archive   : Solid, multi-volume, has a comment, encrypted members"}}},
      {"archive/rar50_enchead.rar",
       sb::RarReader::Format::Rar50,
       {0,
        {},
        "RAR",
        false,
        false,
        false,
        {" Listing   : Headers are encrypted, members not shown"}}},
      {"archive/rar14_plain.rar",
       sb::RarReader::Format::Rar14,
       {0, Rar14Plain, "RAR 1.3", false, false, true, {}}},
      {"archive/rar14_flags.rar",
       sb::RarReader::Format::Rar14,
       {0,
        Rar14Plain,
        "RAR 1.3",
        true,
        false,
        true,
        {" Archive   : Solid, multi-volume, has a comment"}}},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = Detect(FixturePath(c.fixture));
    auto* rar = dynamic_cast<sb::RarReader*>(reader);
    ASSERT_NE(rar, nullptr) << c.fixture;
    EXPECT_EQ(rar->ArchiveFormat(), c.format) << c.fixture;
    EXPECT_EQ(reader->ShortName.str(), "RAR");
    EXPECT_EQ(reader->UnpackerRow, 11);
    ExpectListingFacts(*reader, c.facts, c.fixture);
  }
}

// The properties are settled by a quiet walk as well as by the listing.
TEST_F(RarReaderTest, SummarizeSettlesTheProperties) {
  sb::ArchiveReader* reader = DetectSummarized(FixturePath("archive/rar15_flags.rar"));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->LongName.str(), "RAR 2.9");
  EXPECT_TRUE(reader->Secured);
  EXPECT_TRUE(reader->Traits.Solid && reader->Traits.MultiVolume && reader->Traits.HasComment);
  EXPECT_EQ(WalkRows(*reader).size(), 2u);
}

// The walk keeps the record typed: the encrypted member, the UTF-8 name.
TEST_F(RarReaderTest, RecordFields) {
  sb::ArchiveReader* reader = Detect(FixturePath("archive/rar15_flags.rar"));
  ASSERT_NE(reader, nullptr);
  reader->FirstEntry();
  EXPECT_TRUE(reader->Entry.Encrypted);
  EXPECT_EQ(reader->Entry.MethodCode, '3');
  reader->NextEntry();
  EXPECT_FALSE(reader->Entry.Encrypted);
  reader = Detect(FixturePath("archive/rar50_plain.rar"));
  ASSERT_NE(reader, nullptr);
  std::vector<std::string> utf8;
  reader->FirstEntry();
  while (!reader->AtEnd) {
    if (reader->Entry.Encoding == sb::NameEncoding::Utf8) utf8.push_back(reader->Entry.Utf8Name);
    reader->NextEntry();
  }
  EXPECT_EQ(utf8, (std::vector<std::string>{"", "", "",
                                            "\xC3\x9Cn\xC3\xAF"
                                            "code.txt"}));
}

// A RAR 1.5 archive of one stored, empty member whose name field is field,
// marked as holding a Unicode name.
std::string Rar15WithName(const std::string& field) {
  std::string archive("Rar!\x1A\x07\x00", 7);
  archive += std::string("\0\0\x73\0\0\x0D\0", 7) + std::string(6, '\0');
  std::string file(32, '\0');
  file[2] = '\x74';
  PutU16(file, 3, 0x8200);
  PutU16(file, 5, static_cast<std::uint16_t>(32 + field.size()));
  file[24] = 29;
  file[25] = '0';
  PutU16(file, 26, static_cast<std::uint16_t>(field.size()));
  return archive + file + field + std::string("\0\0\x7B\0\x40\x07\0", 7);
}

// The packed Unicode form after a plain name: each of its four operations,
// UTF-16 pairs, and the forms that do not unpack, which leave the plain
// name.
TEST_F(RarReaderTest, PackedUnicodeNames) {
  std::string zero(1, '\0');
  struct Case {
    const char* what;
    std::string field;
    std::string utf8;  // empty: the plain name stands
    std::string name;  // as code page 437 shows it
  } cases[] = {
      {"one byte under a zero high byte", "A.TXT" + zero + zero + std::string("\x00\xC9\x00", 3),
       "\xC3\x89", "\x90"},
      {"under the high byte, then a run", "x.txt" + zero + "\x04\x70\x1F\x02", "\xD0\x9F.txt",
       "?.txt"},
      // The run takes the plain name's bytes at the places it fills: '_' and
      // 'A', plus 10h under the high byte 04h.
      {"two bytes, a corrected run", "__AB" + zero + "\x04\xB0\x34\x12\x80\x10",
       "\xE1\x88\xB4\xD1\xAF\xD1\x91", "???"},
      {"a pair of surrogates", "_" + zero + std::string("\x00\xA0\x3D\xD8\x00\xDE", 6),
       "\xF0\x9F\x98\x80", "?"},
      {"a zero high byte alone", "NAME.TXT" + zero + zero, "", "NAME.TXT"},
      {"cut inside an operation", "CUT.TXT" + zero + zero + "\x80\x41", "", "CUT.TXT"},
      {"a run past the plain name", "AB" + zero + zero + "\xC0\x05", "", "AB"},
      {"a lone surrogate", "LONE" + zero + zero + std::string("\x80\x00\xD8", 3), "", "LONE"},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = DetectBytes(Rar15WithName(c.field));
    ASSERT_NE(reader, nullptr) << c.what;
    reader->FirstEntry();
    ASSERT_FALSE(reader->AtEnd) << c.what;
    EXPECT_EQ(reader->Entry.Utf8Name, c.utf8) << c.what;
    EXPECT_EQ(reader->Entry.Name.str(), c.name) << c.what;
    EXPECT_EQ(reader->Entry.Encoding,
              c.utf8.empty() ? sb::NameEncoding::Cp437 : sb::NameEncoding::Utf8)
        << c.what;
  }
  // The generated archive: the names that lsar and 7z show too.
  sb::ArchiveReader* reader = Detect(FixturePath("archive/rar15_unicode.rar"));
  ASSERT_NE(reader, nullptr);
  std::vector<std::string> names;
  reader->FirstEntry();
  while (!reader->AtEnd) {
    names.push_back(reader->Entry.Utf8Name.empty() ? reader->Entry.Name.str()
                                                   : reader->Entry.Utf8Name);
    reader->NextEntry();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"\xC3\x9Cn\xC3\xAF"
                                             "code.txt",
                                             "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5"
                                             "\xD1\x82.txt",
                                             "\xE6\x97\xA5\xE6\x9C\xAC\xD1\x80\xD1\x81.txt",
                                             "BROKEN.TXT"}));
}

// A program that merely holds the marker (as an unpacker does) is no
// self-extractor: the main header after it must carry a right CRC. A file
// whose first bytes are the marker is taken on the marker alone.
TEST_F(RarReaderTest, MarkersWithoutAnArchive) {
  std::string rar15 = ReadFile(FixturePath("archive/rar15_plain.rar"));
  std::string rar50 = ReadFile(FixturePath("archive/rar50_plain.rar"));
  std::string program = MzStub(3000);
  std::string marker15("Rar!\x1A\x07\x00", 7);
  std::string marker50("Rar!\x1A\x07\x01\x00", 8);
  struct Case {
    std::string bytes;
    bool rar;
  } cases[] = {
      {program + marker15 + std::string(40, 'x'), false},
      {program + marker50 + std::string(40, 'x'), false},
      {program + "RE~^" + std::string(40, '\0'), false},
      {program + rar15, true},
      {program + rar50, true},
      {marker15 + std::string(10, '\0'), true},
      {"Rar!" + std::string(20, '\0'), false},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = DetectBytes(c.bytes);
    EXPECT_EQ(dynamic_cast<sb::RarReader*>(reader) != nullptr, c.rar) << c.bytes.size();
    if (reader != nullptr) WalkRows(*reader);
  }
}

// A chain whose sizes lead nowhere ends: a block of size 0 and one pointing
// back into itself.
TEST_F(RarReaderTest, BrokenChainsEnd) {
  std::string rar15 = ReadFile(FixturePath("archive/rar15_plain.rar"));
  std::string zeroSize = rar15;
  PutU16(zeroSize, 7 + 13 + 5, 0);  // the first file block's size
  sb::ArchiveReader* reader = DetectBytes(zeroSize);
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(WalkRows(*reader).empty());
  std::string back = rar15;
  PutU32(back, 7 + 13 + 7, 0xFFFFFFF0u);  // a data size that wraps
  reader = DetectBytes(back);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(WalkRows(*reader).size(), 1u);
}

// The names and sizes that lsar (RAR 1.5 to 4.x) and 7z (RAR 5) list.
TEST_F(RarReaderTest, AgreesWithLsarAnd7z) {
  int compared = 0;
  if (::sbtest::HaveProgram("/usr/bin/lsar")) {
    for (const char* fixture :
         {"archive/rar15_plain.rar", "archive/rar15_flags.rar", "archive/rar_sfx.exe",
          "describer/DIZ.RAR", "archive/real/patool_t.rar"}) {
      std::string path = FixturePath(fixture);
      EXPECT_EQ(WalkPathsAndSizes(path), LsarPathsAndSizes(path)) << fixture;
      ++compared;
    }
  }
  if (::sbtest::HaveProgram("/usr/bin/7z")) {
    for (const char* fixture : {"archive/rar50_plain.rar", "archive/rar_winsfx.exe"}) {
      std::string path = FixturePath(fixture);
      EXPECT_EQ(WalkPathsAndSizes(path), SevenZipPathsAndSizes(path)) << fixture;
      ++compared;
    }
  }
  if (compared == 0) GTEST_SKIP() << ::sbtest::MissingProgramMark << "lsar and 7z";
}

}  // namespace
}  // namespace sbtest
