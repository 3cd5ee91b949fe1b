/*
 * Draws framed, shadowed windows straight into the cell grid and puts back what they covered.
 * Opening a window stores the console's region, cursor and attribute and the covered cells in the
 * TextWindow, then makes the interior the console region; closing undoes this from the same
 * record. Drawing, saving and placing all measure against ScreenColumns and ScreenRows, so these
 * must follow the grid's size, which SetupWindowManager and ResizeGrid see to.
 */
#include "tui/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "host/system.h"
#include "host/terminal.h"
#include "tui/key_wait.h"

namespace sb {

std::uint16_t ScreenColumns = GridColumns;
std::uint16_t ScreenRows = GridRows;
bool MonoDisplay = false;
std::uint16_t PromptTimeout = 0;

std::array<ColourScheme, 6> ColourSchemes;

const std::array<std::array<std::uint8_t, 6>, 4> FrameChars = {{
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},  // single lines
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},  // double lines
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},  // single horizontal, double vertical
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},  // double horizontal, single vertical
}};

// Indexed by the low four bits of the attribute. Colours 9 to 13 turn into 1 to 5, 14 and 15 into
// 8, 1 to 7 into 0, while 0 and 8 stay.
const std::array<std::uint8_t, 16> ShadowMasks = {0xF0, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8,
                                                  0xF8, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF8, 0xF8};

namespace {

bool gFailNextSave = false;

bool OnScreen(int x, int y) {
  return TheScreen().Contains(x, y) && x < ScreenColumns && y < ScreenRows;
}

// The title cut so that it ends before the top-right corner, stored back,
// and written from the third cell of the top edge on.
void DrawTitle(TextWindow& window, std::uint8_t attr) {
  if (window.Title.empty()) return;
  // The title runs from Left + 2 to Right - 1. An interior 40 wide has Right - Left = 41, which
  // leaves room for 39 characters.
  int room = window.Right - window.Left - 2;
  window.Title = window.Title.view().substr(0, room > 0 ? static_cast<std::size_t>(room) : 0);
  for (std::size_t i = 0; i < window.Title.size(); ++i)
    PutCell(window.Left + 2 + static_cast<int>(i), window.Top,
            static_cast<std::uint8_t>(window.Title[i]), attr);
}

}  // namespace

void FailNextScreenSave() {
  gFailNextSave = true;
}

void WindowManagerOutOfMemory() {
  TextConsole& console = Console();
  // An open window may have narrowed the region, so it is widened first and the message lands on a
  // cleared full screen.
  console.SetRegion(1, 1, ScreenColumns, ScreenRows);
  console.Clear();
  console.WriteLine("Not enough memory! (Windowmanager)");
  PresentScreen();
  // Once the terminal is back on its normal screen the grid is gone; the
  // message stays readable on standard error.
  host::CloseTerminal();
  std::fputs("Not enough memory! (Windowmanager)\n", stderr);
  std::exit(0);
}

void SaveScreenRect(ScreenSave& save, int left, int top, int right, int bottom) {
  // Anything held before is dropped first, so a rectangle wholly off the screen leaves Cells null
  // and the restore does nothing.
  save.Cells.reset();
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  // A shadow may reach past the edge: on 80 columns a right edge of 81 becomes 79. The clamped
  // corners are the ones stored, because the restore derives the row length from them.
  if (right > ScreenColumns - 1) right = ScreenColumns - 1;
  if (bottom > ScreenRows - 1) bottom = ScreenRows - 1;
  save.Left = static_cast<std::uint8_t>(left);
  save.Top = static_cast<std::uint8_t>(top);
  save.Right = static_cast<std::uint8_t>(right);
  save.Bottom = static_cast<std::uint8_t>(bottom);
  if (left > right || top > bottom) return;
  std::size_t count = static_cast<std::size_t>(right - left + 1) * (bottom - top + 1);
  Cell* cells = gFailNextSave ? nullptr : new (std::nothrow) Cell[count];
  gFailNextSave = false;
  // This call does not return, so cells is valid from here on.
  if (cells == nullptr) WindowManagerOutOfMemory();
  // The save owns the block from here; cells goes on only as the write position.
  save.Cells.reset(cells);
  const Screen& screen = TheScreen();
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) *cells++ = screen.At(x, y);
}

