#include "archive/zip_reader.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "archive_test_support.h"

namespace sb {
namespace {

using sbtest::ArchiveFixture;
using sbtest::Crc32Of;
using sbtest::MzStub;
using sbtest::Names;
using sbtest::PutU16;
using sbtest::PutU32;
using sbtest::ReadFile;
using sbtest::RunCommand;
using sbtest::RunOutput;

// deflated.zip (zip 3.0): local headers at 0, 90 and 369; the central
// directory's first record at 1135 (name HELLO.TXT, 24 bytes of extra field:
// an "UT" block of 5 bytes, then a "ux" block).
constexpr std::size_t FirstCentral = 1135;
constexpr std::size_t FirstExtraId = FirstCentral + 46 + 9;
constexpr std::size_t SecondExtraId = FirstExtraId + 4 + 5;

class ZipReaderTest : public sbtest::ReadersTest {};

TEST_F(ZipReaderTest, ListsStoredAndDeflatedMembers) {
  auto walked = sbtest::DetectAndWalk(ArchiveFixture("deflated.zip"));
  ASSERT_NE(walked.reader, nullptr);
  EXPECT_EQ(walked.reader->ShortName.str(), "ZIP2");  // untouched by a listing walk
  ASSERT_EQ(walked.entries.size(), 3u);
  const ArchiveEntry& readme = walked.entries[1];
  EXPECT_EQ(readme.Name.str(), "README.DOC");
  EXPECT_EQ(readme.OrigSize, 3410);
  EXPECT_EQ(readme.CompSize, 211);
  EXPECT_EQ(readme.Method.str(), "DeflateN  ");
  EXPECT_EQ(sb::CrcField(readme), "C49DE82E");
  EXPECT_EQ(sb::StampField(readme), "08:59:58 31 Dec 1995");
  EXPECT_EQ(std::string(sb::SecurityField(readme)), "");
  EXPECT_EQ(walked.entries[0].Method.str(), "Stored    ");
  // The first central record needs version 10.
  EXPECT_EQ(walked.reader->LongName.str(), "PK(un)zip 1.0");
  EXPECT_FALSE(walked.reader->Secured);
  EXPECT_FALSE(walked.reader->SelfExtracting);
  EXPECT_FALSE(walked.reader->HasPaths);
  EXPECT_EQ(walked.reader->UnpackerRow, 7);
}

TEST_F(ZipReaderTest, DirectoriesSetHasPaths) {
  auto walked = sbtest::DetectAndWalk(ArchiveFixture("dirs.zip"));
  ASSERT_NE(walked.reader, nullptr);
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"src/", "src/sub/", "src/sub/UTIL.H",
                                                     "src/MAIN.C", "HELLO.TXT"}));
  EXPECT_TRUE(walked.reader->HasPaths);
}

TEST_F(ZipReaderTest, SummarizeSettlesTheShortNameByTheHighestVersion) {
  struct Case {
    const char* fixture;
    const char* shortName;
  } cases[] = {{"stored.zip", "ZIP1"}, {"deflated.zip", "ZIP2"}, {"descriptor.zip", "ZIP2"}};
  for (const Case& c : cases) {
    ArchiveReader* reader = nullptr;
    ASSERT_TRUE(DetectArchive(ArchiveFixture(c.fixture), reader));
    std::int32_t start = reader->Position;
    reader->Summarize();
    EXPECT_EQ(reader->ShortName.str(), c.shortName) << c.fixture;
    EXPECT_EQ(reader->Position, start);
    EXPECT_FALSE(reader->AtEnd);
    EXPECT_FALSE(reader->HasPaths);
  }
}

TEST_F(ZipReaderTest, DataDescriptorSizesComeFromTheCentralDirectory) {
  auto walked = sbtest::DetectAndWalk(ArchiveFixture("descriptor.zip"));
  ASSERT_EQ(walked.entries.size(), 3u);
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"HELLO.TXT", "README.DOC", "DATA.BIN"}));
  EXPECT_EQ(walked.entries[0].CompSize, 25);
  EXPECT_EQ(sb::CrcField(walked.entries[0]), "038B7131");
  EXPECT_EQ(walked.entries[2].OrigSize, 700);
  EXPECT_EQ(walked.entries[2].CompSize, 705);
  EXPECT_EQ(walked.reader->LongName.str(), "PK(un)zip 2.0");
}

