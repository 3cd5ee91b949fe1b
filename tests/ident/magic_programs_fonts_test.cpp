// libmagic's `file` as an independent judge of the font, dBase, voice,
// executable, WordPerfect and BGI fixtures: where it names the format, the
// chain must name the same one, and the numbers both print must agree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "ident/identify.h"
#include "ident/run_kind.h"
#include "support/test_support.h"

namespace sb {
namespace {

using Lines = std::vector<std::string>;

// Tries the directories of PATH from left to right and returns the first candidate that may be
// executed, or an empty string when there is none, which the test below takes as a reason to skip.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // The bound includes size() so that an empty last entry still gets its turn: for "/bin:" the
  // second round starts at 5, where substr is valid and empty, and the candidate lies in ".".
  while (start <= dirs.size()) {
    std::size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? colon : colon - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

bool AnyLineStartsWith(const Lines& lines, const std::string& start) {
  for (const std::string& line : lines) {
    // With position 0, rfind can match at the start of the line and nowhere else, so a format
    // named in the middle of a line does not count.
    if (line.rfind(start, 0) == 0) return true;
  }
  return false;
}

// What libmagic prints for a format, and the line of ours that names it.
struct Format {
  const char* magicSays;
  const char* oursStartsWith;
};

// Several rows may match one output, and each that does is checked. An output with both "MZ for
// MS-DOS" and "diet compressed" needs a line starting with "Dos EXEcutable file" and one starting
// with "Dos EXEcutable file, DIET Compressed file"; a single line satisfies both, since the first
// text is a prefix of the second.
const Format Formats[] = {
    {"TrueType Font data", "TrueType font: "},
    {"dBase III DBF", "DBase DBF file version "},
    {"Creative Labs voice data", "Creative Labs sampled sound file."},
    {"MZ for MS-DOS", "Dos EXEcutable file"},
    {"NE for MS Windows", "Windows executable"},
    {"LZEXE v0.91 compressed", "Dos EXEcutable file, LZEXE Compressed file"},
    {"diet compressed", "Dos EXEcutable file, DIET Compressed file"},
    {"TinyProg compressed", "Dos EXEcutable file, TinyProg compressed file"},
    {"Compack compressed", "Dos EXEcutable file, COMPACK compressed file"},
    {"WordPerfect document", "WordPerfect "},
    {"WordPerfect macro", "Macro file"},
    {"BGI Device Driver", "Borland BGI file type "},
};

const char* const Fixtures[] = {
    "truetype_dejavu_sans.ttf",
    "truetype_dejavu_serif_bolditalic.ttf",
    "truetype_adjusted_sorted.ttf",
    "truetype_adjusted_name_first.ttf",
    "dbf_parts.DBF",
    "datafile_sine.voc",
    "exe_plain.exe",
    "exe_pklite.exe",
    "exe_compack.exe",
    "exe_diet.exe",
    "exe_lzexe.exe",
    "exe_tinyprog.exe",
    "exe_windows.exe",
    "wordperfect_letter.wp5",
    "wordperfect_report.wp5",
    "wordperfect_macro.wpm",
    "bgi_egavga.bgi",
};

TEST(MagicAgreement, WhereLibmagicNamesTheFormatSoDoWe) {
  std::string file = FindProgram("file");
  if (file.empty()) {
    SB_NEED_PROGRAM("file");
  }
  int named = 0;
  for (const char* fixture : Fixtures) {
    std::string path = sbtest::FixturePath(std::string("ident/") + fixture);
    sbtest::RunOutput magic = sbtest::RunCommand(file, {"-b", path});
    ASSERT_EQ(magic.exitCode, 0) << fixture;
    DescriptionLines.Clear();
    IdentifyIntoLines(path);
    Lines ours = sbtest::LinesOf(DescriptionLines);
    bool any = false;
    for (const Format& format : Formats) {
      if (magic.out.find(format.magicSays) == std::string::npos) continue;
      any = true;
      EXPECT_TRUE(AnyLineStartsWith(ours, format.oursStartsWith))
          << fixture << ": file says " << magic.out << " and we say "
          << testing::PrintToString(ours);
    }
    named += any;

    std::smatch match;
    // "1234 records * 10, update-date 95-3-5"
    if (std::regex_search(magic.out, match, std::regex(R"((\d+) records \*)"))) {
      ASSERT_EQ(ours.size(), 2u) << fixture;
      EXPECT_NE(ours[1].find(" " + match[1].str() + " Record of "), std::string::npos)
          << fixture << ": " << ours[1];
    }
    if (std::regex_search(magic.out, match, std::regex(R"(update-date (\d+)-(\d+)-(\d+))"))) {
      static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
      int month = std::stoi(match[2].str());
      ASSERT_TRUE(month >= 1 && month <= 12) << magic.out;
      char date[32];
      std::snprintf(date, sizeof date, "%02d %s %02d", std::stoi(match[3].str()), months[month - 1],
                    std::stoi(match[1].str()) % 100);
      EXPECT_NE(ours[1].find(date), std::string::npos) << fixture << ": " << ours[1];
    }
    // "WordPerfect document, v5.1"
    if (std::regex_search(magic.out, match, std::regex(R"(WordPerfect document, v(\d+\.\d+))"))) {
      EXPECT_TRUE(AnyLineStartsWith(ours, "WordPerfect " + match[1].str() + " document"))
          << fixture << ": " << testing::PrintToString(ours);
    }
  }
  // The fonts, the table and the voice file at least are named by any libmagic.
  EXPECT_GE(named, 6);
}

}  // namespace
}  // namespace sb
