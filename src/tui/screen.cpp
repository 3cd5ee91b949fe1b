/*
 * Keeps the program's one grid and a borrowed pointer to its output, which must stay alive until
 * another or null is attached.
 */
#include "tui/screen.h"

#include "tui/console.h"

namespace sb {

namespace {
host::ScreenOutput* gOutput = nullptr;
}

void Screen::Reset() {
  cells_.fill(Cell{});
  cursorVisible_ = true;
}

void Screen::Resize(int columns, int rows) {
  // A request for 300 x 10 becomes 255 x 25.
  width_ = columns < GridColumns      ? GridColumns
           : columns > MaxGridColumns ? MaxGridColumns
                                      : columns;
  height_ = rows < GridRows ? GridRows : rows > MaxGridRows ? MaxGridRows : rows;
  // The width is also the row stride in At, so after a change old cells would turn up at other
  // coordinates; the whole array is blanked.
  cells_.fill(Cell{});
}

Screen& TheScreen() {
  static Screen screen;
  return screen;
}

void AttachOutput(host::ScreenOutput* output) {
  gOutput = output;
}

host::ScreenOutput* AttachedOutput() {
  return gOutput;
}

void PresentScreen() {
  if (!gOutput) return;
  const TextConsole& console = Console();
  host::ScreenImage image;
  image.cells = TheScreen().Cells();
  image.width = TheScreen().Width();
  image.height = TheScreen().Height();
  image.cursorX = console.CursorColumn();
  image.cursorY = console.CursorRow();
  image.cursorVisible = TheScreen().CursorVisible();
  gOutput->Show(image);
}

}  // namespace sb
