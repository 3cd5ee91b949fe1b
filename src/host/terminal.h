// The real terminal behind the window system, and the two interfaces through
// which the window system meets any terminal, real or scripted.
//
// ScreenOutput receives the grid of (code page 437 character, PC attribute)
// cells, 80 x 25 or as large as the terminal, and tells the terminal's size; KeySource hands out
// keys as (code, extended) pairs with PC scan codes. The window system (src/tui) talks only to
// these interfaces, so tests drive it with a scripted key source and no output at all.
//
// The curses terminal: OpenTerminal starts it on the alternate screen; from
// then on the terminal is put back (normal screen, cursor, modes) at every
// way out: CloseTerminal, a normal end or exit() with any code, SIGINT,
// SIGTERM, SIGHUP and SIGQUIT. SuspendTerminal leaves curses mode so that a
// child program's output shows on the normal screen; ResumeTerminal comes
// back and draws the last grid again.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// One screen cell: a code page 437 character and a PC text attribute (bits
// 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A key as the PC BIOS reports it: an ordinary key gives its character with
// extended false, an extended key its scan code with extended true.
struct KeyPress {
  std::uint8_t code = 0;
  bool extended = false;
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// The grid as the presenter sees it: width * height cells, row after row;
// the cursor is 0-based.
struct ScreenImage {
  const Cell* cells = nullptr;
  int width = 0;
  int height = 0;
  int cursorX = 0;
  int cursorY = 0;
  bool cursorVisible = true;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits up to waitMs milliseconds (0: not at all, negative: without limit)
  // until a key is there. True when one is; it stays there for ReadKey.
  virtual bool KeyAvailable(int waitMs) = 0;
  // The next key; waits without limit when none is there.
  virtual KeyPress ReadKey() = 0;
  // Drops every key that is waiting.
  virtual void DiscardKeys() = 0;
};

class ScreenOutput {
 public:
  virtual ~ScreenOutput() = default;
  // Makes the terminal show the image (only what changed is sent).
  virtual void Show(const ScreenImage& image) = 0;
  // The terminal's columns and rows now; false where there is no terminal
  // to measure.
  virtual bool Size(int& width, int& height) const {
    (void)width;
    (void)height;
    return false;
  }
};

class Terminal : public KeySource, public ScreenOutput {};

// Starts the curses terminal. On failure (TERM unset or unknown, a terminal
// type that cannot move the cursor, no terminal) returns null and error holds
// one line that says why.
Terminal* OpenTerminal(std::string& error);
// Puts the terminal back as it was; harmless when it is not open.
void CloseTerminal();
// The open terminal, or null.
Terminal* CurrentTerminal();
void SuspendTerminal();
void ResumeTerminal();

// Called once the open terminal has been resized and the last grid painted
// again in the new size (null: nobody is told). It may show a new grid.
using ResizeHandler = void (*)();
void SetResizeHandler(ResizeHandler handler);

// The number of colours that the terminal named by TERM has: 0 when it has
// none, -1 when TERM is unset or unknown. Sends nothing to the terminal.
int TerminalColours();

// True when the terminal named by TERM can move its cursor to a given row and
// column (terminfo's cup), which every window needs; false for "dumb", and
// when TERM is unset or unknown. Sends nothing to the terminal.
bool TerminalAddressesCursor();

// The PC scan code of Alt with a letter (either case) or a digit, '-' or '=';
// 0 for other characters.
std::uint8_t AltScanCode(char c);

}  // namespace host
