/*
 * Checks how 7z archives are recognised, walked and described, from fixtures, from altered copies
 * of them and from headers written byte by byte. A path or a byte string goes through detection,
 * which gives a reader or null; FirstEntry and NextEntry then fill the reader's one Entry until
 * AtEnd, and WalkRows turns that walk into text rows to compare. The expected row tables at the
 * top serve several tests, so a change to one reaches them all. Hand-made headers pass through
 * ArchiveAround first, because detection wants a signature header whose CRC is right. The last
 * test takes its expectations from 7z and lsar, where they are installed.
 */
#include "archive/sevenz_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>

#include "archive/reader_kind_checks.h"
#include "archive/reader_walk.h"
#include "archive_test_support.h"

namespace sbtest {
namespace {

using Rows = std::vector<std::string>;
using Lines = std::vector<std::string>;

// The literal is split because a hex escape takes in as many hex digits as follow: joined up, the
// c of "code" would be read as part of \x8B.
const std::string Unicode =
    "\x9An\x8B"
    "code.txt";  // "Ünïcode.txt" in code page 437
// As wide as the eight hex digits of a CRC, so a row without one keeps its columns.
const std::string NoCrc(8, ' ');

// Entries without data come first and have no CRC. Each member with data has packed bytes of its
// own here, 26 to 30 and 62 to 66, unlike in the solid table below.
const Rows SevenZipPlain = {
    "EMPTYDIR/|0|0|Stored    |03:04:06 02 Jan 1996|" + NoCrc + "||",
    "src/|0|0|Stored    |03:04:06 02 Jan 1996|" + NoCrc + "||",
    "EMPTY.TXT|0|0|Stored    |08:59:58 31 Dec 1995|" + NoCrc + "||",
    "HELLO.TXT|26|30|LZMA2     |12:30:44 15 Aug 1994|1B7C00F7||",
    "src/MAIN.C|62|66|LZMA2     |08:59:58 31 Dec 1995|9DA3933D||",
    Unicode + "|26|30|LZMA2     |12:30:44 15 Aug 1994|1B7C00F7||",
};
// Both members share one packed stream, whose 92 bytes are all counted at the first; the second
// shows 0. The sum over the rows is thus still the packed size of the archive.
const Rows SevenZipSolid = {
    "EMPTYDIR/|0|0|Stored    |03:04:06 02 Jan 1996|" + NoCrc + "||",
    "src/|0|0|Stored    |03:04:06 02 Jan 1996|" + NoCrc + "||",
    "EMPTY.TXT|0|0|Stored    |08:59:58 31 Dec 1995|" + NoCrc + "||",
    "HELLO.TXT|26|92|LZMA2     |12:30:44 15 Aug 1994|1B7C00F7||",
    "src/MAIN.C|62|0|LZMA2     |08:59:58 31 Dec 1995|9DA3933D||",
};

class SevenZipReaderTest : public KindBytesTest {
 protected:
  SevenZipReaderTest() : KindBytesTest("A.7Z") {}
};

// A 7z archive around a plain header: the signature header with its CRCs,
// no packed streams.
std::string ArchiveAround(const std::string& header) {
  // The signature header has 32 bytes: signature, version, a CRC at 8, then the next header's
  // offset at 12, size at 20 and CRC at 28. The offset stays zero, which means that the header
  // follows directly.
  std::string start(32, '\0');
  start.replace(0, 6, "7z\xBC\xAF\x27\x1C");
  start[7] = 4;
  // Fills the low half of a 64-bit size; the upper four bytes stay zero. A header of 22 bytes
  // gives 16 00 00 00 at 20.
  PutU32(start, 20, static_cast<std::uint32_t>(header.size()));
  PutU32(start, 28, Crc32Of(header));
  // Must come last: this CRC covers bytes 12 to 31, and so the size and the header CRC written
  // just above. Any later change there would make detection fail before the header is looked at.
  PutU32(start, 8, Crc32Of(start.substr(12, 20)));
  return start + header;
}

// The fixtures of tools/make_7z_cab_fixtures.sh: members, the four
// properties and the lines that 7z adds.
TEST_F(SevenZipReaderTest, RealArchives) {
  // 7z keeps its times in UTC and the rows show them in the zone in force, so the zone is fixed to
  // keep the stamps the same on every machine.
  TimeZone zone("UTC");
  struct Case {
    const char* fixture;
    Rows rows;
    bool paths;
    // Expected trait lines in order; an empty list means that the archive must add none.
    Lines traits;
  } cases[] = {
      {"archive/7z_plain.7z", SevenZipPlain, true, {}},
      {"archive/7z_solid.7z", SevenZipSolid, true, {" Archive   : Solid"}},
      {"archive/7z_methods.7z",
       {
           "COPY.TXT|25|25|Copy      |04:05:06 03 Feb 2001|7742E86E||",
           "DEFLATE.TXT|28|33|Deflate   |04:05:06 03 Feb 2001|8432386B||",
           "BZIP2.TXT|26|70|BZip2     |04:05:06 03 Feb 2001|1D481EAB||",
           "PPMD.TXT|25|29|PPMd      |04:05:06 03 Feb 2001|A63D2769||",
           "LZMA.TXT|25|31|LZMA      |04:05:06 03 Feb 2001|9E523FC3||",
           // The filter's name does not fit beside LZMA2.
           "ARM64.TXT|26|30|LZMA2     |04:05:06 03 Feb 2001|2FB3F4F6||",
           "BCJ2.TXT|25|44|LZMA+BCJ2 |04:05:06 03 Feb 2001|02C845F0||",
           "BCJ.TXT|24|28|LZMA2+BCJ |04:05:06 03 Feb 2001|6C063570||",
       },
       false,
       {}},
      {"archive/7z_encrypted_members.7z",
       {
           "src/|0|0|Stored    |03:04:06 02 Jan 1996|" + NoCrc + "||",
           "HELLO.TXT|26|96|LZMA2     |12:30:44 15 Aug 1994|1B7C00F7||",
           "src/MAIN.C|62|0|LZMA2     |08:59:58 31 Dec 1995|9DA3933D||",
       },
       true,
       {" Archive   : Solid, encrypted members"}},
      // The packed header, decoded, lists what a plain one does; the frame's
      // sizes still hold.
      {"archive/7z_packed_headers.7z",
       SevenZipSolid,
       true,
       {" Archive   : Solid", " Packed    : Members 92 bytes, headers 154 bytes"}},
      {"archive/7z_encrypted_headers.7z",
       {},
       false,
       {" Listing   : Headers are encrypted, members not shown",
        " Packed    : Members 96 bytes, headers 176 bytes"}},
      {"archive/7z_split.7z.001",
       {},
       false,
       {" Listing   : Headers are not in this file, members not shown"}},
      {"archive/real/patool_t.7z.001",
       {"t/t.txt|2|7|LZMA      |06:48:58 19 Feb 2010|3224B088||",
        "t/|0|0|Stored    |06:49:56 19 Feb 2010|" + NoCrc + "||"},
       true,
       {" Packed    : Members 7 bytes, headers 86 bytes"}},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = Detect(FixturePath(c.fixture));
    // Detection tries more than one kind of archive, so the type is checked too: a reader of
    // another kind must not pass for this one.
    ASSERT_NE(dynamic_cast<sb::SevenZipReader*>(reader), nullptr) << c.fixture;
    EXPECT_EQ(reader->ShortName.str(), "7Z");
    EXPECT_EQ(reader->UnpackerRow, 14);
    ExpectListingFacts(*reader, {0, c.rows, "7-Zip", false, false, c.paths, c.traits}, c.fixture);
  }
}

// The record keeps what the header holds: the UTF-8 name, the encrypted
// members, the coder's ID, no CRC where none is stored.
TEST_F(SevenZipReaderTest, RecordFields) {
  sb::ArchiveReader* reader = Detect(FixturePath("archive/7z_plain.7z"));
  ASSERT_NE(reader, nullptr);
  std::vector<std::string> utf8;
  std::vector<std::uint16_t> codes;
  reader->FirstEntry();
  ASSERT_FALSE(reader->AtEnd);
  // NoneKept tells a CRC that was not stored from a stored CRC of zero; the first entry is the
  // directory EMPTYDIR/.
  EXPECT_TRUE(reader->Entry.Crc.NoneKept);
  EXPECT_EQ(reader->Entry.Crc.Width, 0);
  while (!reader->AtEnd) {
    // Values are copied out before NextEntry, which puts the next member into the same Entry.
    utf8.push_back(reader->Entry.Utf8Name);
    codes.push_back(reader->Entry.MethodCode);
    EXPECT_EQ(reader->Entry.Encoding, sb::NameEncoding::Utf8);
    EXPECT_FALSE(reader->Entry.Encrypted);
    reader->NextEntry();
  }
  // Plain ASCII names leave Utf8Name empty. The sixth has the two letters that code page 437
  // writes as 9A and 8B, here in UTF-8 as C3 9C and C3 AF.
  EXPECT_EQ(utf8, (std::vector<std::string>{"", "", "", "", "",
                                            "\xC3\x9Cn\xC3\xAF"
                                            "code.txt"}));
  // 21h is the ID of LZMA2. The three entries without data have no coder, hence 0.
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{0, 0, 0, 0x21, 0x21, 0x21}));
  reader = Detect(FixturePath("archive/7z_encrypted_members.7z"));
  ASSERT_NE(reader, nullptr);
  std::vector<bool> encrypted;
  reader->FirstEntry();
  while (!reader->AtEnd) {
    encrypted.push_back(reader->Entry.Encrypted);
    reader->NextEntry();
  }
  // The directory has no data to encrypt, so its flag stays false in an archive whose other
  // members are encrypted.
  EXPECT_EQ(encrypted, (std::vector<bool>{false, true, true}));
}

