#include "archive/ace_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "archive/archive_lines.h"
#include "archive/reader_kind_checks.h"
#include "archive/reader_walk.h"
#include "archive_test_support.h"

namespace sbtest {
namespace {

using Rows = std::vector<std::string>;
using Lines = std::vector<std::string>;

const Rows Ace1Plain = {
    "HELLO.TXT|25|25|Stored    |12:30:44 15 Aug 1994|EE7D3D4E||",
    "SRC\\|0|0|Stored    |08:59:58 31 Dec 1995|00000000||",
    "SRC\\MAIN.C|30|30|Stored    |08:59:58 31 Dec 1995|B74211A5||",
};

const Rows Ace2Plain = {
    "DOCS\\|0|0|V20 -m3   |12:30:44 15 Aug 1994|00000000||",
    "DOCS\\README.TXT|25|20|V20 -m1   |12:30:44 15 Aug 1994|EE7D3D4E||",
    "DOCS\\MAIN.C|30|24|LZ77 -m3  |08:59:58 31 Dec 1995|B74211A5||",
    "TINY.TXT|2|2|Stored    |08:59:58 31 Dec 1995|3224B088||",
};

// Where ace1_plain.ace's first file header starts: its main header, without
// comment and with an empty AV string, is 4 + 27 bytes long.
constexpr std::size_t FirstFileHeader = 31;

class AceReaderTest : public KindBytesTest {
 protected:
  AceReaderTest() : KindBytesTest("A.ACE") {}
};

// The fixtures of tools/make_ace_ha_fixtures.py and patool's real t.ace:
// members, compressor, the four properties and the lines that ACE adds.
TEST_F(AceReaderTest, GeneratedAndRealArchives) {
  TimeZone zone("UTC");
  struct Case {
    const char* fixture;
    ListingFacts facts;
  } cases[] = {
      {"archive/ace1_plain.ace", {0, Ace1Plain, "ACE 1.0", false, false, true, {}}},
      {"archive/ace_sfx.exe",
       {5000, {Ace1Plain[0], Ace1Plain[2]}, "ACE 1.0", false, true, true, {}}},
      {"archive/ace1_flags.ace",
       {0,
        {"SECRET.DAT|25|16|LZ77 -m5  |12:30:44 15 Aug 1994|EE7D3D4E|-AV|",
         "NOTE.TXT|25|25|Stored    |08:59:58 31 Dec 1995|EE7D3D4E|-AV|"},
        "ACE 1.0",
        true,
        false,
        false,
        {" Archive   : Solid, multi-volume, has a comment, encrypted members"}}},
      {"archive/ace2_plain.ace",
       {0, Ace2Plain, "ACE 2.0", false, false, true, {" Archive   : Solid"}}},
      {"archive/ace_winsfx.exe",
       {26624, Ace2Plain, "ACE 2.0", false, true, true, {" Archive   : Solid"}}},
      // WinACE's AV string of an unregistered copy verifies nobody.
      {"archive/real/patool_t.ace",
       {0,
        {"t\\|0|0|V20 -m3   |13:44:36 04 Aug 2012|00000000||",
         "t\\t.txt|2|2|Stored    |13:46:52 04 Aug 2012|3224B088||"},
        "ACE 2.0",
        false,
        false,
        true,
        {" Archive   : Solid"}}},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = Detect(FixturePath(c.fixture));
    ASSERT_NE(dynamic_cast<sb::AceReader*>(reader), nullptr) << c.fixture;
    EXPECT_EQ(reader->ShortName.str(), "ACE");
    EXPECT_EQ(reader->UnpackerRow, 12);
    ExpectListingFacts(*reader, c.facts, c.fixture);
  }
}

// The quiet walk settles the properties as the listing does.
TEST_F(AceReaderTest, SummarizeSettlesTheProperties) {
  sb::ArchiveReader* reader = DetectSummarized(FixturePath("archive/ace2_plain.ace"));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->LongName.str(), "ACE 2.0");
  EXPECT_TRUE(reader->Traits.Solid);
  EXPECT_EQ(WalkRows(*reader).size(), 4u);
}

// The typed record: the method code is ACE's own, the CRC 32 bits wide, the
// encrypted member marked.
TEST_F(AceReaderTest, RecordFields) {
  sb::ArchiveReader* reader = Detect(FixturePath("archive/ace1_flags.ace"));
  ASSERT_NE(reader, nullptr);
  reader->FirstEntry();
  EXPECT_TRUE(reader->Entry.Encrypted);
  EXPECT_EQ(reader->Entry.MethodCode, 1);
  EXPECT_EQ(reader->Entry.Crc.Width, 32);
  EXPECT_EQ(reader->Entry.Security, sb::SecurityMark::Authenticity);
  reader->NextEntry();
  EXPECT_FALSE(reader->Entry.Encrypted);
  EXPECT_EQ(reader->Entry.MethodCode, 0);
  reader = Detect(FixturePath("archive/ace2_plain.ace"));
  ASSERT_NE(reader, nullptr);
  reader->FirstEntry();
  EXPECT_EQ(reader->Entry.MethodCode, 2);
  EXPECT_EQ(reader->Entry.Security, sb::SecurityMark::None);
}

// A member that goes on in the next volume, or comes from the one before,
// makes the archive multi-volume even where the main header does not say.
TEST_F(AceReaderTest, SplitMembersAreMultiVolume) {
  std::string plain = ReadFile(FixturePath("archive/ace1_plain.ace"));
  for (std::uint16_t split : {0x1000, 0x2000}) {
    std::string bytes = plain;
    PutU16(bytes, FirstFileHeader + 5, static_cast<std::uint16_t>(0x0001 | split));
    sb::ArchiveReader* reader = DetectBytes(bytes);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(WalkRows(*reader).size(), 3u);
    EXPECT_EQ(sb::TraitLines(reader->Traits), Lines{" Archive   : Multi-volume"}) << split;
  }
}

// A program that merely holds the signature is no self-extractor: the main
// header around it must carry a right CRC. A file with the signature at 7
// and a main header's type is taken on that alone.
TEST_F(AceReaderTest, SignaturesWithoutAnArchive) {
  std::string ace = ReadFile(FixturePath("archive/ace1_plain.ace"));
  std::string program = MzStub(3000);
  std::string broken = ace;
  broken[0] ^= 0x55;  // the main header's CRC
  struct Case {
    std::string bytes;
    bool ace;
  } cases[] = {
      {program + std::string(7, 'x') + "**ACE**" + std::string(40, 'x'), false},
      {program + broken, false},
      {program + ace, true},
      {std::string(7, '\0') + "**ACE**" + std::string(30, '\0'), true},
      {std::string(4, '\0') + "\x01" + std::string(2, '\0') + "**ACE**" + std::string(30, '\0'),
       false},
      {"**ACE**" + std::string(40, '\0'), false},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = DetectBytes(c.bytes);
    EXPECT_EQ(dynamic_cast<sb::AceReader*>(reader) != nullptr, c.ace) << c.bytes.size();
    if (reader != nullptr) WalkRows(*reader);
  }
}

// RAR is asked before ACE, ACE before HA: a self-extractor that carries
// both a RAR and an ACE archive is RAR; an ACE archive whose header CRC
// reads "HA" is ACE.
TEST_F(AceReaderTest, TheKindsBeforeAndAfter) {
  std::string ace = ReadFile(FixturePath("archive/ace1_plain.ace"));
  std::string rar = ReadFile(FixturePath("archive/rar15_plain.rar"));
  sb::ArchiveReader* reader = DetectBytes(MzStub(3000) + rar + ace);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->ShortName.str(), "RAR");
  reader = DetectBytes(MzStub(3000) + ace + rar);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->ShortName.str(), "RAR");
  std::string ha = ace;
  ha.replace(0, 2, "HA");
  reader = DetectBytes(ha);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->ShortName.str(), "ACE");
}

