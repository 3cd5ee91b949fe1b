// How a walk ended, as the print mode, the JSON records and the window show
// it: archives made by zip, lha and arj, cut or damaged at chosen places.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_lines.h"
#include "archive/archive_registry.h"
#include "tui/info_windows.h"
#include "tui/key_wait.h"
#include "viewer/collection.h"
#include "viewer/print_mode.h"
#include "viewer/viewer_test_support.h"

namespace sbtest {
namespace {

// The window's list area on the 80 x 25 screen (0-based cells).
constexpr int ListLeft = 3, ListRight = 75, ListTop = 4, ListBottom = 19;

struct Cut {
  const char* fixture;
  // The bytes kept; 0 keeps them all.
  std::size_t length;
  // Bytes overwritten after the cut: at offset, these.
  std::size_t patchAt;
  const char* patch;
  sb::WalkEnd end;
  const char* line;  // empty for a complete walk
};

// walk_cut.zip: 20 members, the central directory at 4375, the end record
// at 5435. walk_cut.lzh: 8 level 2 headers at 0, 218, 439, ... and the end
// byte at 1751. walk_cut.arj: the main header, then 8 members at 58, 300,
// 545, 788, ...
const Cut Cuts[] = {
    {"walk_cut.zip", 0, 0, "", sb::WalkEnd::Complete, ""},
    {"walk_cut.zip", 3000, 0, "", sb::WalkEnd::CutShort, " Listing   : Cut short after 14 members"},
    {"walk_cut.zip", 20, 0, "", sb::WalkEnd::CutShort,
     " Listing   : Cut short before the first member"},
    // At the directory's first record, and inside the end record: every
    // member is there, the directory is not.
    {"walk_cut.zip", 4375, 0, "", sb::WalkEnd::CutShort, " Listing   : Cut short after 20 members"},
    {"walk_cut.zip", 5440, 0, "", sb::WalkEnd::CutShort, " Listing   : Cut short after 20 members"},
    {"walk_cut.lzh", 0, 0, "", sb::WalkEnd::Complete, ""},
    {"walk_cut.lzh", 300, 0, "", sb::WalkEnd::CutShort, " Listing   : Cut short after 2 members"},
    {"walk_cut.lzh", 230, 0, "", sb::WalkEnd::CutShort, " Listing   : Cut short after 1 member"},
    // LArc and some LHA writers end with the file at a header boundary.
    {"walk_cut.lzh", 439, 0, "", sb::WalkEnd::Complete, ""},
    {"walk_cut.arj", 0, 0, "", sb::WalkEnd::Complete, ""},
    {"walk_cut.arj", 700, 0, "", sb::WalkEnd::CutShort, " Listing   : Cut short after 3 members"},
    // The end mark is missing: the file ends where the next header would start.
    {"walk_cut.arj", 2006, 0, "", sb::WalkEnd::CutShort, " Listing   : Cut short after 8 members"},
    // The fourth member's basic header size, FFFFh: no archiver writes that.
    {"walk_cut.arj", 0, 788 + 2, "\xFF\xFF", sb::WalkEnd::DamagedHeader,
     " Listing   : Damaged header after 4 members"},
    // A header without its ID, listed as the rules say: the walk goes on to
    // the end mark all the same.
    {"walk_cut.arj", 0, 545, "XX", sb::WalkEnd::DamagedHeader,
     " Listing   : Damaged header after 8 members"},
};

std::string Described(const Cut& cut) {
  return std::string(cut.fixture) + " cut at " + std::to_string(cut.length) + " patched at " +
         std::to_string(cut.patchAt);
}

class WalkEndTest : public ViewerScreenTest, public ::testing::WithParamInterface<Cut> {
 protected:
  // The cut copy, in the test's directory.
  std::string Make(const Cut& cut) {
    std::string bytes = ReadFile(FixturePath(std::string("archive/") + cut.fixture));
    if (cut.length > 0) bytes.resize(cut.length);
    std::string patch = cut.patch;
    bytes.replace(cut.patchAt, patch.size(), patch);
    return dir_.Write("CUT" + std::string(cut.fixture).substr(8), bytes);
  }
};

TEST_P(WalkEndTest, TheReaderThePrintModeAndTheJsonTellTheSame) {
  const Cut& cut = GetParam();
  SCOPED_TRACE(Described(cut));
  std::string path = Make(cut);

  sb::ArchiveReader* reader = nullptr;
  ASSERT_TRUE(sb::DetectArchive(path, reader));
  std::vector<std::string> lines = sb::ArchiveInfoLines(*reader);
  EXPECT_EQ(reader->WalkEnded(), cut.end);
  std::string line = cut.line;
  // The walk line comes last, after the lines a sound archive shows.
  EXPECT_EQ(lines.back() == line, !line.empty()) << lines.back();
  EXPECT_EQ(lines.back(), line.empty() ? " Structures: File doesn't contain paths" : line);

  std::ostringstream out, err;
  EXPECT_EQ(sb::PrintFileInfo({path}, out, err), 0);  // a damaged archive was described
  EXPECT_EQ(out.str().find(line.empty() ? " Listing   :" : line) != std::string::npos,
            !line.empty())
      << out.str();

  sb::CollectOptions options;
  options.Json = true;
  std::ostringstream json, jsonErr;
  sb::StreamSink sink(json, jsonErr);
  EXPECT_EQ(sb::PrintCollection({path}, options, sink), 0);
  std::string walk = ",\"walk\":\"" + std::string(sb::WalkEndName(cut.end)) + "\"";
  // A complete walk's record is as it was before walks told their end.
  EXPECT_EQ(json.str().find(",\"walk\":") != std::string::npos, cut.end != sb::WalkEnd::Complete)
      << json.str();
  if (cut.end != sb::WalkEnd::Complete) {
    EXPECT_NE(json.str().find(walk + "}}\n"), std::string::npos) << json.str();
    EXPECT_NE(json.str().find("\"" + line + "\"]"), std::string::npos) << json.str();
  }
}

TEST_P(WalkEndTest, TheWindowShowsTheWalkLineLast) {
  const Cut& cut = GetParam();
  SCOPED_TRACE(Described(cut));
  std::string path = Make(cut);
  screen_.keys.PressExtended(sb::ScanEnd).Press(sb::KeyEscape);
  sb::ShowArchiveInfo(dir_.path() + "/", path.substr(path.rfind('/') + 1));
  ASSERT_EQ(seen_.size(), 2u);
  const SeenScreen& end = seen_[1];
  SCOPED_TRACE(Dump(end));
  std::string last = end.Text(ListBottom, ListLeft, ListRight);
  std::string wanted = cut.line[0] != '\0' ? cut.line : " Structures: File doesn't contain paths";
  // Short listings end above the bottom row: the last line that is not blank.
  int y = ListBottom;
  while (y > ListTop && last == Padded("", ListRight - ListLeft + 1))
    last = end.Text(--y, ListLeft, ListRight);
  EXPECT_EQ(last, Padded(wanted, ListRight - ListLeft + 1));
}

INSTANTIATE_TEST_SUITE_P(Cuts, WalkEndTest, ::testing::ValuesIn(Cuts));

}  // namespace
}  // namespace sbtest