TEST_F(ZipReaderTest, DataDescriptorsBehindAStubWhoseOffsetsWereNotAdjusted) {
  // Offsets in the directory count from the archive's start, not the file's.
  auto walked = WalkBytes("SFX.EXE", MzStub(14500) + ReadFile(ArchiveFixture("descriptor.zip")));
  ASSERT_NE(walked.reader, nullptr);
  EXPECT_TRUE(walked.reader->SelfExtracting);
  ASSERT_EQ(walked.entries.size(), 3u);
  EXPECT_EQ(walked.entries[1].CompSize, 211);
}

TEST_F(ZipReaderTest, AuthenticityRecordIsTheFirstExtraBlockOfTheFirstCentralRecord) {
  std::string bytes = ReadFile(ArchiveFixture("deflated.zip"));
  std::string secured = bytes;
  PutU16(secured, FirstExtraId, 7);
  auto walked = WalkBytes("AV.ZIP", secured);
  ASSERT_EQ(walked.entries.size(), 3u);
  EXPECT_TRUE(walked.reader->Secured);
  // A listing walk learns it only at the central directory, after the members.
  for (const ArchiveEntry& entry : walked.entries)
    EXPECT_EQ(std::string(sb::SecurityField(entry)), "");

  // After Summarize a listing walk marks every member.
  ArchiveReader* reader = nullptr;
  ASSERT_TRUE(DetectArchive(dir_ / "AV.ZIP", reader));
  reader->Summarize();
  EXPECT_TRUE(reader->Secured);
  reader->FirstEntry();
  int marked = 0;
  while (!reader->AtEnd) {
    EXPECT_EQ(std::string(sb::SecurityField(reader->Entry)), "-AV");
    ++marked;
    reader->NextEntry();
  }
  EXPECT_EQ(marked, 3);

  std::string later = bytes;
  PutU16(later, SecondExtraId, 7);
  EXPECT_FALSE(WalkBytes("LATER.ZIP", later).reader->Secured);
}

TEST_F(ZipReaderTest, VersionTextOfTheFirstCentralRecord) {
  struct Case {
    std::uint16_t version;
    const char* longName;
  } cases[] = {{9, "PK(un)zip 0.9"},
               {20, "PK(un)zip 2.0"},
               {100, "PK(un)zip 10.0"},
               {0, "PK(un)zip 0.0"},
               // The high byte names the system that wrote the member.
               {0x0314, "PK(un)zip 2.0"},
               {0x0A3F, "PK(un)zip 6.3"},
               {65535, "PK(un)zip 25.5"}};
  std::string bytes = ReadFile(ArchiveFixture("deflated.zip"));
  for (const Case& c : cases) {
    PutU16(bytes, FirstCentral + 6, c.version);
    EXPECT_EQ(WalkBytes("V.ZIP", bytes).reader->LongName.str(), c.longName) << c.version;
  }
}

TEST_F(ZipReaderTest, MethodNames) {
  struct Case {
    std::uint16_t code;
    const char* text;
  } cases[] = {{0, "Stored    "},  {1, "Shrunk    "},  {6, "Imploded  "},    {7, "Tokenized "},
               {8, "DeflateN  "},  {9, "Deflate64 "},  {10, "Unknown   "},   {12, "BZip2     "},
               {14, "LZMA      "}, {93, "Zstandard "}, {95, "XZ        "},   {98, "PPMd      "},
               {99, "AES       "}, {97, "Unknown   "}, {65535, "Unknown   "}};
  for (const Case& c : cases) EXPECT_EQ(ZipMethodText(c.code), c.text) << c.code;
  // The deflate option bits (flags 2 here) do not change the text.
  std::string bytes = ReadFile(ArchiveFixture("deflated.zip"));
  PutU16(bytes, 90 + 6, 6);
  EXPECT_EQ(WalkBytes("M.ZIP", bytes).entries[1].Method.str(), "DeflateN  ");
}