// A chain whose sizes lead nowhere ends: a header of size 0, a data size
// that runs past the file, a header too short for a file's fields.
TEST_F(AceReaderTest, BrokenChainsEnd) {
  std::string plain = ReadFile(FixturePath("archive/ace1_plain.ace"));
  struct Case {
    std::size_t at;
    std::uint32_t value;
    bool wide;
    std::size_t rows;
  } cases[] = {
      {FirstFileHeader + 2, 0, false, 0},
      {FirstFileHeader + 7, 0xFFFFFFF0u, true, 1},
      {FirstFileHeader + 2, 20, false, 0},
  };
  for (const Case& c : cases) {
    std::string bytes = plain;
    if (c.wide)
      PutU32(bytes, c.at, c.value);
    else
      PutU16(bytes, c.at, static_cast<std::uint16_t>(c.value));
    sb::ArchiveReader* reader = DetectBytes(bytes);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(WalkRows(*reader).size(), c.rows) << c.at;
  }
}

// What file(1) reads of the main header: the version needed to unpack and
// the archive's flags, as the compressor and the archive line give them.
TEST_F(AceReaderTest, AgreesWithFile) {
  SB_NEED_PROGRAM("/usr/bin/file");
  for (const char* fixture : {"archive/ace1_plain.ace", "archive/ace1_flags.ace",
                              "archive/ace2_plain.ace", "archive/real/patool_t.ace"}) {
    std::string path = FixturePath(fixture);
    std::string theirs = RunCommand("/usr/bin/file", {"-b", path}).out;
    sb::ArchiveReader* reader = Detect(path);
    ASSERT_NE(reader, nullptr) << fixture;
    WalkRows(*reader);
    std::string version = reader->LongName.str().substr(4);  // "1.0" of "ACE 1.0"
    version.erase(version.find('.'), 1);
    EXPECT_NE(theirs.find("version " + version + " to extract"), std::string::npos) << theirs;
    auto says = [&theirs](const char* word) { return theirs.find(word) != std::string::npos; };
    EXPECT_EQ(says("solid"), reader->Traits.Solid) << fixture;
    EXPECT_EQ(says("multi-volume"), reader->Traits.MultiVolume) << fixture;
    EXPECT_EQ(says("contains comment"), reader->Traits.HasComment) << fixture;
    EXPECT_EQ(says("locked"), reader->Secured) << fixture;
  }
}

