// The text console on the screen grid: a current text region, a current
// attribute and a cursor, with the writes, clears and line operations that
// the screens use. It behaves as the DOS CRT console did:
//
// - Region(): the current text region in 1-based screen columns and rows,
//   inclusive. SetRegion ignores a rectangle that does not lie on the screen
//   (or is empty) and otherwise moves the cursor to the region's top left.
// - GotoXY / WhereX / WhereY: the cursor, 1-based within the region;
//   GotoXY ignores a position outside the region.
// - Write puts characters at the cursor in the current attribute and moves
//   on; after the last column it goes to the start of the next row at once,
//   and below the last row the region scrolls up by one row (the new row
//   blank in the current attribute). CR (0Dh) goes to column 1, LF (0Ah) one
//   row down (scrolling at the bottom), BS (08h) one column left within the
//   row; BEL (07h) is not shown. Every other byte, 00h included, is shown as
//   its code page 437 glyph. WriteLine writes and then CR LF.
// - WriteRow fills the cursor's row from the cursor to the region's right
//   edge: every byte of the text, control codes included, as its glyph, the
//   text cut at the edge and the rest of the row blank; no wrap, no scroll,
//   the cursor stays. Texts read from files and archives (member names,
//   file names, description lines) go on the screen this way, so that a CR
//   or LF inside them cannot move the cursor or scroll a list.
// - Clear fills the region with blanks in the current attribute, cursor to
//   (1, 1); ClearToEndOfLine blanks the cursor's row from the cursor to the
//   region's right edge; InsertLine and DeleteLine move the region's rows
//   below the cursor down or up by one (the cursor stays).
#pragma once

#include <cstdint>
#include <string_view>

#include "tui/screen.h"

namespace sb {

// A rectangle of the screen in 1-based columns and rows, edges included.
struct TextRegion {
  std::uint8_t Left = 1;
  std::uint8_t Top = 1;
  std::uint8_t Right = GridColumns;
  std::uint8_t Bottom = GridRows;
  int Width() const { return Right - Left + 1; }
  int Height() const { return Bottom - Top + 1; }
  friend bool operator==(const TextRegion&, const TextRegion&) = default;
};

class TextConsole {
 public:
  explicit TextConsole(Screen& screen) : screen_(screen) {}

  // The whole screen as region, attribute 07h, cursor at (1, 1).
  void Reset();

  void SetRegion(int left, int top, int right, int bottom);
  void SetRegion(const TextRegion& region) {
    SetRegion(region.Left, region.Top, region.Right, region.Bottom);
  }
  const TextRegion& Region() const { return region_; }

  void GotoXY(int x, int y);
  int WhereX() const { return x_; }
  int WhereY() const { return y_; }

  std::uint8_t Attr() const { return attr_; }
  void SetAttr(std::uint8_t attr) { attr_ = attr; }

  void Clear();
  void ClearToEndOfLine();
  void InsertLine();
  void DeleteLine();
  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});
  void WriteRow(std::string_view text);

  // The cursor's cell on the screen, 0-based.
  int CursorColumn() const { return region_.Left - 1 + x_ - 1; }
  int CursorRow() const { return region_.Top - 1 + y_ - 1; }

 private:
  void PutChar(char c);
  void NewLine();
  void ScrollUp(int fromRow);
  void ScrollDown(int fromRow);
  void BlankRow(int screenRow);

  Screen& screen_;
  TextRegion region_;
  int x_ = 1;
  int y_ = 1;
  std::uint8_t attr_ = 0x07;
};

// The one console of the program, on TheScreen().
TextConsole& Console();

}  // namespace sb
