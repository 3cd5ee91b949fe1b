/*
 * Checks the LHA reader on level 0, 1 and 2 headers, from fixtures and from LhaHeader, which
 * builds the first two levels. Most tests detect a file, walk it and compare the collected entries
 * with the reader's LongName, HasPaths and Position. Detection fixes where the first header
 * starts, which matters for self-extractors; the walk adds sizes from there until a zero byte or
 * an unusable size ends it.
 */
#include "archive/lha_reader.h"

#include "archive_test_support.h"

namespace sb {
namespace {

using sbtest::ArchiveFixture;
using sbtest::MzStub;
using sbtest::Names;
using sbtest::PutU16;
using sbtest::PutU32;
using sbtest::ReadFile;

// A level 0 header (or level 1 with the three bytes after its CRC), then
// the data.
std::string LhaHeader(const std::string& method, const std::string& name, std::int32_t compSize,
                      std::uint8_t level = 0, std::uint32_t stamp = 0, std::uint16_t crc = 0) {
  // Byte 0 counts the header without its first two bytes. For "ONE" at level 0 the whole header is
  // 22 + 3 + 2 = 27 bytes and byte 0 holds 25; level 1 adds three to both. Byte 1 stays zero, and
  // the walks below list such headers all the same.
  std::string bytes(22, '\0');
  bytes[0] = static_cast<char>(22 + name.size() + (level > 0 ? 3 : 0));
  bytes.replace(2, 5, method);
  PutU32(bytes, 7, static_cast<std::uint32_t>(compSize));
  PutU32(bytes, 11, 1000);
  PutU32(bytes, 15, stamp);
  bytes[19] = 0x20;
  bytes[20] = static_cast<char>(level);
  bytes[21] = static_cast<char>(name.size());
  bytes += name;
  PutU16(bytes, bytes.size(), crc);
  if (level > 0) bytes += std::string("M\0\0", 3);
  // A negative compSize adds no data; cast to size_t directly it would ask for a huge string.
  return bytes + std::string(compSize > 0 ? static_cast<std::size_t>(compSize) : 0, 'd');
}

class LhaReaderTest : public sbtest::ReadersTest {};

TEST_F(LhaReaderTest, Level0Archive) {
  auto walked = sbtest::DetectAndWalk(ArchiveFixture("level0.lzh"));
  ASSERT_NE(walked.reader, nullptr);
  EXPECT_EQ(walked.reader->ShortName.str(), "LHA");
  EXPECT_EQ(walked.reader->UnpackerRow, 5);
  ASSERT_EQ(walked.entries.size(), 3u);
  const ArchiveEntry& readme = walked.entries[1];
  EXPECT_EQ(readme.Name.str(), "README.DOC");
  EXPECT_EQ(readme.Method.str(), "-lh5-");
  EXPECT_EQ(readme.OrigSize, 3410);
  EXPECT_EQ(readme.CompSize, 202);
  EXPECT_EQ(sb::CrcField(readme), "0149    ");
  EXPECT_EQ(sb::StampField(readme), "08:59:58 31 Dec 1995");
  EXPECT_EQ(walked.entries[0].Method.str(), "-lh0-");
  // Archives with level 0 headers alone get this name; a header of level 1 or 2 changes it to LHA.
  EXPECT_EQ(walked.reader->LongName.str(), "LHArc/LA");
  EXPECT_FALSE(walked.reader->HasPaths);
  EXPECT_FALSE(walked.reader->Secured);
}

TEST_F(LhaReaderTest, BackslashPathsInLevel0Names) {
  auto walked = sbtest::DetectAndWalk(ArchiveFixture("l0paths.lzh"));
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"src\\MAIN.C", "HELLO.TXT"}));
  EXPECT_TRUE(walked.reader->HasPaths);
}

TEST_F(LhaReaderTest, Level1HeadersNameTheCompressorLha) {
  auto walked = sbtest::DetectAndWalk(ArchiveFixture("level1.lzh"));
  ASSERT_EQ(walked.entries.size(), 3u);
  // The name field holds the base name; jlha puts the directory into an
  // extended header.
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"HELLO.TXT", "src/MAIN.C", "src/sub/UTIL.H"}));
  EXPECT_TRUE(walked.reader->HasPaths);
  // The header's compressed size counts the extended headers (5 bytes here);
  // the listing shows the data's size, as lha v does.
  EXPECT_EQ(walked.entries[0].CompSize, 23);
  EXPECT_EQ(walked.entries[0].OrigSize, 23);
  EXPECT_EQ(walked.reader->LongName.str(), "LHA");
}

