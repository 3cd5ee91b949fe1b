/*
 * Checks the complete --print output for archives of the less common kinds against a table of
 * expected listings. One test runs nc_sb once per table entry; the other passes two ZOO archives
 * to a single run and builds its expected output from the same entries. Both turn an entry's lines
 * into text through Joined, so a change to the listing format has to be made in the table alone.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using sbtest::FixturePath;
using sbtest::RunCommand;

// The "(Compressed file info)" lines that nc_sb --print writes for the
// archives of the ARC, SQZ, HYP, DWC, MDCD and ZOO kinds, column for column.
struct Listing {
  // File name below the fixtures' archive/ directory. The second test also finds its entries by
  // this name, so renaming a ZOO fixture here means renaming it there.
  const char* fixture;
  // The whole of standard output, one element per line without its newline; an empty element is a
  // blank line.
  std::vector<std::string> lines;
};

// Blanks at the end of a row count, since the text is compared exactly: README.TXT is padded to
// the 12 columns of Name and followed by one blank before an empty Sec. A 4-digit CRC is padded to
// 8 in the same way. The 7-digit size 1234567 does not fit the 6 columns of Orig and pushes the
// rest of its row one place right. Where DWC rows show no time and date, "Unsupported format"
// stands centred in the 20 columns of both. An archive without members, as zoo_empty.zoo, keeps
// the table heading and goes straight on to the blank line and the properties.
const Listing Listings[] = {
    {"arc_meth.arc",
     {"", "Orig   Methode    Comp   Time     Date        CRC      Name         Sec",
      "══════ ══════════ ══════ ════════ ═══════════ ════════ ════════════ ═══",
      "  3590 Crunched      797 12:00:10 02 Jan 1995 30B7     CRUNCH.TXT   ",
      "   352 Packed          8 08:30:00 15 Jun 1993 40AA     PACKED.TXT   ",
      "   300 Stored        300 23:59:58 31 Dec 1994 CCCD     STORED.BIN   ", "",
      " Compressor: ARC/PAK/ARC7", " Protected : No protection found",
      " Decompress: Use decompressor", " Structures: File doesn't contain paths"}},
    {"sqz_plain.sqz",
     {"", "Orig   Methode    Comp   Time     Date        CRC      Name         Sec",
      "══════ ══════════ ══════ ════════ ═══════════ ════════ ════════════ ═══",
      "   120 Stored        120 23:59:58 31 Dec 1994 D5721C81 README.TXT   ",
      "   300 Meth. 2        64 08:30:00 15 Jun 1993 44583383 MAIN.C       ",
      "    10 Meth. 4        10 12:00:10 02 Jan 1995 1CBA78CD A.TXT        ", "",
      " Compressor: Squeeze", " Protected : No protection found", " Decompress: Use decompressor",
      " Structures: File contains paths", "Vol. Label: BBS DISK 01"}},
    {"sqz_sec.sqz",
     {"", "Orig   Methode    Comp   Time     Date        CRC      Name         Sec",
      "══════ ══════════ ══════ ════════ ═══════════ ════════ ════════════ ═══",
      "   500 Meth. 1       200 10:11:12 29 Feb 1996 9F71ACC9 SECRET.DOC   -SE",
      "    40 Meth. 3        30 00:00:00 01 Mar 1996 9271F66F NOTE.TXT     -SE", "",
      " Compressor: Squeeze", " Protected : Has security envelope", " Decompress: Use decompressor",
      " Structures: File doesn't contain paths"}},
    {"hyp_plain.hyp",
     {"", "Orig   Methode    Comp   Time     Date        CRC      Name         Sec",
      "══════ ══════════ ══════ ════════ ═══════════ ════════ ════════════ ═══",
      "    90 Stored         90 23:59:58 31 Dec 1994 638C26DD README.TXT   ",
      "  4000 Compressed   1500 08:30:00 15 Jun 1993 72537B64 MANUAL.DOC   ",
      " 65536 Compressed   1000 12:00:10 02 Jan 1995 D593D208 PROG.EXE     ", "",
      " Compressor: Hyper 2.6", " Protected : No protection found", " Decompress: Use decompressor",
      " Structures: File contains paths"}},
    {"dwc_sfx.exe",
     {"", "Orig   Methode    Comp   Time     Date        CRC      Name         Sec",
      "══════ ══════════ ══════ ════════ ═══════════ ════════ ════════════ ═══",
      "   150 Meth. 1       100  Unsupported format  63B2     README.TXT   ",
      " 20000 Meth. 2       900  Unsupported format  16DA     GAME.EXE     ",
      "    77 Meth. 3        77  Unsupported format  F70D     DATA.BIN     ", "",
      " Compressor: DWC", " Protected : No protection found", " Decompress: File is selfextracting",
      " Structures: File doesn't contain paths"}},
    {"mdcd_plain.md",
     {"", "Orig   Methode    Comp   Time     Date        CRC      Name         Sec",
      "══════ ══════════ ══════ ════════ ═══════════ ════════ ════════════ ═══",
      "    80 Stored         80 23:59:58 31 Dec 1994 57CC     README.TXT   ",
      "   900 LZW13         400 08:30:00 15 Jun 1993 51F8     FILE.TXT     ", "",
      " Compressor: MDCD", " Protected : No protection found", " Decompress: Use decompressor",
      " Structures: File contains paths"}},
    {"mdcd_flat.md",
     {"", "Orig   Methode    Comp   Time     Date        CRC      Name         Sec",
      "══════ ══════════ ══════ ════════ ═══════════ ════════ ════════════ ═══",
      "1234567 LZW13         700 12:00:10 02 Jan 1995 A7D5     ONLY.DAT     ", "",
      " Compressor: MDCD", " Protected : No protection found", " Decompress: Use decompressor",
      " Structures: File doesn't contain paths"}},
    {"zoo_plain.zoo",
     {"", "Orig   Methode    Comp   Time     Date        CRC      Name         Sec",
      "══════ ══════════ ══════ ════════ ═══════════ ════════ ════════════ ═══",
      "   200 Stored        200 23:59:58 31 Dec 1994 04A0     README.TXT   ",
      "  5000 LZW-compr.   2100 08:30:00 15 Jun 1993 8A63     PROG.C       ",
      "   300 LZW-compr.    120 05:06:08 04 Mar 1992 4AF5     OLD.BAK      ", "",
      " Compressor: ZOO 2.10", " Protected : No protection found", " Decompress: Use decompressor",
      " Structures: File doesn't contain paths"}},
    {"zoo_empty.zoo",
     {"", "Orig   Methode    Comp   Time     Date        CRC      Name         Sec",
      "══════ ══════════ ══════ ════════ ═══════════ ════════ ════════════ ═══", "",
      " Compressor: ZOO 1.50", " Protected : No protection found", " Decompress: Use decompressor",
      " Structures: File doesn't contain paths"}},
};

// Ends each line with a newline, the last one too, as the program's output does: {"", "Orig"}
// becomes "\nOrig\n".
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(PrintOtherArchivesTest, ListsEveryColumn) {
  for (const Listing& listing : Listings) {
    // The conversion to std::string is needed because fixture is a plain pointer, and two C
    // strings cannot be joined with +.
    std::string path = FixturePath(std::string("archive/") + listing.fixture);
    auto run = RunCommand(sbtest::BinaryPath("nc_sb"), {"--print", path});
    // The EXPECT forms let the loop go on after a mismatch, so one run shows every listing that
    // differs; the fixture name in the message tells them apart.
    EXPECT_EQ(run.exitCode, 0) << listing.fixture;
    EXPECT_EQ(run.out, Joined(listing.lines)) << listing.fixture;
    EXPECT_EQ(run.err, "") << listing.fixture;
  }
}

// Guards against state carried from one archive to the next: the second listing must repeat the
// column heading and show its own version, ZOO 1.50 after ZOO 2.10.
TEST(PrintOtherArchivesTest, SeveralArchivesOfOneKindGetTheSameHeading) {
  std::string first = FixturePath("archive/zoo_plain.zoo");
  std::string second = FixturePath("archive/zoo_empty.zoo");
  auto run = RunCommand(sbtest::BinaryPath("nc_sb"), {"--print", first, second});
  EXPECT_EQ(run.exitCode, 0);
  std::vector<std::string> plain, empty;
  for (const Listing& listing : Listings) {
    // Compared as std::string, because == between a const char* and a literal would compare
    // addresses. If no entry matched, the vector would stay empty and the comparison below would
    // fail.
    if (std::string(listing.fixture) == "zoo_plain.zoo") plain = listing.lines;
    if (std::string(listing.fixture) == "zoo_empty.zoo") empty = listing.lines;
  }
  // The newline before the second "==>" separates the two records; the blank line after each
  // heading is the listing's own first, empty element.
  EXPECT_EQ(run.out, "==> " + first + " <==\n" + Joined(plain) + "\n==> " + second + " <==\n" +
                         Joined(empty));
}

}  // namespace
