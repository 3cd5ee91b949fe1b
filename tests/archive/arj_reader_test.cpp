/*
 * Takes the ARJ reader from file bytes to listed members and checks what it reports. The input is
 * a real fixture, sometimes with a few bytes patched, or an image built from ArjHeader values: a
 * main header, then members, mostly closed by EndMark. Detection picks the reader, and a walk
 * gathers the entries whose names, sizes, stamps and flags are compared. Detection compares the
 * basic header's CRC-32, so a patch inside that header needs Reseal after it, unless the refusal
 * itself is under test.
 */
#include "archive/arj_reader.h"

#include "archive/archive_routines.h"
#include "archive_test_support.h"

namespace sb {
namespace {

using sbtest::ArchiveFixture;
using sbtest::MzStub;
using sbtest::Names;
using sbtest::PutU16;
using sbtest::PutU32;
using sbtest::ReadFile;

// An ARJ header as the archivers lay it out: the ID, the basic header size,
// the first header (firstSize bytes), name and comment with their zero
// bytes, the basic header's CRC-32, extended headers (size, data, CRC) closed
// by a size of 0, then the member's data.
struct ArjHeader {
  std::uint8_t firstSize = 30;
  std::uint8_t hostOs = 0;
  std::uint8_t flags = 0;
  std::uint8_t method = 1;
  std::uint32_t stamp = 0;
  std::int32_t compSize = 0;
  std::int32_t origSize = 0;
  std::uint32_t crc = 0;
  std::string name;
  std::string comment;
  std::vector<std::string> extended;
  std::string data;

  // Works from the inside out, as the basic header must be complete before its size and CRC-32 can
  // be taken. A 7-letter name without a comment gives 30 + 7 + 1 + 1 = 39 bytes, and 2 + 2 + 39 +
  // 4 + 2 = 49 for the whole header without extended blocks. compSize is written as given, even
  // when data disagrees.
  std::string Bytes() const {
    std::string first(firstSize, '\0');
    first[0] = static_cast<char>(firstSize);
    first[1] = 11;
    first[2] = 1;
    first[3] = static_cast<char>(hostOs);
    first[4] = static_cast<char>(flags);
    first[5] = static_cast<char>(method);
    PutU32(first, 8, stamp);
    PutU32(first, 12, static_cast<std::uint32_t>(compSize));
    PutU32(first, 16, static_cast<std::uint32_t>(origSize));
    PutU32(first, 20, crc);
    std::string basic = first + name + '\0' + comment + '\0';
    std::string bytes = "\x60\xEA";
    PutU16(bytes, 2, static_cast<std::uint16_t>(basic.size()));
    // Hides the field of the same name, already written at offset 20: that one belongs to the
    // member, this one covers the basic header.
    std::string crc;
    PutU32(crc, 0, sbtest::Crc32Of(basic));
    bytes += basic + crc;
    for (const std::string& block : extended) {
      std::string size;
      PutU16(size, 0, static_cast<std::uint16_t>(block.size()));
      // Filler stands where the block's CRC belongs, so these tests rely on the reader stepping
      // over that CRC without comparing it.
      bytes += size + block + "crc!";
    }
    bytes += std::string(2, '\0');
    return bytes + data;
  }
};

// The explicit length keeps the two zero bytes, at which a plain literal would end. They read as a
// basic header size of 0.
const std::string EndMark("\x60\xEA\0\0", 4);

// After a change to the basic header at at, its CRC-32 as the archiver
// would have written it.
void Reseal(std::string& bytes, std::size_t at) {
  // The size is little-endian, after the two ID bytes. The uint8_t casts keep a byte of 80h or
  // more from sign-extending where char is signed. A size of 39 puts the CRC at at + 43.
  std::size_t basicSize = static_cast<std::uint8_t>(bytes[at + 2]) |
                          (static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 8);
  PutU32(bytes, at + 4 + basicSize, sbtest::Crc32Of(bytes.substr(at + 4, basicSize)));
}

std::uint32_t Packed(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                     unsigned secondsField) {
  // DOS layout: the date in the upper 16 bits, the time in the lower. Seconds have five bits and
  // count in twos, so 29 means 58.
  return ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5) |
         secondsField;
}

ArjHeader Main(std::uint8_t flags = 0) {
  ArjHeader main;
  main.method = 2;  // the file type byte of a main header; not used
  main.flags = flags;
  main.name = "OLD.ARJ";
  return main;
}

ArjHeader Member(std::string name, std::string data) {
  ArjHeader member;
  member.name = std::move(name);
  // The size must be read before data is moved from. Doubling it for origSize, 10 for 5 bytes,
  // exposes a reader that mixes up the two fields.
  member.compSize = static_cast<std::int32_t>(data.size());
  member.origSize = 2 * member.compSize;
  member.data = std::move(data);
  return member;
}

class ArjReaderTest : public sbtest::ReadersTest {};

TEST_F(ArjReaderTest, TodaysArchivesWithUnixTimes) {
  auto walked = sbtest::DetectAndWalk(ArchiveFixture("plain.arj"));
  ASSERT_NE(walked.reader, nullptr);
  EXPECT_EQ(walked.reader->ShortName.str(), "ARJ");
  EXPECT_EQ(walked.reader->LongName.str(), "ARJ");
  EXPECT_EQ(walked.reader->UnpackerRow, 2);
  ASSERT_EQ(walked.entries.size(), 3u);
  // arj 3.10 writes a first header size of 46: the name lies at 50.
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"HELLO.TXT", "README.DOC", "DATA.BIN"}));
  const ArchiveEntry& readme = walked.entries[1];
  EXPECT_EQ(readme.OrigSize, 3410);
  EXPECT_EQ(readme.CompSize, 204);
  EXPECT_EQ(readme.Method.str(), "ARJ 1     ");
  EXPECT_EQ(sb::CrcField(readme), "C49DE82E");
  EXPECT_EQ(std::string(sb::SecurityField(readme)), "");
  EXPECT_FALSE(walked.reader->HasPaths);
  EXPECT_FALSE(walked.reader->Secured);

  // No time is checked above, where the machine's own zone applies. The zone is set before each
  // new walk because the stored time is shown as local time: 08:59:58 in UTC is 03:59:58 in EST5.
  sbtest::TimeZone zone("UTC");
  walked = sbtest::DetectAndWalk(ArchiveFixture("plain.arj"));
  EXPECT_EQ(sb::StampField(walked.entries[1]), "08:59:58 31 Dec 1995");
  zone.Set("EST5");
  walked = sbtest::DetectAndWalk(ArchiveFixture("plain.arj"));
  EXPECT_EQ(sb::StampField(walked.entries[1]), "03:59:58 31 Dec 1995");
}