TEST_F(SevenZipReaderTest, SummarizeSettlesTheProperties) {
  sb::ArchiveReader* reader = DetectSummarized(FixturePath("archive/7z_encrypted_members.7z"));
  ASSERT_NE(reader, nullptr);
  // Looked at before any walk: summarizing alone must have settled them. The walk below then shows
  // that summarizing does not use up the members.
  EXPECT_TRUE(reader->HasPaths);
  EXPECT_TRUE(reader->Traits.Solid && reader->Traits.EncryptedMembers);
  EXPECT_EQ(WalkRows(*reader).size(), 3u);
}

// Behind a small program in the head, and after the image of the ELF
// program that Debian's 7z writes with -sfx. A program that merely holds
// the signature is none: the signature header's CRC must be right.
TEST_F(SevenZipReaderTest, SelfExtractors) {
  TimeZone zone("UTC");
  std::string plain = ReadFile(FixturePath("archive/7z_plain.7z"));
  sb::ArchiveReader* reader = DetectBytes(MzStub(3000) + plain);
  ASSERT_NE(dynamic_cast<sb::SevenZipReader*>(reader), nullptr);
  EXPECT_TRUE(reader->SelfExtracting);
  // Position is where the signature stands, here right behind the 3000 bytes of the stub.
  EXPECT_EQ(reader->Position, 3000);
  EXPECT_EQ(WalkRows(*reader), SevenZipPlain);
  std::string damaged = plain;
  // Byte 12 is the lowest byte of the next header's offset. The stored CRC no longer matches, and
  // what remains is a program that merely contains the signature.
  damaged[12] ^= 1;  // under the signature header's CRC
  EXPECT_EQ(DetectBytes(MzStub(3000) + damaged), nullptr);
  EXPECT_EQ(DetectBytes(MzStub(3000) + plain.substr(0, 6) + std::string(40, 'x')), nullptr);

  // The checks above need no installed program, so they stand before anything that can skip the
  // test.
  const std::string module = "/usr/lib/p7zip/7zCon.sfx";
  SB_NEED_PROGRAM("/usr/bin/7z");
  if (!std::filesystem::exists(module))
    GTEST_SKIP() << ::sbtest::MissingProgramMark << module << " (package p7zip-full)";
  std::string member = dir_.Write("HELLO.TXT", "Hello, world of archives\r\n");
  std::string sfx = dir_.path() + "/HELLO.EXE";
  RunOutput made = RunCommand("/usr/bin/7z", {"a", "-sfx" + module, "-mhc=off", sfx, member});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  reader = Detect(sfx);
  ASSERT_NE(dynamic_cast<sb::SevenZipReader*>(reader), nullptr);
  EXPECT_TRUE(reader->SelfExtracting);
  // 7z writes the module first and the archive straight after it, so the archive starts at the
  // module's length.
  EXPECT_EQ(reader->Position, static_cast<std::int32_t>(std::filesystem::file_size(module)));
  Rows rows = WalkRows(*reader);
  ASSERT_EQ(rows.size(), 1u);
  // Compares just the name and the original size, 13 characters; the packed size and the time
  // depend on the 7z installed and on when the member was written.
  EXPECT_EQ(rows[0].substr(0, 13), "HELLO.TXT|26|");
}

