// The archive window shows the archive's comment after the properties, in
// the same harmless lines as nc_sb --print.
#include <gtest/gtest.h>

#include <string>

#include "tui/info_windows.h"
#include "tui/key_wait.h"
#include "viewer/viewer_test_support.h"

namespace sbtest {
namespace {

constexpr int ListLeft = 3, ListRight = 75, ListTop = 4, ListBottom = 19;

TEST_F(ViewerScreenTest, TheArchiveWindowEndsWithTheCommentDrawnHarmlessly) {
  std::string zip = ReadFile(FixturePath("archive/zip_comment_hostile.zip"));
  dir_.Write("HOSTILE.ZIP", zip);
  // The list's end, then back up by a page, to see the comment's heading.
  screen_.keys.PressExtended(sb::ScanEnd)
      .PressExtended(sb::ScanPgUp)
      .PressExtended(sb::ScanPgUp)
      .PressExtended(sb::ScanPgUp)
      .Press(sb::KeyEscape);
  sb::ShowArchiveInfo(dir_.path() + "/", "HOSTILE.ZIP");
  ASSERT_EQ(seen_.size(), 5u);
  std::string shown;
  for (const SeenScreen& seen : seen_)
    for (int y = ListTop; y <= ListBottom; ++y) shown += seen.Text(y, ListLeft, ListRight) + "\n";
  SCOPED_TRACE(shown);
  EXPECT_NE(shown.find(" Comment   :"), std::string::npos);
  EXPECT_NE(shown.find("HOSTILE \\e]0;pwned title\\x07 \\ec reset \\x00NUL \x9b"
                       "31m C1 \\x7fDEL"),
            std::string::npos);
  EXPECT_NE(shown.find(" (16 more lines: nc_sb --json gives the whole comment)"),
            std::string::npos);
  // No cell of the list holds a control byte.
  for (const SeenScreen& seen : seen_)
    for (int y = ListTop; y <= ListBottom; ++y)
      for (int x = ListLeft; x <= ListRight; ++x) {
        std::uint8_t c = seen.At(x, y).ch;
        EXPECT_FALSE((c > 0 && c < 0x20) || c == 0x7F) << x << "," << y;
      }
}

}  // namespace
}  // namespace sbtest