TEST_F(ZipReaderTest, SelfExtractorWindow) {
  // One signature only, so that no later header falls into the window.
  std::string zip = std::string("PK\x03\x04", 4) + std::string(60, '\0');
  struct Case {
    std::size_t stub;
    bool accepted;
  } cases[] = {{13999, false}, {14000, true}, {15000, true}, {15999, true}, {16000, false}};
  for (const Case& c : cases) {
    ArchiveReader* reader = nullptr;
    bool detected = DetectArchive(dir_.Write("S.EXE", MzStub(c.stub) + zip), reader);
    EXPECT_EQ(detected, c.accepted) << c.stub;
    if (!detected) continue;
    EXPECT_EQ(reader->ShortName.str(), "ZIP2");
    EXPECT_EQ(reader->Position, static_cast<std::int32_t>(c.stub));
    EXPECT_TRUE(reader->SelfExtracting);
  }
  // The real self-extractor, its offsets adjusted by zip -A.
  ArchiveReader* reader = nullptr;
  ASSERT_TRUE(DetectArchive(ArchiveFixture("sfxzip.exe"), reader));
  EXPECT_EQ(reader->Position, 15000);
  EXPECT_EQ(sbtest::DetectAndWalk(ArchiveFixture("sfxzip.exe")).entries.size(), 3u);
}

TEST_F(ZipReaderTest, PlainZipAfterASelfExtractor) {
  ArchiveReader* reader = nullptr;
  ASSERT_TRUE(DetectArchive(ArchiveFixture("sfxzip.exe"), reader));
  EXPECT_TRUE(reader->SelfExtracting);
  ASSERT_TRUE(DetectArchive(ArchiveFixture("stored.zip"), reader));
  EXPECT_FALSE(reader->SelfExtracting);
  EXPECT_EQ(reader->Position, 0);
}

TEST_F(ZipReaderTest, AnArchiveOfOnlyTheEndRecordHasNoMembers) {
  auto walked = sbtest::DetectAndWalk(ArchiveFixture("empty.zip"));
  ASSERT_NE(walked.reader, nullptr);
  EXPECT_EQ(walked.reader->ShortName.str(), "ZIP2");
  EXPECT_TRUE(walked.entries.empty());
  EXPECT_FALSE(walked.reader->SelfExtracting);
  EXPECT_EQ(walked.reader->LongName.str(), "PK(un)zip");
}

TEST_F(ZipReaderTest, HostileCompressedSizesEndTheWalk) {
  std::string bytes = ReadFile(ArchiveFixture("deflated.zip"));
  struct Case {
    const char* what;
    std::uint32_t compSize;
  } cases[] = {
      {"back onto its own header", 0xFFFFFFE2u},  // -30
      {"into its own name", 0xFFFFFFF0u},
      {"far back", 0x80000000u},
      {"beyond the file", 0x7FFFFFF0u},
  };
  for (const Case& c : cases) {
    std::string hostile = bytes;
    PutU32(hostile, 90 + 18, c.compSize);
    auto walked = WalkBytes("H.ZIP", hostile);
    ASSERT_NE(walked.reader, nullptr);
    EXPECT_EQ(walked.entries.size(), 2u) << c.what;
    // The sizes are unsigned: what a signed reading takes for a step back is
    // a step of up to 4 GiB forward, past the file.
    EXPECT_EQ(walked.entries[1].CompSize, std::int64_t{c.compSize}) << c.what;
  }
}