TEST_F(ArjReaderTest, PathsInNamesButNotInComments) {
  auto walked = sbtest::DetectAndWalk(ArchiveFixture("paths.arj"));
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"src/sub/UTIL.H", "src/MAIN.C", "HELLO.TXT"}));
  EXPECT_TRUE(walked.reader->HasPaths);

  ArjHeader commented = Member("FILE.TXT", "abc");
  commented.comment = "see DIR/OTHER";
  walked = WalkBytes("C.ARJ", Main().Bytes() + commented.Bytes() + EndMark);
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"FILE.TXT"}));
  EXPECT_FALSE(walked.reader->HasPaths);
}

TEST_F(ArjReaderTest, EarlyArchivesWithDosTimes) {
  ArjHeader one = Member("ONE.TXT", "12345");
  one.stamp = Packed(1994, 12, 31, 23, 59, 29);
  one.crc = 0x0A3F1234;
  one.method = 4;
  ArjHeader two = Member("TWO.TXT", "");
  two.method = 9;
  auto walked = WalkBytes("OLD.ARJ", Main().Bytes() + one.Bytes() + two.Bytes() + EndMark);
  ASSERT_EQ(walked.entries.size(), 2u);
  EXPECT_EQ(walked.entries[0].Name.str(), "ONE.TXT");
  EXPECT_EQ(sb::StampField(walked.entries[0]), "23:59:58 31 Dec 1994");
  EXPECT_EQ(sb::CrcField(walked.entries[0]), "0A3F1234");
  EXPECT_EQ(walked.entries[0].Method.str(), "ARJ 4     ");
  EXPECT_EQ(walked.entries[0].OrigSize, 10);
  EXPECT_EQ(walked.entries[0].CompSize, 5);
  EXPECT_EQ(walked.entries[1].Method.str(), "Unknown   ");
}

