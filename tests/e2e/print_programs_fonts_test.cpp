// nc_sb --print over fonts, WordPerfect, program and data files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using sbtest::FixturePath;
using sbtest::RunCommand;

// Runs nc_sb in print mode on sample files of many kinds and compares its entire standard output
// with an expected text, so a missing, extra or reordered line fails. Block builds that text: an
// empty line, the file's name after one space and a colon, then each information line indented by
// four spaces. The first test gives each fixture a process of its own and expects the block alone;
// the second gives two files to one process and expects a "==> path <==" line before each block.
std::string Block(const std::string& name, const std::vector<std::string>& lines) {
  std::string out = "\n " + name + ":\n";
  for (const std::string& line : lines) out += "    " + line + "\n";
  return out;
}

TEST(PrintProgramsFonts, EachFixtureShowsTheLinesOfItsKind) {
  struct Case {
    const char* fixture;
    std::vector<std::string> lines;
  } cases[] = {
      {"truetype_adjusted_name_first.ttf",
       {"TrueType font: DejaVu Sans Mono Angepasst (protected)",
        "FamClass: Symbolic, Miscellaneouse", ",UnderScore,StrikeOut", "By: Bitstream"}},
      {"truetype_adjusted_sorted.ttf",
       {"TrueType font: DejaVu Sans Mono Adjusted", "FamClass: Sans Serifs, Neo-grotesque Gothic",
        ",Italic,Bold", "By: Microsoft"}},
      // Empty credit lines are not shown.
      {"nortonguide_clipper.ng",
       {"Norton guide on Clipper 5.01 Reference", "Copyright (c) 1991 Example Software",
        "All rights reserved.", "Compiled with the Norton Guides compiler"}},
      {"dbf_parts.DBF",
       {"DBase DBF file version 3", "Last modified: 05 Mar 95 1234 Record of 5 fields"}},
      {"wordperfect_report.wp5", {"Desc: Annual report", "Type: Memo", "WordPerfect 5.1 document"}},
      {"wordperfect_macro.wpm", {"WordPerfect ", "Macro file"}},
      {"tpu_crt7.tpu", {"Turbo Pascal v. 7.0 unit."}},
      {"bgi_vesa16.bgi", {"Borland BGI file type 3.02"}},
      {"exe_lzexe.exe", {"Dos EXEcutable file, LZEXE Compressed file"}},
      // The old line, then the line that names the Windows program.
      {"exe_windows.exe", {"Windows executable", "NE program for Windows, 16 bit"}},
      {"textart_logo.avt", {"AVATAR graphics files"}},
      {"datafile_geography.dat",
       {"Brackenmoor trivia online datafile type 2", "\"Dutch Geography\" by Jan de Vries",
        "150 Questions with 4 answers each."}},
      {"datafile_sine.voc", {"Creative Labs sampled sound file."}},
  };
  for (const auto& c : cases) {
    // The program gets the full path, while Block below gets just the bare name: the title line
    // drops the directory.
    auto run = RunCommand(sbtest::BinaryPath("nc_sb"),
                          {"--print", FixturePath(std::string("ident/") + c.fixture)});
    // EXPECT rather than ASSERT keeps the loop going after a mismatch, and the streamed name tells
    // which fixture it was.
    EXPECT_EQ(run.exitCode, 0) << c.fixture;
    EXPECT_EQ(run.out, Block(c.fixture, c.lines)) << c.fixture;
    EXPECT_EQ(run.err, "") << c.fixture;
  }
}

TEST(PrintProgramsFonts, SeveralFilesInOneRunKeepTheirOwnLines) {
  std::string guide = FixturePath("ident/nortonguide_clipper.ng");
  // A file of another kind follows the guide, so guide lines carried over into the second block
  // would break the comparison.
  std::string text = FixturePath("ident/textart_readme.txt");
  auto run = RunCommand(sbtest::BinaryPath("nc_sb"), {"-p", guide, text});
  EXPECT_EQ(run.exitCode, 0);
  // The header repeats the path as given. Block's leading newline leaves an empty line under it,
  // and the newline before the second header separates it from the first block.
  EXPECT_EQ(run.out, "==> " + guide + " <==\n" +
                         Block("nortonguide_clipper.ng",
                               {"Norton guide on Clipper 5.01 Reference",
                                "Copyright (c) 1991 Example Software", "All rights reserved.",
                                "Compiled with the Norton Guides compiler"}) +
                         "\n==> " + text + " <==\n" + Block("textart_readme.txt", {"ASCII file"}));
}

}  // namespace