TEST_F(ZipReaderTest, AZip64MarkWithoutItsExtraBlockEndsTheWalk) {
  // Sizes of FFFFFFFFh and no extra field to take the real ones from: the
  // sanitizers see whether the empty field is read from a buffer of none.
  std::string bytes = ReadFile(ArchiveFixture("stored.zip"));
  PutU32(bytes, 18, 0xFFFFFFFFu);
  PutU32(bytes, 22, 0xFFFFFFFFu);
  PutU16(bytes, 28, 0);
  auto walked = WalkBytes("Z64.ZIP", bytes);
  ASSERT_NE(walked.reader, nullptr);
  EXPECT_FALSE(walked.entries.empty());
}

TEST_F(ZipReaderTest, AHugeZip64SizeEndsTheWalkWithoutWrappingRound) {
  // One local header whose ZIP64 block gives a compressed size near the
  // largest signed 64-bit number: the next header would lie past the end of
  // every file, and an offset computed by plain addition would wrap round.
  std::string bytes = "PK\x03\x04";
  PutU16(bytes, 4, 45);
  PutU32(bytes, 18, 0xFFFFFFFFu);
  PutU32(bytes, 22, 0xFFFFFFFFu);
  PutU16(bytes, 26, 1);
  PutU16(bytes, 28, 20);
  bytes += "A";
  std::string extra;
  PutU16(extra, 0, 1);
  PutU16(extra, 2, 16);
  PutU32(extra, 4, 5);
  PutU32(extra, 8, 0);
  PutU32(extra, 12, 0xFFFFFFF0u);
  PutU32(extra, 16, 0x7FFFFFFFu);
  bytes += extra + "AAAAA";
  auto walked = WalkBytes("HUGE.ZIP", bytes);
  ASSERT_NE(walked.reader, nullptr);
  ASSERT_EQ(walked.entries.size(), 1u);
  EXPECT_EQ(walked.entries[0].OrigSize, 5);
  EXPECT_EQ(walked.entries[0].CompSize, std::int64_t{0x7FFFFFFFFFFFFFF0});
}

TEST_F(ZipReaderTest, RecordsCutShortByTheEndOfTheFile) {
  std::string bytes = ReadFile(ArchiveFixture("stored.zip"));
  // Fewer than 46 bytes at the first header: no member at all.
  auto walked = WalkBytes("CUT.ZIP", bytes.substr(0, 45));
  ASSERT_NE(walked.reader, nullptr);
  EXPECT_TRUE(walked.entries.empty());
  // Cut inside the second member's data: the first is listed, then the end.
  walked = WalkBytes("CUT.ZIP", bytes.substr(0, 200));
  EXPECT_EQ(walked.entries.size(), 2u);
  walked = WalkBytes("CUT.ZIP", bytes.substr(0, 60));
  EXPECT_EQ(walked.entries.size(), 1u);
}

// The central directory of a fixture, record by record, and the archive
// rebuilt with other records in its place (the end record counting them).
struct Directory {
  std::size_t offset = 0;
  std::size_t end = 0;
  std::vector<std::string> records;
};

Directory DirectoryOf(const std::string& bytes) {
  Directory directory;
  directory.end = bytes.rfind(std::string("PK\x05\x06", 4));
  ByteReader reader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  directory.offset = reader.U32(directory.end + 16);
  std::size_t at = directory.offset;
  for (std::size_t i = 0; i < reader.U16(directory.end + 10); ++i) {
    std::size_t length = 46 + reader.U16(at + 28) + reader.U16(at + 30) + reader.U16(at + 32);
    directory.records.push_back(bytes.substr(at, length));
    at += length;
  }
  return directory;
}

std::string WithRecords(const std::string& bytes, const std::vector<std::string>& records) {
  Directory directory = DirectoryOf(bytes);
  std::string central;
  for (const std::string& record : records) central += record;
  std::string end = bytes.substr(directory.end, 22);
  PutU16(end, 8, static_cast<std::uint16_t>(records.size()));
  PutU16(end, 10, static_cast<std::uint16_t>(records.size()));
  PutU32(end, 12, static_cast<std::uint32_t>(central.size()));
  return bytes.substr(0, directory.offset) + central + end;
}