TEST_F(ArjReaderTest, ExtraFixedBytesAndExtendedHeadersAreSteppedOver) {
  ArjHeader wide = Member("WIDE.TXT", "data");
  wide.firstSize = 34;  // four more fixed bytes before the name
  ArjHeader extended = Member("EXT.TXT", "more data");
  // 300 needs both bytes of the block size. To reach this member's data the walk must skip (2 + 21
  // + 4) + (2 + 300 + 4) + 2 = 335 bytes; a wrong step would lose LAST.TXT, which is there to show
  // it.
  extended.extended = {"first extended header", std::string(300, 'x')};
  ArjHeader last = Member("LAST.TXT", "z");
  ArjHeader main = Main();
  main.extended = {"main extended"};
  auto walked =
      WalkBytes("EXT.ARJ", main.Bytes() + wide.Bytes() + extended.Bytes() + last.Bytes() + EndMark);
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"WIDE.TXT", "EXT.TXT", "LAST.TXT"}));
}

TEST_F(ArjReaderTest, SecurityFlagsOfTheMainHeader) {
  struct Case {
    std::uint8_t flags;
    bool secured;
  } cases[] = {{0, false}, {1, false}, {2, true}, {64, true}, {66, true}, {0x10, false}};
  std::string bytes = ReadFile(ArchiveFixture("plain.arj"));
  for (const Case& c : cases) {
    // The flags lie at offset 4 of the basic header, which itself starts after 4 bytes of ID and
    // size. Without Reseal the changed archive would not be detected.
    bytes[8] = static_cast<char>(c.flags);
    Reseal(bytes, 0);
    auto walked = WalkBytes("SEC.ARJ", bytes);
    ASSERT_EQ(walked.entries.size(), 3u);
    EXPECT_EQ(walked.reader->Secured, c.secured) << int{c.flags};
    for (const ArchiveEntry& entry : walked.entries)
      EXPECT_EQ(std::string(sb::SecurityField(entry)), c.secured ? "-SE" : "") << int{c.flags};
  }
}

TEST_F(ArjReaderTest, SummarizeReadsTheMainHeaderAndFirstMember) {
  std::string bytes = ReadFile(ArchiveFixture("plain.arj"));
  bytes[8] = 64;
  Reseal(bytes, 0);
  ArchiveReader* reader = nullptr;
  ASSERT_TRUE(DetectArchive(dir_.Write("S.ARJ", bytes), reader));
  reader->Summarize();
  EXPECT_TRUE(reader->Secured);
  // Summarize has to leave the reader where detection put it, ready for a listing walk from the
  // start.
  EXPECT_EQ(reader->Position, 0);
  EXPECT_FALSE(reader->AtEnd);
  EXPECT_FALSE(reader->Quiet);
  EXPECT_FALSE(reader->HasPaths);
}

TEST_F(ArjReaderTest, NoMembers) {
  auto walked = WalkBytes("E.ARJ", Main().Bytes() + EndMark);
  ASSERT_NE(walked.reader, nullptr);
  EXPECT_TRUE(walked.entries.empty());
  walked = WalkBytes("E.ARJ", Main().Bytes());  // not even the end mark
  EXPECT_TRUE(walked.entries.empty());
}

TEST_F(ArjReaderTest, PlainTestNeedsAHeaderOfAtMost2600BytesWithItsCrc) {
  // A main header whose comment fills its basic header to basicSize bytes.
  auto mainOfSize = [](std::size_t basicSize) {
    ArjHeader main = Main();
    // Takes off the fixed bytes, the name and two zero bytes: 2600 leaves a comment of 2561. A
    // basicSize below 39 would wrap around.
    main.comment = std::string(basicSize - 30 - main.name.size() - 2, 'c');
    return main.Bytes() + EndMark;
  };
  std::string corrupted = mainOfSize(100);
  corrupted[4 + 100] ^= 1;
  std::string unsealed = ReadFile(ArchiveFixture("plain.arj"));
  PutU16(unsealed, 2, 2899);  // once accepted: a size below 2900 was the only test
  struct Case {
    const char* what;
    std::string bytes;
    // The end mark case needs more than the CRC check: the CRC-32 of no bytes is 0, which the
    // zeros after the mark match, so a size of 0 must itself be refused.
    bool accepted;
  } cases[] = {{"2600 bytes", mainOfSize(2600), true},
               {"2601 bytes", mainOfSize(2601), false},
               {"a CRC that does not match", corrupted, false},
               {"a size that moves the CRC", unsealed, false},
               {"the end mark alone", EndMark + std::string(8, '\0'), false},
               {"the real archive", ReadFile(ArchiveFixture("plain.arj")), true}};
  for (const Case& c : cases) {
    ArchiveReader* reader = nullptr;
    EXPECT_EQ(DetectArchive(dir_.Write("A.ARJ", c.bytes), reader), c.accepted) << c.what;
  }
}

