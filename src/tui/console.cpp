/*
 * Writes text as cells straight into the screen grid, confined to the current region. The cursor
 * is kept relative to that region, and CursorColumn and CursorRow turn it into 0-based grid
 * positions. Write and WriteLine go through PutChar, which may wrap and scroll, while WriteRow
 * fills cells itself and leaves the cursor alone.
 */
#include "tui/console.h"

namespace sb {

void TextConsole::Reset() {
  region_ = TextRegion{};
  region_.Right = static_cast<std::uint8_t>(screen_.Width());
  region_.Bottom = static_cast<std::uint8_t>(screen_.Height());
  x_ = y_ = 1;
  attr_ = 0x07;
}

void TextConsole::SetRegion(int left, int top, int right, int bottom) {
  // Tested while still int: after the cast to a byte, 300 would pass as 44.
  if (left < 1 || top < 1 || left > right || top > bottom || right > screen_.Width() ||
      bottom > screen_.Height())
    return;
  region_.Left = static_cast<std::uint8_t>(left);
  region_.Top = static_cast<std::uint8_t>(top);
  region_.Right = static_cast<std::uint8_t>(right);
  region_.Bottom = static_cast<std::uint8_t>(bottom);
  x_ = y_ = 1;
}

void TextConsole::GotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > region_.Width() || y > region_.Height()) return;
  x_ = x;
  y_ = y;
}

void TextConsole::BlankRow(int screenRow) {
  // Edges are 1-based and inclusive, grid columns 0-based: Left 3 and Right 5 cover columns 2, 3
  // and 4.
  for (int column = region_.Left - 1; column < region_.Right; ++column)
    screen_.At(column, screenRow) = Cell{' ', attr_};
}

void TextConsole::Clear() {
  for (int row = region_.Top - 1; row < region_.Bottom; ++row) BlankRow(row);
  x_ = y_ = 1;
}

void TextConsole::ClearToEndOfLine() {
  int row = CursorRow();
  for (int column = CursorColumn(); column < region_.Right; ++column)
    screen_.At(column, row) = Cell{' ', attr_};
}

// Rows fromRow (1-based in the region) to the bottom move up by one; the
// bottom row becomes blank.
void TextConsole::ScrollUp(int fromRow) {
  int top = region_.Top - 1 + fromRow - 1;
  int bottom = region_.Bottom - 1;
  // Goes downwards so that each row is copied before it is overwritten.
  for (int row = top; row < bottom; ++row)
    for (int column = region_.Left - 1; column < region_.Right; ++column)
      screen_.At(column, row) = screen_.At(column, row + 1);
  BlankRow(bottom);
}

// Rows fromRow to the bottom move down by one, the bottom row is lost and
// row fromRow becomes blank.
void TextConsole::ScrollDown(int fromRow) {
  int top = region_.Top - 1 + fromRow - 1;
  // Goes upwards for the same reason; downwards, row top would be repeated in every row below it.
  for (int row = region_.Bottom - 1; row > top; --row)
    for (int column = region_.Left - 1; column < region_.Right; ++column)
      screen_.At(column, row) = screen_.At(column, row - 1);
  BlankRow(top);
}

void TextConsole::InsertLine() {
  ScrollDown(y_);
}

void TextConsole::DeleteLine() {
  ScrollUp(y_);
}

void TextConsole::NewLine() {
  // The column is kept, so a lone LF continues below the same column.
  if (y_ < region_.Height())
    ++y_;
  else
    ScrollUp(1);
}

void TextConsole::PutChar(char c) {
  switch (c) {
    case '\r':
      x_ = 1;
      return;
    case '\n':
      NewLine();
      return;
    case '\b':
      if (x_ > 1) --x_;
      return;
    case '\a':
      return;
    default:
      break;
  }
  screen_.At(CursorColumn(), CursorRow()) = Cell{static_cast<std::uint8_t>(c), attr_};
  // The wrap doesn't wait for the next character. In a region 80 wide, WriteLine with 80
  // characters therefore moves down two rows: one for the wrap, one for its LF.
  if (++x_ > region_.Width()) {
    x_ = 1;
    NewLine();
  }
}

void TextConsole::Write(std::string_view text) {
  for (char c : text) PutChar(c);
}

void TextConsole::WriteRow(std::string_view text) {
  const int row = CursorRow();
  std::size_t next = 0;
  for (int column = CursorColumn(); column < region_.Right; ++column, ++next) {
    const char c = next < text.size() ? text[next] : ' ';
    screen_.At(column, row) = Cell{static_cast<std::uint8_t>(c), attr_};
  }
}

void TextConsole::WriteLine(std::string_view text) {
  Write(text);
  PutChar('\r');
  PutChar('\n');
}

// Created on the first call, with the default region; Reset fits it to the screen's actual size.
TextConsole& Console() {
  static TextConsole console(TheScreen());
  return console;
}

}  // namespace sb
