// The font, WordPerfect, program and data-file kinds in the whole chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ident/ext_table.h"
#include "ident/identify.h"
#include "ident/run_kind.h"
#include "support/test_support.h"

namespace sb {
namespace {

using sbtest::FixturePath;
using sbtest::LinesOf;
using sbtest::ScratchDir;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

class KindOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("SORBEL.DAT", "TXT Text file\r\nDBF dBase table\r\nEXE Program\r\nVOC Voice\r\n");
    ExtTable.LoadFrom(dir_.path() + "/");
    DescriptionLines.Clear();
  }
  void TearDown() override {
    ExtTable.Release();
    DescriptionLines.Clear();
  }
  Lines IdentifyBytes(const std::string& name, const std::string& bytes) {
    DescriptionLines.Clear();
    IdentifyIntoLines(dir_.Write(name, bytes));
    return LinesOf(DescriptionLines);
  }
  ScratchDir dir_;
};

// An MZ header whose bytes 1 to 3 read as a plausible dBase date: 'Z' is 90,
// then March the 10th.
const std::string MzLikeDbf = "MZ\x03\x0a\x01\x00\x00\x00\x02\x00"s + std::string(100, '\0');

TEST_F(KindOrderTest, EarlierRowsTakeFilesThatStartWithMZ) {
  EXPECT_EQ(
      IdentifyBytes("PROG.DBF", MzLikeDbf),
      (Lines{"DBase DBF file version 13", "Last modified: 10 Mar 90 1 Record of 2047 fields"}));
  EXPECT_EQ(IdentifyBytes("PROG.EXE", MzLikeDbf), Lines{"Dos EXEcutable file."});
  // A BGI driver text in the first 50 bytes wins over the executable, and a
  // driver of neither type has no lines at all.
  EXPECT_EQ(IdentifyBytes("DRIVER.EXE",
                          "MZ BGI Device Driver (stub) 1.00\r\n\x1a"s + std::string(60, '\0')),
            Lines{});
}

TEST_F(KindOrderTest, TheFirstRowThatAcceptsWins) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      // Text-like starts of the earlier kinds are not plain text.
      {"GUIDE.TXT",
       "NG\x20\x20"
       "1234Title of a guide, all printable text.",
       {"Norton guide on Title of a guide, all printable text."}},
      {"UNIT.TXT", "TPU9 is printable text too", {"Turbo Pascal v. 6.0 unit."}},
      {"WP.TXT", "\xFFWPC, printable as well", {"WordPerfect file         "}},
      {"PROG.TXT", "MZ followed by plain text", {"Dos EXEcutable file."}},
      // A text is taken before the data files, a binary voice file is not.
      {"SOUND.VOC", "Creative Voice File, but only text", {"ASCII file"}},
      {"SOUND.VOC",
       "Creative Voice File\x1a\x1a\0\x0a\x01\x29\x11\x01\x82"s,
       {"Creative Labs sampled sound file."}},
      // Four bytes are never text: the data files and then the extension.
      {"NOTE.TXT", "Note", {"Text file (?)"}},
      {"NOTE.VOC", "Crea", {"Voice (?)"}},
      // A dBase header under a lower-case name goes on to the fallback.
      {"table.dbf", "\x03\x5f\x03\x05\xd2\x04\0\0\xc2\0"s + std::string(30, '\0'), {}},
      {"TABLE.DBF",
       "\x03\x5f\x03\x05\xd2\x04\0\0\xc2\0"s + std::string(30, '\0'),
       {"DBase DBF file version 3", "Last modified: 05 Mar 95 1234 Record of 5 fields"}},
  };
  for (const Case& c : cases) EXPECT_EQ(IdentifyBytes(c.name, c.bytes), c.lines) << c.name;
}

TEST_F(KindOrderTest, EachResultReplacesAllTenLines) {
  IdentifyIntoLines(FixturePath("ident/nortonguide_clipper.ng"));
  EXPECT_EQ(DescriptionLines[2].str(), "Copyright (c) 1991 Example Software");
  IdentifyIntoLines(FixturePath("ident/textart_readme.txt"));
  EXPECT_EQ(LinesOf(DescriptionLines), Lines{"ASCII file"});
}

// Every fixture of these kinds through the whole chain, as the programs see it.
TEST_F(KindOrderTest, TheFixtures) {
  struct Case {
    const char* fixture;
    Lines lines;
  } cases[] = {
      {"truetype_dejavu_sans.ttf",
       {"TrueType font: DejaVu Sans", "FamClass: no clasification", ",Regular"}},
      {"truetype_adjusted_name_first.ttf",
       {"TrueType font: DejaVu Sans Mono Angepasst (protected)",
        "FamClass: Symbolic, Miscellaneouse", ",UnderScore,StrikeOut", "By: Bitstream"}},
      {"nortonguide_clipper.ng",
       {"Norton guide on Clipper 5.01 Reference", "Copyright (c) 1991 Example Software",
        "All rights reserved.", "", "Compiled with the Norton Guides compiler"}},
      {"dbf_parts.DBF",
       {"DBase DBF file version 3", "Last modified: 05 Mar 95 1234 Record of 5 fields"}},
      {"wordperfect_letter.wp5", {"WordPerfect 5.1 document"}},
      {"wordperfect_report.wp5", {"Desc: Annual report", "Type: Memo", "WordPerfect 5.1 document"}},
      {"wordperfect_macro.wpm", {"WordPerfect ", "Macro file"}},
      {"tpu_crt7.tpu", {"Turbo Pascal v. 7.0 unit."}},
      {"bgi_egavga.bgi", {"Borland BGI file type 2.02"}},
      {"bgi_vesa16.bgi", {"Borland BGI file type 3.02"}},
      {"exe_plain.exe", {"Dos EXEcutable file."}},
      {"exe_pklite.exe", {"Dos EXEcutable file, PKlite compressed"}},
      {"exe_compack.exe", {"Dos EXEcutable file, COMPACK compressed file"}},
      {"exe_diet.exe", {"Dos EXEcutable file, DIET Compressed file"}},
      {"exe_lzexe.exe", {"Dos EXEcutable file, LZEXE Compressed file"}},
      {"exe_tinyprog.exe", {"Dos EXEcutable file, TinyProg compressed file"}},
      // The old line, then the line that names the Windows program.
      {"exe_windows.exe", {"Windows executable", "NE program for Windows, 16 bit"}},
      {"textart_logo.ans", {"ANSI graphics file"}},
      {"textart_logo.avt", {"AVATAR graphics files"}},
      {"textart_readme.txt", {"ASCII file"}},
      {"datafile_geography.dat",
       {"Brackenmoor trivia online datafile type 2", "\"Dutch Geography\" by Jan de Vries",
        "150 Questions with 4 answers each."}},
      {"datafile_quotes.dat",
       {"Brackenmoor Cookie datafile type 1", "Famous Quotes with 365 fortune cookies."}},
      {"datafile_turbo.pck", {"Turbo Pascal Pick List File"}},
      {"datafile_sine.voc", {"Creative Labs sampled sound file."}},
  };
  for (const Case& c : cases) {
    DescriptionLines.Clear();
    IdentifyIntoLines(FixturePath(std::string("ident/") + c.fixture));
    EXPECT_EQ(LinesOf(DescriptionLines), c.lines) << c.fixture;
  }
}

}  // namespace
}  // namespace sb
