// The PC text screen: a grid of 80 x 25 cells, each a code page 437
// character and a PC text attribute, as the window system draws it. On a
// larger terminal the viewer makes the grid as large as the terminal (up to
// 255 x 100) so that its archive window can grow; every other window keeps
// its 80 x 25 place in the grid's middle (window.h).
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

// The PC screen, the grid's size unless the viewer grows it.
constexpr int GridColumns = 80;
constexpr int GridRows = 25;
// The largest grid: a column and a row number still fit a byte.
constexpr int MaxGridColumns = 255;
constexpr int MaxGridRows = 100;

class Screen {
 public:
  // Cell (x, y), 0-based; the caller keeps inside the grid (Contains).
  Cell& At(int x, int y) { return cells_[static_cast<std::size_t>(y) * width_ + x]; }
  const Cell& At(int x, int y) const { return cells_[static_cast<std::size_t>(y) * width_ + x]; }
  bool Contains(int x, int y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Every cell a blank in attribute 07h, the cursor visible; the size stays.
  void Reset();
  // A grid of columns x rows (brought within 80 x 25 and the largest),
  // every cell a blank in attribute 07h.
  void Resize(int columns, int rows);
  // The width * height cells, row after row.
  const Cell* Cells() const { return cells_.data(); }

  bool CursorVisible() const { return cursorVisible_; }
  void SetCursorVisible(bool visible) { cursorVisible_ = visible; }

 private:
  std::array<Cell, MaxGridColumns * MaxGridRows> cells_{};
  int width_ = GridColumns;
  int height_ = GridRows;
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