// Hand-made headers: a sound one, then counts and sizes that the bytes
// cannot hold, numbers that run off the end, a header beyond the file.
TEST_F(SevenZipReaderTest, HostileHeadersEnd) {
  // Two empty files A and B: FilesInfo with EmptyStream, EmptyFile, Names.
  const std::string sound =
      Bytes({0x01, 0x05, 0x02, 0x0E, 0x01, 0xC0, 0x0F, 0x01, 0xC0, 0x11, 0x09,
             0x00, 'A',  0,    0,    0,    'B',  0,    0,    0,    0x00, 0x00});
  // Numbers in these headers have variable length: the leading one bits of the first byte say how
  // many bytes follow, lowest first. FF takes eight more, so FF 0 0 0 0 0 0 0 10h is 10h shifted
  // left by 56, or 2^60. E0 FF FF FF takes three and gives 16777215, far more than the few name
  // bytes behind it.
  struct Case {
    const char* what;
    std::string header;
    // Members the walk must still give. A file count that was read stands even when the names
    // after it are damaged, which is why the oversized property leaves 2 and the unfinished name
    // 1.
    std::size_t members;
  } cases[] = {
      {"sound", sound, 2},
      {"2^56 files", Bytes({0x01, 0x05, 0xFF, 1, 0, 0, 0, 0, 0, 1, 0, 0x00, 0x00}), 0},
      {"2^60 pack streams",
       Bytes({0x01, 0x04, 0x06, 0x00, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x09, 0x01, 0x00}), 0},
      {"2^40 folders", Bytes({0x01, 0x04, 0x07, 0x0B, 0xFC, 0, 0, 0, 0, 0x00, 0x01, 0x01, 0x00}),
       0},
      {"a coder ID of 15 bytes", Bytes({0x01, 0x04, 0x07, 0x0B, 0x01, 0x00, 0x01, 0x0F, 0x00}), 0},
      {"2^40 streams in a folder",
       Bytes({0x01, 0x04, 0x07, 0x0B, 0x01, 0x00, 0x01, 0x01, 0x21, 0x0C, 0x05, 0x00,
              0x08, 0x0D, 0xFC, 0,    0,    0,    0,    0,    0x01, 0x00, 0x00, 0x00}),
       0},
      {"a property larger than the header",
       Bytes({0x01, 0x05, 0x02, 0x11, 0xE0, 0xFF, 0xFF, 0xFF, 0x00, 'A', 0, 0, 0}), 2},
      {"a number that runs off the end", Bytes({0x01, 0x05, 0xFF, 0xFF}), 0},
      {"a name without its end", Bytes({0x01, 0x05, 0x01, 0x11, 0x05, 0x00, 'A', 0, 'B', 0}), 1},
      {"no header at all", Bytes({0x42}), 0},
  };
  for (const Case& c : cases) {
    sb::ArchiveReader* reader = DetectBytes(ArchiveAround(c.header));
    // The CRCs are right in each case, so the archive is recognised however bad its header is; the
    // damage may show just in the number of members.
    ASSERT_NE(reader, nullptr) << c.what;
    EXPECT_EQ(WalkRows(*reader).size(), c.members) << c.what;
    // Nothing is expected of the result: the call has to come back from a damaged header too.
    reader->Summarize();
  }
  sb::ArchiveReader* reader = DetectBytes(ArchiveAround(sound));
  ASSERT_NE(reader, nullptr);
  Rows rows = WalkRows(*reader);
  ASSERT_EQ(rows.size(), 2u);
  // The header holds no times, and the stamp column says so in words instead of showing a made-up
  // date.
  EXPECT_EQ(rows[0], "A|0|0|Stored    | Unsupported format |" + NoCrc + "||");

  // The header lies beyond the end: a first volume, or a cut archive.
  std::string cut = ReadFile(FixturePath("archive/7z_plain.7z"));
  // One byte is enough: the header's end, by offset and size, now lies one past the end of the
  // file, while the signature header is untouched and still checks.
  cut.resize(cut.size() - 1);
  reader = DetectBytes(cut);
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(WalkRows(*reader).empty());
  EXPECT_EQ(sb::TraitLines(reader->Traits),
            (Lines{" Listing   : Headers are not in this file, members not shown"}));
  // A header larger than the reader takes into memory.
  reader = DetectBytes(ArchiveAround(std::string(2 * 1024 * 1024 + 1, '\0')));
  // The header is one byte over 2 MiB, 2097153 bytes, and its CRCs are right, so its size is what
  // the trait line has to report.
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(WalkRows(*reader).empty());
  EXPECT_EQ(sb::TraitLines(reader->Traits),
            (Lines{" Listing   : Headers are too large, members not shown"}));
  // A packed header whose frame is damaged says so, without the numbers.
  reader = DetectBytes(ArchiveAround(Bytes({0x17, 0x06, 0xFF})));
  // 17h marks a packed header and 06h its pack information, but the FF after it promises eight
  // bytes that are not there. No sizes are known, so the line with the packed bytes must be
  // absent.
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(WalkRows(*reader).empty());
  EXPECT_EQ(sb::TraitLines(reader->Traits),
            (Lines{" Listing   : Headers are compressed, members not shown"}));
}