// Whether the directory's records follow the local headers' order (read
// alongside the walk) or not (loaded whole), every member is listed once,
// with the sizes that the directory holds for a member with a data
// descriptor; a member that the local walk cannot reach is listed from the
// directory after the ones it did.
TEST_F(ZipReaderTest, EveryDirectoryOrderListsTheSameMembers) {
  const std::string plain = ReadFile(ArchiveFixture("deflated.zip"));
  const std::string streamed = ReadFile(ArchiveFixture("descriptor.zip"));
  auto reversed = [](const std::string& bytes) {
    std::vector<std::string> records = DirectoryOf(bytes).records;
    std::reverse(records.begin(), records.end());
    return WithRecords(bytes, records);
  };
  auto doubled = [](const std::string& bytes) {
    std::vector<std::string> records = DirectoryOf(bytes).records;
    records.insert(records.begin() + 1, records[1]);
    return WithRecords(bytes, records);
  };
  auto secondUnreadable = [](const std::string& bytes) {
    const std::string second = DirectoryOf(bytes).records[1];
    ByteReader record(reinterpret_cast<const std::uint8_t*>(second.data()), second.size());
    std::string broken = bytes;
    broken[record.U32(42) + 2] = 9;  // no local header's signature
    return broken;
  };
  const std::vector<std::string> all = {"HELLO.TXT", "README.DOC", "DATA.BIN"};
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"plain", plain},
      {"plain, directory reversed", reversed(plain)},
      {"plain, a record twice", doubled(plain)},
      {"plain, second header unreadable", secondUnreadable(plain)},
      {"descriptors", streamed},
      {"descriptors, directory reversed", reversed(streamed)},
      {"descriptors, a record twice", doubled(streamed)},
      {"descriptors, second header unreadable", secondUnreadable(streamed)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto walked = WalkBytes("CASE.ZIP", c.bytes);
    ASSERT_NE(walked.reader, nullptr);
    EXPECT_EQ(Names(walked), all);
    ASSERT_EQ(walked.entries.size(), 3u);
    EXPECT_EQ(walked.entries[1].CompSize, 211);
    EXPECT_EQ(sb::CrcField(walked.entries[1]), "C49DE82E");
    EXPECT_EQ(walked.entries[2].OrigSize, 700);
  }
  // A descriptor member that the directory does not name keeps its local
  // header's zeros.
  std::vector<std::string> records = DirectoryOf(streamed).records;
  records.erase(records.begin() + 1);
  auto walked = WalkBytes("CASE.ZIP", WithRecords(streamed, records));
  EXPECT_EQ(Names(walked), all);
  ASSERT_EQ(walked.entries.size(), 3u);
  EXPECT_EQ(walked.entries[1].CompSize, 0);
  EXPECT_EQ(sb::CrcField(walked.entries[1]), "00000000");
  EXPECT_EQ(walked.entries[2].CompSize, 705);
}

