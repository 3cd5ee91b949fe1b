// The PC text screen: a grid of 80 x 25 cells, each a code page 437
// character and a PC text attribute, as the window system draws it.
//
// Everything the window system shows is drawn into TheScreen(); nothing
// reaches the terminal until PresentScreen() hands the grid (and the console
// cursor) to the attached output. The key waits and Delay present the screen
// before they wait, so a screen routine only calls PresentScreen() itself
// when it wants the grid shown before a long piece of work. With no output
// attached (the default, and in tests) the screen is headless.
#pragma once

#include <array>
#include <cstdint>

#include "host/terminal.h"

namespace sb {

using Cell = host::Cell;

constexpr int GridColumns = 80;
constexpr int GridRows = 25;

class Screen {
 public:
  // Cell (x, y), 0-based; the caller keeps inside the grid (Contains).
  Cell& At(int x, int y) { return cells_[static_cast<std::size_t>(y) * GridColumns + x]; }
  const Cell& At(int x, int y) const {
    return cells_[static_cast<std::size_t>(y) * GridColumns + x];
  }
  static bool Contains(int x, int y) { return x >= 0 && x < GridColumns && y >= 0 && y < GridRows; }

  // Every cell a blank in attribute 07h, the cursor visible.
  void Reset();
  const Cell* Cells() const { return cells_.data(); }

  bool CursorVisible() const { return cursorVisible_; }
  void SetCursorVisible(bool visible) { cursorVisible_ = visible; }

 private:
  std::array<Cell, GridColumns * GridRows> cells_{};
  bool cursorVisible_ = true;
};

// The one screen of the program.
Screen& TheScreen();

// Where PresentScreen sends the grid; null makes the screen headless.
void AttachOutput(host::ScreenOutput* output);
host::ScreenOutput* AttachedOutput();

// Shows the grid and the console cursor on the attached output.
void PresentScreen();

}  // namespace sb