// Works in UTC whatever zone is set, and gives 19 characters, the same form as the part of 7z's
// Modified field that is compared.
std::string UtcText(std::int64_t unixTime) {
  std::time_t time = static_cast<std::time_t>(unixTime);
  std::tm parts{};
  ::gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// Names, sizes, packed sizes, CRCs and times as `7z l -slt` lists them,
// names and sizes as `lsar -j` does; for packed headers, the members'
// packed bytes that 7z adds up after unpacking the header.
TEST_F(SevenZipReaderTest, AgreesWith7zAndLsar) {
  // The archives with encrypted headers or with headers in another volume are left out, as they
  // list no members to compare.
  const char* fixtures[] = {"archive/7z_plain.7z",
                            "archive/7z_solid.7z",
                            "archive/7z_methods.7z",
                            "archive/7z_encrypted_members.7z",
                            "archive/7z_packed_headers.7z",
                            "archive/real/patool_t.7z.001",
                            "describer/DIZ.7Z"};
  // With full set, an item has the packed size, CRC and time as well, for 7z; without it just name
  // and size, for lsar.
  auto ours = [](const std::string& path, bool full) {
    std::vector<std::string> items;
    sb::ArchiveReader* reader = Detect(path);
    if (reader == nullptr) return items;
    reader->FirstEntry();
    while (!reader->AtEnd) {
      const sb::ArchiveEntry& entry = reader->Entry;
      std::string name = entry.StoredPath;
      // The reader marks directories with a trailing slash, which the other listings do not have.
      if (!name.empty() && name.back() == '/') name.pop_back();
      std::string item = name + " " + std::to_string(entry.OrigSize);
      if (full) {
        // A missing CRC or time becomes an empty string but keeps its space, so the items line up
        // with 7z's blank fields.
        item += " " + std::to_string(entry.CompSize) + " " +
                (entry.Crc.Width == 32 ? sb::CrcText32(entry.Crc.Value) : "") + " " +
                (entry.HostTime ? UtcText(*entry.HostTime) : "");
      }
      items.push_back(item);
      reader->NextEntry();
    }
    return items;
  };
  int compared = 0;
  if (std::filesystem::exists("/usr/bin/7z")) {
    for (const char* fixture : fixtures) {
      std::string path = FixturePath(fixture);
      // 7z prints local times, so it is run in UTC to match UtcText.
      RunOutput run = RunCommand("/usr/bin/7z", {"l", "-slt", path}, {"TZ=UTC"});
      std::vector<std::string> theirs;
      std::map<std::string, std::string> fields;
      // 7z describes the archive itself above the line of ten dashes, with a Path of its own;
      // reading from the top would take the archive for a member.
      std::size_t at = run.out.find("----------");
      std::istringstream lines(at == std::string::npos ? "" : run.out.substr(at + 10));
      // Turns the fields gathered so far into one item and empties them for the next member.
      // Without a Path there is nothing to add, so repeated blank lines do no harm.
      auto flush = [&] {
        if (fields.count("Path") == 0) return;
        // Cuts off fractions of a second, which some 7z builds print after the 19 characters.
        std::string modified = fields["Modified"].substr(0, 19);
        // 7z leaves the packed size blank for later members of a solid folder, where the reader
        // counts 0.
        std::string packed = fields["Packed Size"].empty() ? "0" : fields["Packed Size"];
        theirs.push_back(fields["Path"] + " " + fields["Size"] + " " + packed + " " +
                         fields["CRC"] + " " + modified);
        fields.clear();
      };
      for (std::string line; std::getline(lines, line);) {
        std::size_t equals = line.find(" = ");
        if (line.empty()) flush();
        if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 3);
        // Catches a field with no value and no space after the sign: "Packed Size =" has 13
        // characters and " =" at 11, so the name is the first 11.
        if (line.size() > 2 && line.back() == '=' && line.find(" =") == line.size() - 2)
          fields[line.substr(0, line.size() - 2)] = "";
      }
      // The output may end without a blank line after the last member; if there was one, this call
      // adds nothing.
      flush();
      EXPECT_EQ(ours(path, true), theirs) << fixture;
      ++compared;
    }
    for (const char* fixture : {"archive/7z_packed_headers.7z", "archive/real/patool_t.7z.001"}) {
      std::string path = FixturePath(fixture);
      RunOutput run = RunCommand("/usr/bin/7z", {"l", "-slt", path});
      // Adds up the sizes that have a value; a blank one leaves a line of just 14 characters and
      // is passed over. For the second archive the sum is the 7 bytes of its one member with data.
      std::int64_t packed = 0;
      std::istringstream lines(run.out);
      for (std::string line; std::getline(lines, line);)
        if (line.rfind("Packed Size = ", 0) == 0 && line.size() > 14)
          packed += std::stoll(line.substr(14));
      sb::ArchiveReader* reader = Detect(path);
      ASSERT_NE(reader, nullptr);
      WalkRows(*reader);
      EXPECT_EQ(reader->Traits.PackedMemberBytes, packed) << fixture;
    }
  }
  if (std::filesystem::exists("/usr/bin/lsar")) {
    for (const char* fixture : fixtures) {
      std::string path = FixturePath(fixture);
      // The lists are compared in order, so the walk must follow the sequence in which lsar lists
      // the members.
      EXPECT_EQ(ours(path, false), LsarPathsAndSizes(path)) << fixture;
      ++compared;
    }
  }
  // Either tool alone is enough for the test to count; it is skipped when neither was there to
  // compare with.
  if (compared == 0) GTEST_SKIP() << ::sbtest::MissingProgramMark << "7z and lsar";
}

}  // namespace
}  // namespace sbtest
