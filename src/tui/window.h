// Screen facts, colour schemes and framed, shadowed windows.
//
// A window is a TextWindow owned by the screen routine that shows it:
//
//   TextWindow window;
//   OpenWindow(window, 20, 7, 40, 11, "(Help)", 5);  // x, y 1-based; interior size
//   Console().WriteLine(" Orig    = Original size");  // the interior is the region
//   PromptAnyKey(window);
//   CloseWindow(window);  // cells, region, cursor and attribute come back
//
// Windows nest and are closed in the reverse order of opening. OpenWindow
// refuses a window whose framed size does not fit on the screen, writing
// "Invalid window length value! " and a line end at the console cursor;
// CloseWindow (and PromptAnyKey's drawing) then touch nothing. A window too
// far right or down is moved left or up so that it fits.
//
// SaveScreenRect / RestoreScreenRect keep any rectangle (0-based, edges
// included; the part off the screen is neither saved nor restored). When
// memory for it cannot be had, the program ends with
// "Not enough memory! (Windowmanager)" and exit code 0.
//
// Start-up: SetupDisplay (sets MonoDisplay), SetupWindowManager (screen
// size), then UseMonoSchemes when MonoDisplay is set, else UseColourSchemes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/short_string.h"
#include "tui/console.h"

namespace sb {

// Usable columns and rows of the screen: the grid's, 80 and 25 unless the
// viewer grew it.
extern std::uint16_t ScreenColumns;
extern std::uint16_t ScreenRows;
// The display shows no colours: the terminal has fewer than 8 or NO_COLOR
// is set to a non-empty value.
extern bool MonoDisplay;
// Time-out of PromptAnyKey's key wait in tenths of a second; 0: no limit.
extern std::uint16_t PromptTimeout;

struct ScreenSave {
  std::uint8_t Left = 0;
  std::uint8_t Top = 0;
  std::uint8_t Right = 0;
  std::uint8_t Bottom = 0;
  std::unique_ptr<Cell[]> Cells;  // row after row from Top; null when nothing is held
};

void SaveScreenRect(ScreenSave& save, int left, int top, int right, int bottom);
void RestoreScreenRect(ScreenSave& save);

constexpr std::uint8_t NoFrame = 4;

struct ColourScheme {
  std::uint8_t FrameType = 1;  // 0-3 a frame (FrameChars), 4 none
  std::uint8_t FrameAttr = 0;
  std::uint8_t PromptAttr = 0;  // also the list's status line and highlight
  std::uint8_t TextAttr = 0;
  bool Shadow = false;
};

extern std::array<ColourScheme, 6> ColourSchemes;
void UseColourSchemes();
void UseMonoSchemes();

// Top-left, top-right, bottom-left, bottom-right, horizontal, vertical.
extern const std::array<std::array<std::uint8_t, 6>, 4> FrameChars;

// The mask by old foreground colour with which ShadeCell darkens a cell.
extern const std::array<std::uint8_t, 16> ShadowMasks;

// A column and row of the screen, 1-based.
struct ScreenPoint {
  std::uint8_t Column = 1;
  std::uint8_t Row = 1;
};

struct TextWindow {
  std::uint8_t Left = 0;  // frame edges, 0-based screen cells
  std::uint8_t Top = 0;
  std::uint8_t Right = 0;
  std::uint8_t Bottom = 0;
  ShortString<40> Title;
  std::int8_t Scheme = 0;
  std::uint8_t SavedCursorX = 1;  // 1-based, in the region current at opening
  std::uint8_t SavedCursorY = 1;
  ScreenPoint SavedRegionLowerRight;
  ScreenPoint SavedRegionUpperLeft;
  std::uint8_t SavedAttr = 0x07;
  ScreenSave Background;
  bool IsOpen = false;  // between a successful OpenWindow and CloseWindow
};

// A rectangle of the grid: its top left cell, 0-based, and its size.
struct GridArea {
  int Left = 0;
  int Top = 0;
  int Columns = GridColumns;
  int Rows = GridRows;
};

// The 80 x 25 of the PC screen in the grid's middle (the whole grid at
// 80 x 25), where every window is laid out unless it grows with the grid.
GridArea PcScreenArea();

// x, y: 1-based column and row of the top-left frame corner in the PC
// screen's area; width, height: the interior's size; scheme 0-5 (another
// number is taken as 0). The area holds the window as the screen does.
void OpenWindow(TextWindow& window, int x, int y, int width, int height, std::string_view title,
                int scheme);
// The same with x and y on the whole grid, for a window that grows with it.
void OpenGridWindow(TextWindow& window, int x, int y, int width, int height, std::string_view title,
                    int scheme);

// Makes the grid columns x rows (within 80 x 25 and 255 x 100), every cell
// blank, and ScreenColumns and ScreenRows its size. A console region that
// was the whole screen (or that no longer fits) becomes the whole new one.
// Only for a grid under which no window is open.
void ResizeGrid(int columns, int rows);
// Resizes the grid to the attached terminal's size (within those bounds)
// when it differs; false when nothing changed or there is no terminal.
bool FitGridToTerminal();
void CloseWindow(TextWindow& window);
// The frame, the shadow and the title in the window's scheme; frame types
// outside 0-3 draw nothing.
void DrawFrame(TextWindow& window, int frameType);
void PromptAnyKey(TextWindow& window);
// The scheme the window was opened with.
const ColourScheme& SchemeOf(const TextWindow& window);

// Cell-level drawing, 0-based; cells off the screen are left alone.
void PutCell(int x, int y, std::uint8_t ch, std::uint8_t attr);
void ShadeCell(int x, int y);

void HideCursor();
void ShowCursor();

// Display set-up: MonoDisplay from the terminal and NO_COLOR.
void SetupDisplay();
// Window manager set-up: ScreenColumns and ScreenRows from the console.
void SetupWindowManager();

// Clears the screen, writes "Not enough memory! (Windowmanager)" and ends
// the program with exit code 0 (the message also goes to standard error
// once the terminal is back, where it stays readable).
[[noreturn]] void WindowManagerOutOfMemory();

// Tests: the next SaveScreenRect finds no memory.
void FailNextScreenSave();

}  // namespace sb