TEST_F(LhaReaderTest, Level2HeadersOfTodaysArchivers) {
  sbtest::TimeZone zone("UTC");
  auto walked = sbtest::DetectAndWalk(ArchiveFixture("level2.lzh"));
  ASSERT_EQ(walked.entries.size(), 3u);
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"HELLO.TXT", "README.DOC", "src/sub/UTIL.H"}));
  const ArchiveEntry& readme = walked.entries[1];
  EXPECT_EQ(readme.Method.str(), "-lh5-");
  EXPECT_EQ(readme.CompSize, 202);
  EXPECT_EQ(readme.OrigSize, 3410);
  EXPECT_EQ(sb::CrcField(readme), "0149    ");
  EXPECT_EQ(sb::StampField(readme), "08:59:58 31 Dec 1995");
  EXPECT_EQ(walked.reader->LongName.str(), "LHA");
  EXPECT_TRUE(walked.reader->HasPaths);
  // Level 2 stamps are Unix times shown in local time. In a POSIX zone string -9 means nine hours
  // ahead of UTC, so 08:59:58 becomes 17:59:58 once the file is walked again.
  zone.Set("JST-9");
  walked = sbtest::DetectAndWalk(ArchiveFixture("level2.lzh"));
  EXPECT_EQ(sb::StampField(walked.entries[1]), "17:59:58 31 Dec 1995");
}

TEST_F(LhaReaderTest, SummarizeSettlesTheCompressorWithoutPaths) {
  ArchiveReader* reader = nullptr;
  ASSERT_TRUE(DetectArchive(ArchiveFixture("level2.lzh"), reader));
  reader->Summarize();
  EXPECT_EQ(reader->LongName.str(), "LHA");
  // The walk of this same fixture does set HasPaths; Summarize settles the compressor's name
  // without it.
  EXPECT_FALSE(reader->HasPaths);
  EXPECT_EQ(reader->Position, 0);
  EXPECT_FALSE(reader->AtEnd);
  ASSERT_TRUE(DetectArchive(ArchiveFixture("level0.lzh"), reader));
  reader->Summarize();
  EXPECT_EQ(reader->LongName.str(), "LHArc/LA");
}

TEST_F(LhaReaderTest, ListingEndsAtTheClosingZeroByte) {
  std::string bytes = LhaHeader("-lh0-", "A.TXT", 3) + std::string(1, '\0') +
                      LhaHeader("-lh0-", "FILLER.TXT", 3) + std::string(200, '\x1A');
  EXPECT_EQ(Names(WalkBytes("F.LZH", bytes)), (std::vector<std::string>{"A.TXT"}));
}

TEST_F(LhaReaderTest, AnyMethodIdentifierIsShownAsItStands) {
  std::string bytes = LhaHeader("-lz5-", "A", 1) + LhaHeader("-lhd-", "DIR", 0) +
                      LhaHeader("-pm2-", "B", 2, 1) + std::string(1, '\0');
  auto walked = WalkBytes("M.LZH", bytes);
  ASSERT_EQ(walked.entries.size(), 3u);
  EXPECT_EQ(walked.entries[0].Method.str(), "-lz5-");
  EXPECT_EQ(walked.entries[1].Method.str(), "-lhd-");
  EXPECT_EQ(walked.entries[2].Method.str(), "-pm2-");
  // The first two headers are level 0 and the last is level 1, so one later header is enough to
  // change the name.
  EXPECT_EQ(walked.reader->LongName.str(), "LHA");
}

TEST_F(LhaReaderTest, PlainTestComparesThreeBytes) {
  ArchiveReader* reader = nullptr;
  std::string bytes = LhaHeader("-lh5-", "A", 0) + std::string(1, '\0');
  // Offsets 2 to 6 hold "-lh5-". Changing offsets 4 and 5 does not matter to detection, while the
  // capital L at offset 3 makes it fail.
  bytes[4] = '?';
  bytes[5] = '!';
  EXPECT_TRUE(DetectArchive(dir_.Write("P.LZH", bytes), reader));
  bytes[3] = 'L';
  EXPECT_FALSE(DetectArchive(dir_.Write("P.LZH", bytes), reader));
}

