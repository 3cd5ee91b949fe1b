// The viewer's screens on the headless screen: what each key found drawn.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_registry.h"
#include "archive/reader_table.h"
#include "common/cp437.h"
#include "ident/ext_table.h"
#include "support/test_support.h"
#include "tui/headless.h"
#include "tui/screen.h"

namespace sbtest {

// The screen as a key found it.
struct SeenScreen {
  sb::ScreenCells cells;
  bool cursorVisible = true;

  sb::Cell At(int x, int y) const {
    return cells[static_cast<std::size_t>(y) * sb::GridColumns + x];
  }
  // Characters of row y from column x0 to x1 (0-based, inclusive).
  std::string Text(int y, int x0, int x1) const {
    std::string text;
    for (int x = x0; x <= x1; ++x) text += static_cast<char>(At(x, y).ch);
    return text;
  }
  // True when every cell of the row piece has the attribute.
  bool AllAttr(int y, int x0, int x1, std::uint8_t attr) const {
    for (int x = x0; x <= x1; ++x)
      if (At(x, y).attr != attr) return false;
    return true;
  }
};

// The program's path along PATH; empty when it is not there.
inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Bytes that no content recogniser claims: such a file is described by its
// extension.
inline const std::string NoKindBytes("\x01\x02\xff\xff", 4);

// A text padded with blanks to width.
inline std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The program's units as the viewer starts them, with a SORBEL.DAT of the
// test's own, and a record of the screen at every key.
class ViewerScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("SORBEL.DAT", "TXT Plain text\r\nDOC Document\r\n");
    sb::ExtTable.LoadFrom(dir_.path() + "/");
    screen_.keys.OnKey = [this](const sb::Key&) {
      seen_.push_back({sb::HeadlessScreen::Snapshot(), sb::TheScreen().CursorVisible()});
    };
  }
  void TearDown() override {
    sb::ReleaseReaders();
    sb::ExtTable.Release();
  }

  // A failure message with the screen a key found.
  static std::string Dump(const SeenScreen& seen) {
    std::string all;
    for (int y = 0; y < sb::GridRows; ++y)
      all += sb::Cp437ToUtf8(seen.Text(y, 0, sb::GridColumns - 1)) + "\n";
    return all;
  }

  ScratchDir dir_;
  sb::HeadlessScreen screen_;
  std::vector<SeenScreen> seen_;
};

}  // namespace sbtest
