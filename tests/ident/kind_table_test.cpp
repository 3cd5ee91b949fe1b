// The recognisers' table: every row's public name, which --json and
// --summary show, stays as it is whatever the kind's class is called.
#include "ident/kind_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace sb {
namespace {

// The list is compared as a whole and in order, so a row that is added, dropped or moved fails
// here just as a renamed one does. Position matters because other tests refer to rows by index:
// "exe" stands at 22, counting from 0.
TEST(KindTableTest, EveryRowKeepsItsPublicName) {
  std::vector<std::string> names;
  for (const RecogniserKind& row : KindTable) names.emplace_back(row.Name);
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "mod",       "cmf",          "midi",     "adlib_bank", "rol",        "truetype",
                "tga",       "jpeg",         "gif",      "pcx",        "bmp",        "tiff",
                "flic",      "ani_font",     "cel_pic",  "ani_record", "ani_optics", "norton_guide",
                "dbf",       "wordperfect",  "tpu",      "bgi",        "exe",        "text_art",
                "data_file", "png",          "riff",     "xm",         "s3m",        "it",
                "mtm",       "composer_669", "stm",      "ult",        "med",        "icon",
                "ilbm",      "aiff",         "dcx",      "xbin",       "hlp",        "wri",
                "pdf",       "postscript",   "ripscrip", "gzip",       "bzip2",      "tar",
                "empty",     "by_extension",
            }));
}

// What --summary shows a user: words, never a class name.
TEST(KindTableTest, EveryRowHasWordsOfItsOwn) {
  // Both sets live across the whole loop, so insert gives false in second when a later row brings
  // a name or wording already seen.
  std::set<std::string_view> names, words;
  for (const RecogniserKind& row : KindTable) {
    EXPECT_NE(row.Make, nullptr) << row.Name;
    EXPECT_TRUE(names.insert(row.Name).second) << row.Name << " twice";
    EXPECT_TRUE(words.insert(row.Words).second) << row.Words << " twice";
    EXPECT_FALSE(row.Words.empty()) << row.Name;
    EXPECT_FALSE(row.Words.ends_with("Kind")) << row.Name;
    // Digits and the underscore are let through for names such as composer_669; a capital or a
    // space fails.
    for (char c : row.Name)
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') << row.Name;
  }
  // Indices count from 0: 13 is ani_font and 23 is text_art in the list above.
  EXPECT_EQ(KindTable[13].Words, "Autodesk Animator font");
  EXPECT_EQ(KindTable[23].Words, "ANSI/ASCII text");
}

}  // namespace
}  // namespace sb
