// Small archives as real archivers wrote them (real/SOURCES.txt names where
// each comes from), listed as unzip -Z, lha v and lsar list them.
#include <optional>

#include "archive_test_support.h"
#include "reader_walk.h"

namespace sb {
namespace {

using sbtest::ArchiveFixture;
using sbtest::MzStub;
using sbtest::ReadFile;

struct RealFixture {
  const char* file;
  const char* why;
  // Row() of every member: name|orig|comp|method|stamp|crc|mark|remark.
  std::vector<std::string> rows;
  const char* longName;
  bool selfExtracting;
  bool hasPaths;
};

const RealFixture RealFixtures[] = {
    {"patool_t.zip",
     "made on Unix: the high byte of 'version needed' is the host, 3",
     {"t/|0|0|Stored    |08:49:56 19 Feb 2010|00000000||",
      "t/t.txt|2|2|Stored    |08:48:58 19 Feb 2010|3224B088||"},
     "PK(un)zip 2.0",
     false,
     true},
    {"unix114i_h0_subdir.lzh",
     "level 0 headers with an extended area after the CRC (LHa for Unix)",
     {"|0|0|-lhd-|20:31:18 24 Apr 2012|0000    ||", "|0|0|-lhd-|20:31:18 24 Apr 2012|0000    ||",
      "hello.txt|12|12|-lh0-|00:00:00 01 Jan 2010|9778    ||"},
     "LHArc/LA",
     false,
     false},
    {"lha213_subdir.lzh",
     "level 1 with the directory in an extended header (DOS LHA 2.13)",
     {"SUBDIR/SUBDIR2/HELLO.TXT|12|12|-lh0-|00:00:00 01 Jan 2010|9778    ||"},
     "LHA",
     false,
     true},
    {"h3_subdir.lzh",
     "level 3 headers of OS/2 LHA, Unix times",
     {"subdir/|0|0|-lhd-|21:47:56 03 Dec 2011|0000    ||",
      "subdir/subdir2/|0|0|-lhd-|21:47:58 03 Dec 2011|0000    ||",
      "subdir/subdir2/HELLO.TXT|14|14|-lh0-|21:38:50 03 Dec 2011|3197    ||"},
     "LHA",
     false,
     true},
    {"test_read_format_zip_uncompressed_size_off_by_4gib.zip",
     "ZIP64: sizes of FFFFFFFFh stand in the extra field; above 4 GiB",
     {"hello.txt|4294967301|5|Stored    |00:00:00 00 ??? 1980|3610A686||"},
     "PK(un)zip 4.5",
     false,
     false},
    {"test_compat_zip_2.zip",
     "bytes between the members: the central directory names the second",
     {"file1|0|0|Stored    |18:43:58 06 Nov 2010|00000000||",
      "file2|6|6|Stored    |18:44:02 06 Nov 2010|C904A4C7||"},
     "PK(un)zip 1.0",
     false,
     false},
    {"test_read_format_zip_with_invalid_traditional_eocd.zip",
     "streamed ZIP64 members: 64-bit data descriptors, sizes in the ZIP64 end record",
     {"test1.txt|0|0|Stored    |14:38:52 02 Apr 2017|00000000||",
      "test2.txt|0|0|Stored    |14:38:52 02 Apr 2017|00000000||"},
     "PK(un)zip 4.5",
     false,
     false},
    {"COMPRESS-621.zip",
     "data in front of the first local header: found through the end record",
     {"COMPRESS-621.txt|50|52|DeflateN  |04:56:58 07 Dec 2022|2744D133||"},
     "PK(un)zip 2.0",
     false,
     false},
    {"test_read_format_zip_sfx",
     "a self-extractor of a stub that is no DOS program",
     {"file0|0|0|Stored    |16:07:02 06 Nov 2012|00000000||",
      "build.sh|23|23|Stored    |15:29:56 06 Nov 2012|7DEA58EA||"},
     "PK(un)zip 1.0",
     false,
     false},
};

// LHA levels 2 and 3 hold Unix times; these are shown in UTC.
using RealFixturesTest = sbtest::UtcReadersTest;

TEST_F(RealFixturesTest, ListedAsTheirArchiversWroteThem) {
  for (const RealFixture& fixture : RealFixtures) {
    std::string path = ArchiveFixture(std::string("real/") + fixture.file);
    ArchiveReader* reader = sbtest::Detect(path);
    ASSERT_NE(reader, nullptr) << fixture.file << ": " << fixture.why;
    EXPECT_EQ(sbtest::WalkRows(*reader), fixture.rows) << fixture.file << ": " << fixture.why;
    EXPECT_EQ(reader->LongName.str(), fixture.longName) << fixture.file;
    EXPECT_EQ(reader->SelfExtracting, fixture.selfExtracting) << fixture.file;
    EXPECT_EQ(reader->HasPaths, fixture.hasPaths) << fixture.file;
  }
}

TEST_F(RealFixturesTest, AnLhaSelfExtractorForWindowsIsNoArjArchive) {
  // Its program holds the bytes 60h EAh in the first window, but no ARJ
  // header whose CRC checks; its archive lies beyond every window.
  EXPECT_EQ(sbtest::Detect(ArchiveFixture("real/sfx_winsfx32m_250.exe")), nullptr);
}

TEST_F(RealFixturesTest, ZipSelfExtractorsOfOtherStubSizes) {
  // The window of the ZIP self-extractor test misses a stub of 20000 bytes;
  // the end record finds the archive, and a DOS program makes it
  // self-extracting.
  std::string zip = ReadFile(ArchiveFixture("deflated.zip"));
  for (std::size_t stub : {100u, 20000u, 70000u}) {
    auto walked = WalkBytes("BIG.EXE", MzStub(stub) + zip);
    ASSERT_NE(walked.reader, nullptr) << stub;
    EXPECT_TRUE(walked.reader->SelfExtracting) << stub;
    EXPECT_EQ(sbtest::Names(walked),
              (std::vector<std::string>{"HELLO.TXT", "README.DOC", "DATA.BIN"}))
        << stub;
    EXPECT_EQ(walked.reader->LongName.str(), "PK(un)zip 1.0") << stub;
  }
  // Without the local headers the central directory lists the members.
  std::size_t directory = 1135;
  auto walked = WalkBytes("DIR.ZIP", std::string(directory, 'x') + zip.substr(directory));
  ASSERT_NE(walked.reader, nullptr);
  EXPECT_FALSE(walked.reader->SelfExtracting);
  ASSERT_EQ(walked.entries.size(), 3u);
  EXPECT_EQ(walked.entries[1].Name.str(), "README.DOC");
  EXPECT_EQ(walked.entries[1].CompSize, 211);
  EXPECT_EQ(sb::CrcField(walked.entries[1]), "C49DE82E");
  EXPECT_EQ(walked.reader->LongName.str(), "PK(un)zip 1.0");
  // An end record whose directory does not check out is no archive.
  std::string broken = std::string(directory, 'x') + zip.substr(directory);
  broken[directory] = 'Q';
  EXPECT_EQ(sbtest::Detect(dir_.Write("BAD.ZIP", broken)), nullptr);
}

}  // namespace
}  // namespace sb