// The walk reads the local headers that the directory names close together
// with one read: what it lists must be what unzip lists, over members of
// every spacing (tiny ones packed close, ones far larger than a read) and
// zip's local extra fields, longer than the directory's.
TEST_F(ZipReaderTest, MembersOfEverySpacingListAsUnzipListsThem) {
  SB_NEED_PROGRAM("zip");
  SB_NEED_PROGRAM("unzip");
  std::vector<std::string> names;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 300; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Mostly a few hundred bytes, every 25th 100 KiB of noise that
    // deflate cannot shrink.
    std::size_t size = i % 25 == 0 ? 100 * 1024 : (seed >> 16) % 3000;
    std::string body(size, '\0');
    for (char& c : body) {
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(i % 25 == 0 ? seed >> 24 : 'a' + (seed >> 28));
    }
    std::string name = "F" + std::to_string(i) + ".TXT";
    dir_.Write("src/" + name, body);
    names.push_back(name);
  }
  std::vector<std::string> args = {"-q", dir_ / "SPACED.ZIP"};
  args.insert(args.end(), names.begin(), names.end());
  ASSERT_EQ(RunCommand(sbtest::NeededProgram("zip"), args, {}, dir_ / "src").exitCode, 0);
  RunOutput listed = RunCommand(sbtest::NeededProgram("unzip"), {"-Z", "-l", dir_ / "SPACED.ZIP"});
  ASSERT_EQ(listed.exitCode, 0);
  // unzip -Z -l: permissions, version, system, size, type, packed size,
  // method, date, time, name.
  std::vector<std::string> expected;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string mode, version, system, size, type, packed, method, date, time, name;
    if (!(fields >> mode >> version >> system >> size >> type >> packed >> method >> date >> time >>
          name) ||
        mode[0] != '-')
      continue;
    expected.push_back(name + " " + size + " " + packed);
  }
  ASSERT_EQ(expected.size(), names.size());
  auto walked = sbtest::DetectAndWalk(dir_ / "SPACED.ZIP");
  ASSERT_NE(walked.reader, nullptr);
  std::vector<std::string> got;
  for (const ArchiveEntry& entry : walked.entries)
    got.push_back(entry.Name.str() + " " + std::to_string(entry.OrigSize) + " " +
                  std::to_string(entry.CompSize));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(walked.reader->WalkEnded(), WalkEnd::Complete);
}

// A local header's extra field may be far longer than the directory's
// record says of it: the name and the sizes still come from the local
// header, and the next header is found after its extra field.
TEST_F(ZipReaderTest, LocalExtraFieldsLongerThanTheDirectorysAreReadWhole) {
  std::string archive;
  std::string central;
  const int members = 40;
  for (int i = 0; i < members; ++i) {
    std::string name = "M" + std::to_string(i) + ".TXT";
    std::string data = "member " + std::to_string(i);
    std::size_t localExtra = i % 3 == 0 ? 700 : 8;  // an unknown block of that size
    std::string local(30, '\0');
    PutU32(local, 0, 0x04034B50);
    PutU16(local, 4, 10);
    PutU32(local, 14, Crc32Of(data));
    PutU32(local, 18, static_cast<std::uint32_t>(data.size()));
    PutU32(local, 22, static_cast<std::uint32_t>(data.size()));
    PutU16(local, 26, static_cast<std::uint16_t>(name.size()));
    PutU16(local, 28, static_cast<std::uint16_t>(localExtra));
    std::string extra(localExtra, 'x');
    PutU16(extra, 0, 0xCAFE);
    PutU16(extra, 2, static_cast<std::uint16_t>(localExtra - 4));
    std::string record(46, '\0');
    PutU32(record, 0, 0x02014B50);
    PutU16(record, 6, 10);
    PutU32(record, 16, Crc32Of(data));
    PutU32(record, 20, static_cast<std::uint32_t>(data.size()));
    PutU32(record, 24, static_cast<std::uint32_t>(data.size()));
    PutU16(record, 28, static_cast<std::uint16_t>(name.size()));
    PutU32(record, 42, static_cast<std::uint32_t>(archive.size()));
    central += record + name;
    archive += local + name + extra + data;
  }
  std::string end(22, '\0');
  PutU32(end, 0, 0x06054B50);
  PutU16(end, 8, members);
  PutU16(end, 10, members);
  PutU32(end, 12, static_cast<std::uint32_t>(central.size()));
  PutU32(end, 16, static_cast<std::uint32_t>(archive.size()));
  auto walked = WalkBytes("LONGEXTRA.ZIP", archive + central + end);
  ASSERT_NE(walked.reader, nullptr);
  ASSERT_EQ(walked.entries.size(), static_cast<std::size_t>(members));
  for (int i = 0; i < members; ++i) {
    EXPECT_EQ(walked.entries[i].Name.str(), "M" + std::to_string(i) + ".TXT");
    EXPECT_EQ(walked.entries[i].OrigSize,
              static_cast<std::int64_t>(("member " + std::to_string(i)).size()));
  }
  EXPECT_EQ(walked.reader->WalkEnded(), WalkEnd::Complete);
}

}  // namespace
}  // namespace sb