TEST_F(LhaReaderTest, SelfExtractors) {
  ArchiveReader* reader = nullptr;
  ASSERT_TRUE(DetectArchive(ArchiveFixture("sfxlha.exe"), reader));
  EXPECT_EQ(reader->Position, 1200);
  EXPECT_TRUE(reader->SelfExtracting);
  EXPECT_EQ(sbtest::DetectAndWalk(ArchiveFixture("sfxlha.exe")).entries.size(), 3u);

  std::string lzh = ReadFile(ArchiveFixture("level0.lzh"));
  // "-lh" must start below 2000, two bytes into the header.
  EXPECT_TRUE(DetectArchive(dir_.Write("A.EXE", MzStub(1997) + lzh), reader));
  // Position is the start of the header, not of the signature: "-lh" lies at 1997 + 2 = 1999 here.
  // One more stub byte moves it to 2000, and the archive is no longer found.
  EXPECT_EQ(reader->Position, 1997);
  EXPECT_FALSE(DetectArchive(dir_.Write("B.EXE", MzStub(1998) + lzh), reader));
  // "-lz" below 1000 is preferred to an earlier "-lh".
  std::string both = MzStub(900) + LhaHeader("-lz5-", "LZ", 1) + std::string(1, '\0');
  both.replace(100, 3, "-lh");
  ASSERT_TRUE(DetectArchive(dir_.Write("C.EXE", both), reader));
  // The "-lh" at 100 would have put the header at 98; the "-lz" at 902 wins.
  EXPECT_EQ(reader->Position, 900);
}

TEST_F(LhaReaderTest, LarcArchiveWithoutProgramStub) {
  std::string bytes = std::string("LARC V3.33 self-extractor ") + std::string(400, ' ');
  // The text is 26 + 400 = 426 bytes long, so "-lz" lies at 428, within its first 1000 bytes. The
  // file counts as self-extracting although it does not begin with MZ.
  std::size_t start = bytes.size();
  bytes +=
      LhaHeader("-lz4-", "LARC.TXT", 4) + LhaHeader("-lzs-", "TWO.TXT", 1) + std::string(1, '\0');
  ArchiveReader* reader = nullptr;
  ASSERT_TRUE(DetectArchive(dir_.Write("L.COM", bytes), reader));
  EXPECT_EQ(reader->Position, static_cast<std::int32_t>(start));
  EXPECT_TRUE(reader->SelfExtracting);
  EXPECT_EQ(Names(sbtest::DetectAndWalk(dir_ / "L.COM")),
            (std::vector<std::string>{"LARC.TXT", "TWO.TXT"}));
}

TEST_F(LhaReaderTest, SizesThatCancelTheHeaderEndTheWalk) {
  for (std::uint8_t level : {0, 1}) {
    std::string one = LhaHeader("-lh0-", "ONE", 2, level);
    std::int32_t header = 24 + 3 + (level > 0 ? 3 : 0);
    // The next header would lie at start + header + compSize. For level 0, -27 leads back to TWO
    // itself and -32 to five bytes before it, so following them could loop. Even -1, which still
    // moves forward, ends the walk. The last value is the smallest 32-bit integer, written as a
    // difference because its positive half does not fit an int. SIX must not appear.
    for (std::int32_t compSize : {-header, -header - 5, -1, std::int32_t{-2147483647 - 1}}) {
      std::string bytes = one + LhaHeader("-lh0-", "TWO", compSize, level) +
                          LhaHeader("-lh0-", "SIX", 0, level) + std::string(1, '\0');
      EXPECT_EQ(Names(WalkBytes("H.LZH", bytes)), (std::vector<std::string>{"ONE", "TWO"}))
          << int{level} << " " << compSize;
    }
  }
  // A level 2 header whose size is smaller than its fixed part.
  std::string bytes = ReadFile(ArchiveFixture("level2.lzh"));
  // A header size of 3 and a data size of -3 add up to zero, so the walk would stay on the first
  // header. It is listed once and the walk ends.
  PutU16(bytes, 0, 3);
  PutU32(bytes, 7, 0xFFFFFFFD);
  auto walked = WalkBytes("H2.LZH", bytes);
  ASSERT_NE(walked.reader, nullptr);
  EXPECT_EQ(walked.entries.size(), 1u);
}

}  // namespace
}  // namespace sb
