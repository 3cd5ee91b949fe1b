// The CP/M kinds: LBR libraries, squeezed (SQ) files, crunched and CrLZH
// files, from tools/make_cpm_fixtures.py; what they refuse; and how they
// agree with lsar.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/crunch_reader.h"
#include "archive/lbr_reader.h"
#include "archive/lsar_json.h"
#include "archive/reader_kind_checks.h"
#include "archive/reader_walk.h"
#include "archive/sq_reader.h"
#include "archive_test_support.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

// The file's name gives no kind away.
class CpmReadersTest : public KindBytesTest {
 protected:
  CpmReadersTest() : KindBytesTest("FILE.DAT") {}
};

TEST_F(CpmReadersTest, GeneratedFiles) {
  struct Case {
    const char* fixture;
    const char* shortName;
    const char* longName;
    std::uint16_t row;
    Rows rows;
  } cases[] = {
      {"archive/cpm_plain.lbr",
       "LBR",
       "LBR",
       16,
       {
           "README.TXT|198|256|Stored    |08:59:58 31 Dec 1995|A21D    ||",
           "HELLO.TXT|-1|128|Squeezed  |12:30:44 15 Aug 1994|F0EA    ||",
           "MAIN.C|-1|128|Crunched  | Unsupported format |F6FA    ||",
           "DATA.DOC|-1|128|CrLZH     |08:59:58 31 Dec 1995|B4FE    ||",
       }},
      {"archive/cpm_old.lbr",
       "LBR",
       "LBR",
       16,
       {
           "HELLO.TXT|28|128|Stored    | Unsupported format |B78B    ||",
           "PROG.COM|128|128|Stored    | Unsupported format |B52B    ||",
       }},
      {"archive/hello.tqt",
       "SQ",
       "SQ",
       17,
       {"HELLO.TXT|-1|107|Squeezed  | Unsupported format |08D2    ||"}},
      // The comment and date after the name are no part of it.
      {"archive/readme.tqt",
       "SQ",
       "SQ",
       17,
       {"README.TXT|-1|228|Squeezed  | Unsupported format |44E6    ||"}},
      {"archive/main.cz",
       "CRU",
       "Crunch 2.0",
       18,
       {"MAIN.C|-1|33|Crunched  | Unsupported format |||"}},
      {"archive/main1.cz",
       "CRU",
       "Crunch 1.0",
       18,
       {"MAIN.C|-1|21|Crunched  | Unsupported format |||"}},
      {"archive/data.dyc",
       "CRU",
       "CrLZH 2.0",
       18,
       {"DATA.DOC|-1|21|CrLZH     | Unsupported format |||"}},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = Detect(FixturePath(c.fixture));
    ASSERT_NE(reader, nullptr) << c.fixture;
    EXPECT_EQ(reader->ShortName.str(), c.shortName) << c.fixture;
    EXPECT_EQ(reader->LongName.str(), c.longName) << c.fixture;
    EXPECT_EQ(reader->UnpackerRow, c.row) << c.fixture;
    EXPECT_EQ(reader->Position, 0);
    // The quiet walk first, as the describer does, then the listing.
    reader->Summarize();
    EXPECT_FALSE(reader->AtEnd);
    EXPECT_EQ(reader->Position, 0);
    EXPECT_EQ(WalkRows(*reader), c.rows) << c.fixture;
    EXPECT_FALSE(reader->Secured || reader->SelfExtracting || reader->HasPaths) << c.fixture;
    EXPECT_TRUE(sb::TraitLines(reader->Traits).empty()) << c.fixture;
  }
}

// SQ2's file from the methods folder (../shared): FA FF, the name SQ2 kept
// (".LIC" of a LICENSE without an extension, as unarc-rs's test reads it),
// its date in text and as a DOS stamp, then SQ's checksum and tree. The
// stamp is the time lsar reads from the trailer of SQ's license.sq of the
// same file; the checksum is SQ's too.
TEST_F(CpmReadersTest, Sq2IsASqueezedFileWithItsDate) {
  const fs::path sq2 =
      fs::path(SB_SOURCE_DIR) / ".." / "shared" / "methods" / "qqq" / "license.sq2";
  if (!fs::exists(sq2)) GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  sb::ArchiveReader* reader = Detect(sq2.string());
  ASSERT_NE(dynamic_cast<sb::SqReader*>(reader), nullptr);
  EXPECT_EQ(reader->ShortName.str(), "SQ");
  EXPECT_EQ(reader->LongName.str(), "SQ2");
  EXPECT_EQ(reader->UnpackerRow, 17);
  EXPECT_EQ(WalkRows(*reader), (Rows{".LIC|-1|6723|Squeezed  |23:08:26 16 May 2024|EB93    ||"}));
}