// The paths, packed and original sizes that Debian's unace 1.2b lists for
// the ACE 1 fixtures (it reads no ACE 2 archive).
TEST_F(AceReaderTest, AgreesWithUnace) {
  SB_NEED_PROGRAM("/usr/bin/unace");
  for (const char* fixture : {"archive/ace1_plain.ace", "archive/ace1_flags.ace",
                              "archive/ace_sfx.exe", "describer/DIZ.ACE"}) {
    std::string path = FixturePath(fixture);
    ASSERT_NE(Detect(path), nullptr) << fixture;
    std::vector<std::string> ours = WalkItems(path, [](const sb::ArchiveEntry& entry) {
      return ListerPath(entry) + " " + std::to_string(entry.CompSize) + " " +
             std::to_string(entry.OrigSize);
    });
    // "dd.mm.yy|hh:mm|   packed|     size|ratio| name", '*' before the name
    // of an encrypted member.
    RunOutput run = RunCommand("/usr/bin/unace", {"v", path});
    std::vector<std::string> theirs;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::istringstream parts(line);
      for (std::string part; std::getline(parts, part, '|');) fields.push_back(part);
      if (fields.size() != 6 || fields[0].size() != 8 || fields[0][2] != '.') continue;
      auto trimmed = [](std::string text) {
        text.erase(0, text.find_first_not_of(' '));
        return text;
      };
      std::string name = fields[5].substr(1);
      theirs.push_back(name + " " + trimmed(fields[2]) + " " + trimmed(fields[3]));
    }
    EXPECT_EQ(ours, theirs) << fixture << "\n" << run.out;
  }
}

}  // namespace
}  // namespace sbtest
