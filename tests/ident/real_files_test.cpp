// Files written by real programs, from the test data of public projects
// (fixtures/ident/real/SOURCES.txt names each one): the descriptions that
// the recognisers give them through the whole chain. Each line was held
// against an independent reader: Pillow for the images, fontTools for the
// fonts, file -b for the tables and the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ident/file_kind.h"
#include "ident/identify.h"
#include "ident/kind_runner.h"
#include "support/test_support.h"

namespace sb {
namespace {

using sbtest::FixturePath;

TEST(RealFiles, DescribedThroughTheChain) {
  struct Row {
    const char* name;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      // A font without Macintosh names: its Windows full name.
      {"CBDTTestFont.ttf",
       {"TrueType font: CBDT Test Font", "FamClass: no clasification", ",Regular"}},
      // A font with both: the Macintosh name, as before.
      {"AdobeVFPrototypeDuplicates.ttf",
       {"TrueType font: Adobe Variable Font Prototype", "FamClass: no clasification", ",Regular"}},
      // Changed in 2000 (year byte 100), and in 1997.
      {"PCSRULE.DBF",
       {"DBase DBF file version 3", "Last modified: 26 Jan 2000 0 Record of 6 fields"}},
      {"VENDIMPO.DBF",
       {"DBase DBF file version 3", "Last modified: 24 Apr 97 0 Record of 3 fields"}},
      // No screen size in one field (and garbage in the other): the image
      // window [0, 0] - [87, 51]. A screen size that is set stays.
      {"01r_00.pcx", {"PCX File version 5 88x52x256"}},
      {"p_4_planes.pcx", {"PCX File version 5 1x1x16"}},
      // Top-down (height -64), OS/2 1.x, and a plain Windows 3 bitmap.
      {"pal8topdown.bmp", {"BMP File 127x64x256"}},
      {"pal8os2.bmp", {"BMP File 127x64x256"}},
      {"pal1.bmp", {"BMP File 127x64x2"}},
      // A plain DOS program (an LHA self-extractor) is no PKLITE program.
      {"lha213_sfx.exe", {"Dos EXEcutable file."}},
  };
  for (const Row& row : rows) {
    DescriptionLines.Clear();
    IdentifyIntoLines(FixturePath(std::string("ident/real/") + row.name));
    std::vector<std::string> expected = row.lines;
    expected.resize(4);
    EXPECT_EQ(FirstLines(DescriptionLines), expected) << row.name;
  }
}

}  // namespace
}  // namespace sb