void RestoreScreenRect(ScreenSave& save) {
  if (!save.Cells) return;
  const Cell* cells = save.Cells.get();
  Screen& screen = TheScreen();
  // Cells are written back without a bounds check, in the order they were saved, so the grid must
  // not have shrunk in between.
  for (int y = save.Top; y <= save.Bottom; ++y)
    for (int x = save.Left; x <= save.Right; ++x) screen.At(x, y) = *cells++;
  save.Cells.reset();
}

void UseColourSchemes() {
  ColourSchemes = {{
      {1, 0x1B, 0x70, 0x1F, true},
      {1, 0x1B, 0x70, 0x1F, true},
      {1, 0x4F, 0x70, 0x4F, true},
      {1, 0x1B, 0x70, 0x0F, true},
      {NoFrame, 0x1B, 0x70, 0x1F, true},
      {1, 0x1B, 0x70, 0x1F, true},
  }};
}

// Scheme 4 stays frameless, as it is in the colour table.
void UseMonoSchemes() {
  for (ColourScheme& scheme : ColourSchemes) scheme = {1, 0x70, 0x0F, 0x70, true};
  ColourSchemes[4].FrameType = NoFrame;
}

const ColourScheme& SchemeOf(const TextWindow& window) {
  // A number outside the table falls back to scheme 0 instead of reading past its end.
  bool known = window.Scheme >= 0 && window.Scheme < static_cast<int>(ColourSchemes.size());
  return ColourSchemes[known ? window.Scheme : 0];
}

void PutCell(int x, int y, std::uint8_t ch, std::uint8_t attr) {
  if (OnScreen(x, y)) TheScreen().At(x, y) = Cell{ch, attr};
}

void ShadeCell(int x, int y) {
  if (!OnScreen(x, y)) return;
  Cell& cell = TheScreen().At(x, y);
  // The character stays and only the attribute darkens; 0x8F also clears the background bits. For
  // example 0x1B has foreground 0x0B and mask 0xF3, giving 0x13 and then 0x03.
  cell.attr = static_cast<std::uint8_t>(cell.attr & ShadowMasks[cell.attr & 0x0F] & 0x8F);
}

void DrawFrame(TextWindow& window, int frameType) {
  // Keeps the index inside FrameChars; NoFrame is 4 and so draws nothing.
  if (frameType < 0 || frameType > 3) return;
  const ColourScheme& scheme = SchemeOf(window);
  const auto& chars = FrameChars[frameType];
  const std::uint8_t attr = scheme.FrameAttr;
  const bool shadow = scheme.Shadow;
  const int left = window.Left, top = window.Top, right = window.Right, bottom = window.Bottom;

  PutCell(left, top, chars[0], attr);
  PutCell(left, bottom, chars[2], attr);
  PutCell(right, top, chars[1], attr);
  PutCell(right, bottom, chars[3], attr);
  // The shadow is two columns wide on the right and one row high below, starting one row down and
  // one column in. Each of its cells is shaded exactly once per call, which matters because
  // shading adds up: 0x1B becomes 0x03, and a second pass makes it 0x00.
  if (shadow) {
    ShadeCell(right + 1, bottom);
    ShadeCell(right + 2, bottom);
    ShadeCell(right, bottom + 1);
  }
  for (int x = left + 1; x <= right - 1; ++x) {
    PutCell(x, top, chars[4], attr);
    PutCell(x, bottom, chars[4], attr);
    if (shadow) ShadeCell(x, bottom + 1);
  }
  for (int y = top + 1; y <= bottom - 1; ++y) {
    PutCell(left, y, chars[5], attr);
    PutCell(right, y, chars[5], attr);
    if (shadow) {
      ShadeCell(right + 1, y);
      ShadeCell(right + 2, y);
    }
  }
  if (shadow) {
    ShadeCell(right + 1, bottom + 1);
    ShadeCell(right + 2, bottom + 1);
  }
  // The title comes last, since the loop over the top edge would overwrite it.
  DrawTitle(window, attr);
}