// A packed member keeps the library's name as its stored path and the
// signature's second byte as its method code.
TEST_F(CpmReadersTest, PackedMembersKeepTheLibraryName) {
  sb::ArchiveReader* reader = Detect(FixturePath("archive/cpm_plain.lbr"));
  ASSERT_NE(dynamic_cast<sb::LbrReader*>(reader), nullptr);
  std::vector<std::string> stored;
  std::vector<unsigned> codes;
  reader->FirstEntry();
  while (!reader->AtEnd) {
    stored.push_back(reader->Entry.StoredPath);
    codes.push_back(reader->Entry.MethodCode);
    reader->NextEntry();
  }
  EXPECT_EQ(stored, (Rows{"README.TXT", "HELLO.TQT", "MAIN.CZ", "DATA.DYC"}));
  EXPECT_EQ(codes, (std::vector<unsigned>{0, 0xFF, 0xFE, 0xFD}));
}

// A member whose header says squeezed but whose name does not (or the other
// way round) is listed as stored under its own name.
TEST_F(CpmReadersTest, NameAndHeaderMustAgree) {
  std::string library = ReadFile(FixturePath("archive/cpm_plain.lbr"));
  // The squeezed member's directory entry is the third; its extension "TQT"
  // at 2 * 32 + 9 becomes "TXT", and the stored README's becomes "TQT".
  library[2 * 32 + 10] = 'X';
  library[1 * 32 + 10] = 'Q';
  sb::ArchiveReader* reader = DetectBytes(library);
  ASSERT_NE(reader, nullptr);
  Rows rows = WalkRows(*reader);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[0].starts_with("README.TQT|198|256|Stored    |")) << rows[0];
  EXPECT_TRUE(rows[1].starts_with("HELLO.TXT|107|128|Stored    |")) << rows[1];
}

// The two-byte signatures are weak: the name after them must be an 8.3 name
// of printable characters ended in time, and the structure after it must
// hold. None of these is taken by any kind.
TEST_F(CpmReadersTest, TextAndLookalikesAreRefused) {
  std::string sq = ReadFile(FixturePath("archive/hello.tqt"));
  std::string crunch = ReadFile(FixturePath("archive/main.cz"));
  auto with = [](std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
  };
  std::string tooManyNodes = sq;
  PutU16(tooManyNodes, 14, 257);
  std::string linkOutside = sq;
  PutU16(linkOutside, 16, 200);
  std::string longName = "\x76\xFF\x12\x34" + std::string(200, 'A') + std::string(1, '\0');
  std::string lbrText = std::string(1, '\0') + std::string(11, ' ') + std::string(116, 'x');
  const std::string cases[] = {
      "\x76\xFFHello, this is text that happens to start so.\r\n",
      "\x76\xFF\x00\x00HELLO.TXT and a sentence without an end",
      std::string("\x76\xFF\x00\x00", 4) + "HELLOWORLD.TXT" + std::string(3, '\0'),
      std::string("\x76\xFF\x00\x00", 4) + "HELLO.TEXT" + std::string(3, '\0'),
      std::string("\x76\xFF\x00\x00", 4) + "" + std::string(3, '\0'),
      std::string("\x76\xFF\x00\x00HEL\x01O.TXT", 13) + std::string(3, '\0'), longName,
      tooManyNodes, linkOutside, sq.substr(0, 15),  // the tree cut off
      with(crunch, 20, '\x30'),                     // a reference revision of 3.0
      with(crunch, 21, '\x05'),                     // a significant revision of 0.5
      crunch.substr(0, 21),                         // the revision bytes cut off
      with(crunch, 1, '\xFC'),                      // no signature of the three
      // SQ2's signature before text, before fields with no ^Z after them,
      // and before a tree of too many nodes.
      "\xFA\xFFHello, this is text that happens to start so.\r\n",
      std::string("\xFA\xFF"
                  "A.TXT\0"
                  "01/01/90\0\0 and on",
                  22),
      std::string("\xFA\xFF"
                  "A.TXT\0"
                  "01/01/90\0\0\x1A"
                  "\0\0\0\0\0\0\x2C\x01",
                  27),
      lbrText,                          // an LBR directory entry without the rest
      lbrText + std::string(128, 'y'),  // whose next entries hold no status
  };
  int i = 0;
  for (const std::string& bytes : cases) {
    EXPECT_EQ(DetectBytes(bytes), nullptr) << "case " << i;
    ++i;
  }
}

