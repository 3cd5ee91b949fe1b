// nc_sb --print lists archives with the columns of the information window.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/test_support.h"

namespace {

using sbtest::FixturePath;
using sbtest::RunCommand;

// Draws the line under the column titles: 64 signs in eight runs plus 7 blanks, 71 columns. The
// runs are the column widths that the expected rows keep, so a changed width means changing both.
// The sign takes three bytes in UTF-8, hence the inner loop that appends a string.
std::string Rule() {
  std::string rule;
  for (int run : {6, 10, 6, 8, 11, 8, 12, 3}) {
    if (!rule.empty()) rule += ' ';
    for (int i = 0; i < run; ++i) rule += "\u2550";
  }
  return rule;
}

// Begins with a blank line, so a listing of a single file starts with it at offset 0; with several
// files it follows each "==>" line.
const std::string Heading =
    "\nOrig   Methode    Comp   Time     Date        CRC      Name         Sec\n" + Rule() + "\n";

// The text expected after the last row, set off by a blank line. It suits only archives without a
// security envelope or encrypted members, since either would change these lines.
std::string Properties(const std::string& compressor, bool self, bool paths) {
  return "\n Compressor: " + compressor + "\n Protected : No protection found\n" +
         (self ? " Decompress: File is selfextracting\n" : " Decompress: Use decompressor\n") +
         (paths ? " Structures: File contains paths\n"
                : " Structures: File doesn't contain paths\n");
}

// Keeps the order of the names, which is the order of the listings expected in the output.
sbtest::RunOutput Print(const std::vector<std::string>& files) {
  std::vector<std::string> args = {"--print"};
  for (const std::string& file : files) args.push_back(FixturePath("archive/" + file));
  // The fixtures were made in UTC; ARJ and LHA level 2 hold Unix times.
  return RunCommand(sbtest::BinaryPath("nc_sb"), args, {"TZ=UTC"});
}

TEST(PrintArchiveTest, ZipArchive) {
  auto run = Print({"dirs.zip"});
  EXPECT_EQ(run.exitCode, 0);
  // The whole output is compared, blanks included: a name is padded to 12 columns and followed by
  // one more blank, with nothing under Sec.
  EXPECT_EQ(run.out, Heading +
                         "     0 Stored          0 19:22:06 20 Dec 2026 00000000 src/         \n"
                         "     0 Stored          0 19:22:06 20 Dec 2026 00000000 sub/         \n"
                         "    15 Stored         15 04:05:06 03 Feb 2001 788A3454 UTIL.H       \n"
                         "   580 DeflateN       38 04:05:06 03 Feb 2001 B20FD104 MAIN.C       \n"
                         "    23 Stored         23 12:30:44 15 Aug 1994 038B7131 HELLO.TXT    \n" +
                         Properties("PK(un)zip 1.0", false, true));
}

TEST(PrintArchiveTest, ArjArchiveWithUnixTimes) {
  auto run = Print({"plain.arj"});
  // HELLO.TXT has the CRC that the ZIP test expects, 038B7131, as both formats keep a CRC-32 of
  // the unpacked data. LHA keeps a CRC-16, so its rows show four digits and four blanks.
  EXPECT_EQ(run.out, Heading +
                         "    23 Stored         23 12:30:44 15 Aug 1994 038B7131 HELLO.TXT    \n"
                         "  3410 ARJ 1         204 08:59:58 31 Dec 1995 C49DE82E README.DOC   \n"
                         "   700 Stored        700 04:05:06 03 Feb 2001 AB2EB18C DATA.BIN     \n" +
                         Properties("ARJ", false, false));
}

TEST(PrintArchiveTest, LhaSelfExtractorAndLevel2) {
  auto run = Print({"sfxlha.exe", "level2.lzh"});
  // Level 1: the directories stand in extended headers, and the sizes are
  // those of the data, as lha v shows them.
  EXPECT_EQ(run.out, "==> " + FixturePath("archive/sfxlha.exe") + " <==\n" + Heading +
                         "    23 -lh0-          23 12:30:44 15 Aug 1994 DB48     HELLO.TXT    \n"
                         "   580 -lh5-          45 04:05:06 03 Feb 2001 CDAD     MAIN.C       \n"
                         "    15 -lh0-          15 04:05:06 03 Feb 2001 DE73     UTIL.H       \n" +
                         Properties("LHA", true, true) + "\n==> " +
                         FixturePath("archive/level2.lzh") + " <==\n" + Heading +
                         "    23 -lh0-          23 12:30:44 15 Aug 1994 DB48     HELLO.TXT    \n"
                         "  3410 -lh5-         202 08:59:58 31 Dec 1995 0149     README.DOC   \n"
                         "    15 -lh0-          15 04:05:06 03 Feb 2001 DE73     UTIL.H       \n" +
                         Properties("LHA", false, true));
}

TEST(PrintArchiveTest, EveryRealArchiveIsListed) {
  for (const char* file : {"stored.zip", "deflated.zip", "descriptor.zip", "sfxzip.exe",
                           "paths.arj", "sfxarj.exe", "level0.lzh", "l0paths.lzh", "level1.lzh"}) {
    // One run for each archive, so that no "==>" line comes before the heading.
    auto run = Print({file});
    EXPECT_EQ(run.exitCode, 0) << file;
    // rfind from position 0 can match only at the start, so this asks whether the output begins
    // with the heading.
    EXPECT_EQ(run.out.rfind(Heading, 0), 0u) << file << "\n" << run.out;
    EXPECT_NE(run.out.find("\n Compressor: "), std::string::npos) << file;
  }
}

TEST(PrintArchiveTest, AZipOfOnlyTheEndRecordIsAnArchiveWithoutMembers) {
  auto run = Print({"empty.zip"});
  EXPECT_EQ(run.out.rfind(Heading, 0), 0u) << run.out;
  // The line ends right after the name: no version is given here, unlike the "1.0" and "2.0" of
  // other archives.
  EXPECT_NE(run.out.find("\n\n Compressor: PK(un)zip\n"), std::string::npos) << run.out;
}

// Names that the archive marks as UTF-8 are printed as themselves, with the
// window's widths; invalid UTF-8 prints in code page 437.
TEST(PrintArchiveTest, Utf8NamesPrintAsThemselves) {
  auto run = Print({"utf8_names.zip"});
  EXPECT_EQ(run.exitCode, 0);
  const std::string front = "     7 Stored          7 12:30:44 15 Aug 1994 8973B330 ";
  // 79 characters in 158 bytes, far over the 12 columns: such a name is printed whole, with just
  // the closing blank.
  std::string longName;
  for (int i = 0; i < 79; ++i) longName += "\u00E9";
  // Padding counts characters, not bytes or screen cells: "日本語.TXT" has 7, so 5 blanks fill the
  // column and a sixth closes it. In the last two names each byte prints by itself: C0 AF, an
  // overlong form of "/" that UTF-8 forbids, becomes "└»".
  EXPECT_EQ(run.out, Heading + front + "Café ½ ±.TXT \n" + front + "日本語.TXT      \n" + front +
                         "smile☺♥.TXT  \n" + front + "emoji😀.TXT   \n" + front + "ctl??.TXT    \n" +
                         front + "Ünïcödé.TXT  \n" + front + longName + " \n" + front +
                         "BAD\u00A0├(⌐.TXT  \n" + front + "OVR└».TXT    \n" +
                         Properties("PK(un)zip 2.0", false, true));
}

// Encrypted members are counted in a property line of their own, the same
// count that 7-Zip gives for each archive; "Protected" still means a security
// envelope. An archive with none shows no such line.
TEST(PrintArchiveTest, EncryptedMembersAreCountedAs7ZipCountsThem) {
  SB_NEED_PROGRAM("7z");
  const std::filesystem::path root =
      std::filesystem::path(SB_SOURCE_DIR) / ".." / "shared" / "realfiles" / "archives";
  if (!std::filesystem::is_directory(root))
    GTEST_SKIP() << "the real files (../shared) are not beside the checkout";
  for (const char* name :
       {"sharpcompress/Zip.deflate.WinzipAES.zip", "sharpcompress/Zip.bzip2.pkware.zip",
        "commons-compress/password-encrypted.zip", "sharpcompress/Arj.encrypted.arj",
        "patool/p.arj", "patool/p.zip", "sharpcompress/WinZip26.zip"}) {
    SCOPED_TRACE(name);
    const std::string path = (root / name).string();
    ASSERT_TRUE(std::filesystem::exists(path));
    // With -slt 7z writes each entry as "key = value" lines; -p- hands it a password, so that it
    // doesn't stop to ask for one.
    auto listing = RunCommand(sbtest::NeededProgram("7z"), {"l", "-slt", "-p-", path});
    int encrypted = 0, entries = -1;  // the first Path is the archive's own
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) {
      if (line == "Encrypted = +") ++encrypted;
      // Three members give four Path lines, and -1 + 4 = 3.
      if (line.rfind("Path = ", 0) == 0) ++entries;
    }
    auto run = RunCommand(sbtest::BinaryPath("nc_sb"), {"--print", path});
    EXPECT_EQ(run.exitCode, 0);
    if (encrypted == 0) {
      EXPECT_EQ(run.out.find("\n Encrypted : "), std::string::npos) << run.out;
    } else {
      // The newlines at both ends pin the whole line, so "2 of 3" can't match inside "12 of 3".
      // The singular goes by the total: "1 of 1 member", but "1 of 3 members".
      EXPECT_NE(run.out.find("\n Encrypted : " + std::to_string(encrypted) + " of " +
                             std::to_string(entries) + (entries == 1 ? " member\n" : " members\n")),
                std::string::npos)
          << run.out;
    }
  }
}

}  // namespace