namespace {

// Opens the window with x and y counted from the top left of an area of the
// grid, inside which it is kept.
void OpenWindowIn(const GridArea& area, TextWindow& window, int x, int y, int width, int height,
                  std::string_view title, int scheme) {
  TextConsole& console = Console();
  // Stays false until the window is completely set up, so CloseWindow ignores a refused one.
  window.IsOpen = false;
  window.Title = title;
  window.Scheme = static_cast<std::int8_t>(scheme >= 0 && scheme <= 5 ? scheme : 0);
  // The console's state is taken before anything below changes it.
  window.SavedCursorX = static_cast<std::uint8_t>(console.WhereX());
  window.SavedCursorY = static_cast<std::uint8_t>(console.WhereY());
  window.SavedRegionUpperLeft = {console.Region().Left, console.Region().Top};
  window.SavedRegionLowerRight = {console.Region().Right, console.Region().Bottom};
  window.SavedAttr = console.Attr();

  // The sizes are bytes: a negative one stands for a large one.
  if (width < 0 || height < 0 || width + 2 > area.Columns || height + 2 > area.Rows) {
    console.WriteLine("Invalid window length value! ");
    return;
  }

  // Corners are bytes too, so x or y 0 wraps to the far edge and is then
  // moved back onto the screen like any corner too far right or down.
  int left = (x - 1) & 0xFF;
  int top = (y - 1) & 0xFF;
  // Right is left + width + 1. With x 60 and width 40 on 80 columns, left is 59 and the right edge
  // would be 100, so left becomes 38 and the right edge 79.
  if (left + width + 1 > area.Columns - 1) left = area.Columns - width - 2;
  if (top + height + 1 > area.Rows - 1) top = area.Rows - height - 2;
  // The corner was fitted in the area's own coordinates, so the area's offset is added only now.
  left += area.Left;
  top += area.Top;
  window.Left = static_cast<std::uint8_t>(left);
  window.Top = static_cast<std::uint8_t>(top);
  window.Right = static_cast<std::uint8_t>(left + width + 1);
  window.Bottom = static_cast<std::uint8_t>(top + height + 1);

  const ColourScheme& colours = SchemeOf(window);
  int shadowColumns = colours.Shadow ? 2 : 0;
  int shadowRows = colours.Shadow ? 1 : 0;
  // Must run before any drawing, and takes in the shadow's cells because DrawFrame darkens them
  // too.
  SaveScreenRect(window.Background, window.Left, window.Top, window.Right + shadowColumns,
                 window.Bottom + shadowRows);

  if (colours.FrameType != NoFrame) {
    DrawFrame(window, colours.FrameType);
  } else if (!window.Title.empty()) {
    // Without a frame, the top edge between the corners is blanked so that the title does not
    // stand among old cells.
    for (int column = window.Left + 1; column <= window.Right - 1; ++column)
      PutCell(column, window.Top, ' ', colours.FrameAttr);
    DrawTitle(window, colours.FrameAttr);
  }

  // Turns 0-based frame edges into a 1-based interior. With Left 19 and Right 60 the region is
  // columns 21 to 60, which is 40 wide.
  console.SetRegion(window.Left + 2, window.Top + 2, window.Right, window.Bottom);
  console.SetAttr(colours.TextAttr);
  console.Clear();
  window.IsOpen = true;
}

}  // namespace

GridArea PcScreenArea() {
  GridArea area;
  area.Columns = ScreenColumns < GridColumns ? ScreenColumns : GridColumns;
  area.Rows = ScreenRows < GridRows ? ScreenRows : GridRows;
  // On a grid of 132 x 43 the area starts at column 26 and row 9; an odd cell left over falls to
  // the right or the bottom.
  area.Left = (ScreenColumns - area.Columns) / 2;
  area.Top = (ScreenRows - area.Rows) / 2;
  return area;
}