// The walks end on truncated and looping libraries: a directory that claims
// more sectors than the file has, a member index past the end.
TEST_F(CpmReadersTest, DamagedLibrariesEnd) {
  std::string library = ReadFile(FixturePath("archive/cpm_plain.lbr"));
  std::string huge = library;
  PutU16(huge, 14, 0xFFFF);
  sb::ArchiveReader* reader = DetectBytes(huge);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(WalkRows(*reader).size(), 4u);
  // Cut inside the entry of the fourth member, after the deleted one.
  std::string cut = library.substr(0, 128 + 40);
  reader = DetectBytes(cut);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(WalkRows(*reader).size(), 3u);
  std::string farIndex = library;
  PutU16(farIndex, 2 * 32 + 12, 0xFFFF);
  reader = DetectBytes(farIndex);
  ASSERT_NE(reader, nullptr);
  Rows rows = WalkRows(*reader);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[1].starts_with("HELLO.TQT|107|128|Stored    |")) << rows[1];
}

// CP/M day numbers count from 1 January 1978; a year before 1980 has no DOS
// stamp.
TEST_F(CpmReadersTest, DayNumbers) {
  std::string library = ReadFile(FixturePath("describer/DIZ.LBR"));
  struct Case {
    std::uint16_t day;
    const char* stamp;
  } cases[] = {
      {731, "08:59:58 01 Jan 1980"},  {790, "08:59:58 29 Feb 1980"}, {8036, "08:59:58 01 Jan 2000"},
      {6574, "08:59:58 31 Dec 1995"}, {1, " Unsupported format "},   {730, " Unsupported format "},
      {0, " Unsupported format "},
  };
  for (const Case& c : cases) {
    std::string dated = library;
    PutU16(dated, 32 + 18, 0);      // no creation date
    PutU16(dated, 32 + 20, c.day);  // the change date
    sb::ArchiveReader* reader = DetectBytes(dated);
    ASSERT_NE(reader, nullptr);
    reader->FirstEntry();
    EXPECT_EQ(sb::StampField(reader->Entry), c.stamp) << c.day;
  }
}

// lsar reads all three kinds: the same members, sizes and (for LBR) CRCs.
// lsar counts CP/M days from 1979, a year later than CP/M does, so times
// are left out; a crunched name is cut by lsar after three characters of
// its extension, with what follows it.
TEST_F(CpmReadersTest, AgreesWithLsar) {
  SB_NEED_PROGRAM("/usr/bin/lsar") << " (package unar)";
  for (const char* fixture :
       {"archive/cpm_plain.lbr", "archive/cpm_old.lbr", "archive/cpm_packed.lbr",
        "archive/hello.tqt", "archive/main1.cz", "archive/data.dyc", "describer/DIZ.LBR"}) {
    std::string path = FixturePath(fixture);
    RunOutput run = RunCommand("/usr/bin/lsar", {"-j", path}, {"TZ=UTC"});
    JsonValue json;
    ASSERT_TRUE(JsonParser(run.out).Parse(json)) << fixture;
    Rows theirs;
    if (const JsonValue* contents = json.Find("lsarContents")) {
      for (const JsonValue& item : contents->items) {
        const JsonValue* size = item.Find("XADFileSize");
        const JsonValue* crc = item.Find("LBRCRC16");
        std::string name = item.Find("XADFileName")->text;
        // lsar does not look into a CrLZH member of a library.
        if (name == "DATA.DYC" || name == "TEXT.TYT") continue;
        if (item.Find("CrunchType") != nullptr) name = name.substr(0, name.find('['));
        theirs.push_back(name + " " +
                         std::to_string(size ? static_cast<long long>(size->number) : -1) + " " +
                         (crc ? sb::CrcText16(static_cast<std::uint16_t>(crc->number)) : ""));
      }
    }
    Rows ours;
    sb::ArchiveReader* reader = Detect(path);
    ASSERT_NE(reader, nullptr) << fixture;
    reader->FirstEntry();
    while (!reader->AtEnd) {
      const sb::ArchiveEntry& entry = reader->Entry;
      bool lbr = reader->ShortName.str() == "LBR";
      // lsar gives no size and no CRC for a packed member.
      if (!lbr || entry.MethodCode != 0xFD)
        ours.push_back(entry.Name.str() + " " + std::to_string(entry.OrigSize) + " " +
                       (lbr && entry.MethodCode == 0 ? sb::CrcField(entry) : ""));
      reader->NextEntry();
    }
    for (std::string& row : ours)
      while (!row.empty() && row.back() == ' ') row.pop_back();
    for (std::string& row : theirs)
      while (!row.empty() && row.back() == ' ') row.pop_back();
    EXPECT_EQ(ours, theirs) << fixture;
  }
}

}  // namespace
}  // namespace sbtest
