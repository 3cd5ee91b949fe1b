// The counts of a run and their two forms: the table and the JSON line.
#include "viewer/run_summary.h"

#include <gtest/gtest.h>

namespace {

// Two tallies are filled by hand and merged, then checked as sums, as the padded table and as the
// JSON line, so a count lost on any of these ways shows up. Kinds are keyed by public name, and
// repeats raise one entry.
TEST(RunSummaryTest, EachKindIsCountedOnceAndTheSumsAddUp) {
  sb::RunSummary a;
  a.CountArchive("zip");
  a.CountArchive("arj");
  a.CountArchive("zip");
  a.CountFile("gif");
  a.CountFile("by_extension");  // the extension table: unknown
  a.CountFile("");              // nothing was asked: unknown
  ++a.Missing;
  sb::RunSummary b;
  b.CountFile("gif");
  b.CountFile("midi");
  ++b.Directories;
  ++b.Links;
  ++b.Special;
  ++b.Unreadable;
  // The merge works per kind: gif is in both runs and ends as one row of 2. Seven items here and
  // six in b give the total of 13.
  a.Add(b);
  EXPECT_EQ(a.ArchiveCount(), 3u);
  // The two unknown files stay out of this sum: two gif and one midi make 3.
  EXPECT_EQ(a.FileCount(), 3u);
  EXPECT_EQ(a.Unknown, 2u);
  EXPECT_EQ(a.Total(), 13u);
  // The label column fits the longest label, here 15 characters with its indent; two spaces and
  // the count, right-aligned to the width of 13, follow.
  EXPECT_EQ(sb::SummaryTable(a),
            "nc_sb: summary\n"
            "  archives        3\n"
            "    ARJ archive   1\n"
            "    ZIP archive   2\n"
            "  files           3\n"
            "    GIF image     2\n"
            "    MIDI file     1\n"
            "  unknown         2\n"
            "  directories     1\n"
            "  links           1\n"
            "  special files   1\n"
            "  missing         1\n"
            "  unreadable      1\n"
            "  total          13\n");
  EXPECT_EQ(sb::SummaryJson(a, 1),
            "{\"version\":1,\"summary\":{\"archives\":{\"arj\":1,\"zip\":2},\"files\":{"
            "\"gif\":2,\"midi\":1},\"unknown\":2,\"directories\":1,\"links\":1,"
            "\"special\":1,\"missing\":1,\"unreadable\":1,\"total\":13}}\n");
}

// The table names kinds in words, in the order of their words; the JSON
// line by their public names.
TEST(RunSummaryTest, KindsAreShownInWords) {
  sb::RunSummary run;
  run.CountFile("text_art");
  run.CountFile("ani_font");
  run.CountArchive("mdcd");
  std::string table = sb::SummaryTable(run);
  // The twelve spaces come from the longest label, the font's 26 characters with indent, against
  // 16 here.
  EXPECT_NE(table.find("\n    MDCD archive            1\n"), std::string::npos) << table;
  // By public name ani_font would come first; by words "AN" sorts before "Au".
  EXPECT_LT(table.find("    ANSI/ASCII text"), table.find("    Autodesk Animator font")) << table;
  EXPECT_EQ(table.find("Kind"), std::string::npos) << table;
  EXPECT_NE(sb::SummaryJson(run, 1).find("\"files\":{\"ani_font\":1,\"text_art\":1}"),
            std::string::npos);
}

TEST(RunSummaryTest, AnEmptyRunHasEveryRowAndNoKinds) {
  sb::RunSummary none;
  std::string table = sb::SummaryTable(none);
  EXPECT_EQ(table.rfind("nc_sb: summary\n  archives", 0), 0u);
  // With unknown directly after files, no kind row can stand between them.
  EXPECT_NE(table.find("\n  files          0\n  unknown"), std::string::npos) << table;
  EXPECT_EQ(sb::SummaryJson(none, 1),
            "{\"version\":1,\"summary\":{\"archives\":{},\"files\":{},\"unknown\":0,"
            "\"directories\":0,\"links\":0,\"special\":0,\"missing\":0,\"unreadable\":0,"
            "\"total\":0}}\n");
}

}  // namespace