void OpenWindow(TextWindow& window, int x, int y, int width, int height, std::string_view title,
                int scheme) {
  OpenWindowIn(PcScreenArea(), window, x, y, width, height, title, scheme);
}

void OpenGridWindow(TextWindow& window, int x, int y, int width, int height, std::string_view title,
                    int scheme) {
  OpenWindowIn(GridArea{0, 0, ScreenColumns, ScreenRows}, window, x, y, width, height, title,
               scheme);
}

void CloseWindow(TextWindow& window) {
  if (!window.IsOpen) return;
  RestoreScreenRect(window.Background);
  TextConsole& console = Console();
  // The region comes back before the cursor, whose saved position was counted inside it.
  console.SetRegion(window.SavedRegionUpperLeft.Column, window.SavedRegionUpperLeft.Row,
                    window.SavedRegionLowerRight.Column, window.SavedRegionLowerRight.Row);
  console.GotoXY(window.SavedCursorX, window.SavedCursorY);
  console.SetAttr(window.SavedAttr);
  window.IsOpen = false;
}

void PromptAnyKey(TextWindow& window) {
  TextConsole& console = Console();
  std::uint8_t remembered = console.Attr();
  // A refused window has no interior to write into; the key is still waited for.
  if (window.IsOpen) {
    // Bottom - Top - 1 is the interior's height, so the prompt takes its last row.
    console.GotoXY(1, window.Bottom - window.Top - 1);
    console.SetAttr(SchemeOf(window).PromptAttr);
    console.Write(" Press [ANY KEY] to continue..");
    console.ClearToEndOfLine();
  }
  if (PromptTimeout == 0)
    WaitKey();
  else
    WaitKeyTimed(PromptTimeout);
  console.SetAttr(remembered);
}

void HideCursor() {
  TheScreen().SetCursorVisible(false);
}

void ShowCursor() {
  TheScreen().SetCursorVisible(true);
}

void SetupDisplay() {
  MonoDisplay = !host::GetEnv("NO_COLOR").empty() || host::TerminalColours() < 8;
}

void ResizeGrid(int columns, int rows) {
  Screen& screen = TheScreen();
  TextConsole& console = Console();
  const TextRegion whole{1, 1, static_cast<std::uint8_t>(screen.Width()),
                         static_cast<std::uint8_t>(screen.Height())};
  // Must be decided before the resize, while whole still describes the grid the region was set on.
  const bool wasWhole = console.Region() == whole;
  const int x = console.WhereX(), y = console.WhereY();
  screen.Resize(columns, rows);
  // Read back from the screen, so the two variables hold the size it really has.
  ScreenColumns = static_cast<std::uint16_t>(screen.Width());
  ScreenRows = static_cast<std::uint16_t>(screen.Height());
  // The console's region still lies on the grid when it grew; the whole
  // screen stays the whole screen.
  if (wasWhole || console.Region().Right > ScreenColumns || console.Region().Bottom > ScreenRows) {
    console.SetRegion(1, 1, ScreenColumns, ScreenRows);
    console.GotoXY(x, y);
  }
}

bool FitGridToTerminal() {
  int columns = 0, rows = 0;
  host::ScreenOutput* output = AttachedOutput();
  if (output == nullptr || !output->Size(columns, rows)) return false;
  columns = std::clamp(columns, GridColumns, MaxGridColumns);
  rows = std::clamp(rows, GridRows, MaxGridRows);
  // Compared after clamping: a 60 x 20 terminal asks for 80 x 25, and a grid already that size is
  // left alone instead of being blanked.
  if (columns == ScreenColumns && rows == ScreenRows) return false;
  ResizeGrid(columns, rows);
  return true;
}

// Takes the console's current region for the screen size, so it has to run while that region is
// still the whole screen, before a window is opened.
void SetupWindowManager() {
  ScreenColumns = static_cast<std::uint16_t>(Console().Region().Width());
  ScreenRows = static_cast<std::uint16_t>(Console().Region().Height());
}

}  // namespace sb