TEST_F(ArjReaderTest, SelfExtractorWindowsInTheirOrder) {
  // One header only, so that no later header falls into a window.
  std::string arj = Main().Bytes() + EndMark;
  struct Case {
    std::size_t stub;
    bool accepted;
  } cases[] = {{5999, false}, {6000, true},  {6299, true},  {6300, false}, {10949, false},
               {10950, true}, {13999, true}, {14000, true}, {16999, true}, {17000, false}};
  for (const Case& c : cases) {
    ArchiveReader* reader = nullptr;
    bool detected = DetectArchive(dir_.Write("A.EXE", MzStub(c.stub) + arj), reader);
    EXPECT_EQ(detected, c.accepted) << c.stub;
    if (detected) {
      EXPECT_EQ(reader->ShortName.str(), "ARJ") << c.stub;
      EXPECT_EQ(reader->Position, static_cast<std::int32_t>(c.stub));
      EXPECT_TRUE(reader->SelfExtracting);
    }
  }
  // A header that checks in an earlier window wins over the real one; the
  // bytes 60h EAh alone, as any program may hold them, do not.
  std::string plain = ReadFile(ArchiveFixture("plain.arj"));
  struct Stray {
    std::size_t stub;
    std::size_t at;
    std::string bytes;
    std::int32_t position;
  } strays[] = {{11000, 6100, arj, 6100},
                {11000, 6100, "\x60\xEA", 11000},
                // The 14000 window is searched before the wide one that starts at 10950.
                {14500, 11000, arj, 14500},
                {14500, 11000, "\x60\xEA", 14500}};
  for (const Stray& stray : strays) {
    std::string file = MzStub(stray.stub) + plain;
    file.replace(stray.at, stray.bytes.size(), stray.bytes);
    ArchiveReader* reader = nullptr;
    ASSERT_TRUE(DetectArchive(dir_.Write("B.EXE", file), reader)) << stray.at;
    EXPECT_EQ(reader->Position, stray.position) << stray.at << " " << stray.bytes.size();
  }
  // Many pairs before the real header in the same window.
  std::string pairs = MzStub(6200) + arj;
  // Lays 100 pairs up to the real header. Each is followed by another 60h EAh, which reads as a
  // size of 60000, far above 2600, so the search has to go on past each one.
  for (std::size_t at = 6000; at < 6200; at += 2) pairs.replace(at, 2, "\x60\xEA");
  ArchiveReader* reader = nullptr;
  ASSERT_TRUE(DetectArchive(dir_.Write("C.EXE", pairs), reader));
  EXPECT_EQ(reader->Position, 6200);

  auto walked = sbtest::DetectAndWalk(ArchiveFixture("sfxarj.exe"));
  ASSERT_NE(walked.reader, nullptr);
  EXPECT_TRUE(walked.reader->SelfExtracting);
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"HELLO.TXT", "README.DOC", "DATA.BIN"}));
}

TEST_F(ArjReaderTest, SizesThatCancelTheHeaderEndTheWalk) {
  ArjHeader one = Member("ONE.TXT", "abc");
  ArjHeader two = Member("TWO.TXT", "");
  ArjHeader three = Member("THREE.TXT", "");
  std::string oneBytes = one.Bytes();
  std::string twoBytes = two.Bytes();
  std::int32_t twoHeader = static_cast<std::int32_t>(twoBytes.size());
  // The member's data would start 49 bytes after its header does, so a size of -49 leads back to
  // the same header and an endless walk. The others land before the file's start, one byte short
  // of the header's end, and at the lowest 32-bit value. TWO.TXT is still listed, but nothing
  // after it.
  for (std::int32_t compSize : {-twoHeader, -twoHeader - 1000, -1, std::int32_t{-2147483647 - 1}}) {
    two.compSize = compSize;
    auto walked =
        WalkBytes("H.ARJ", Main().Bytes() + oneBytes + two.Bytes() + three.Bytes() + EndMark);
    EXPECT_EQ(Names(walked), (std::vector<std::string>{"ONE.TXT", "TWO.TXT"})) << compSize;
  }
}

}  // namespace
}  // namespace sb
