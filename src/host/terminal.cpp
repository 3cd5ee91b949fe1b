#include "host/terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "host/clock.h"
#include "host/key_decoder.h"

namespace host {

namespace {

// PC colour numbers 0-7 (black, blue, green, cyan, red, magenta, brown,
// light grey) in curses' numbering.
constexpr short CursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// How Paint shows an attribute: Sixteen has a pair for each foreground and background, Eight shows
// bright foregrounds as bold, and Mono has only reverse and bold.
enum class ColourMode { Mono, Eight, Sixteen };

// What the signal handler needs to put the terminal back; filled while the
// terminal is open, read only by the handler.
int gTtyFd = -1;
struct termios gSavedModes;
bool gHaveSavedModes = false;
// Built in advance because looking up terminfo strings is not allowed inside a signal handler. It
// is not null-terminated; gRestoreLength says how much is valid.
char gRestoreSequence[512];
std::size_t gRestoreLength = 0;
// Nonzero while the terminal is in curses mode. Start sets it only after the data for the handler
// is complete; while it is 0 the handler leaves the terminal alone.
volatile std::sig_atomic_t gCursesActive = 0;

constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1};
// The previous actions, in the order of HandledSignals; Stop puts them back by the same index.
struct sigaction gOldActions[std::size(HandledSignals)];

// Restricted to calls that are allowed in a signal handler: write, tcsetattr, signal and raise.
// The raised signal stays blocked while the handler runs and takes effect when it returns.
void RestoreOnSignal(int signalNumber) {
  if (gCursesActive) {
    std::size_t done = 0;
    // A write may take only part of the sequence, so the rest is sent again from where it stopped;
    // an error ends the attempt.
    while (done < gRestoreLength) {
      ssize_t wrote = ::write(gTtyFd, gRestoreSequence + done, gRestoreLength - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    if (gHaveSavedModes) ::tcsetattr(gTtyFd, TCSANOW, &gSavedModes);
    gCursesActive = 0;
  }
  // Die of the signal as if it had never been caught, so that the parent
  // sees the usual status.
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

// Needs the terminal description that newterm makes current. A missing capability (null), a name
// that is no string capability (-1) and a string that does not fit whole are left out.
void AppendCapability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  std::size_t length = std::strlen(value);
  if (gRestoreLength + length > sizeof gRestoreSequence) return;
  std::memcpy(gRestoreSequence + gRestoreLength, value, length);
  gRestoreLength += length;
}

// Sends one of the terminal's own control strings, where its entry has it.
void SendCapability(const char* name) {
  char* value = tigetstr(name);
  if (value != nullptr && value != reinterpret_cast<char*>(-1)) putp(value);
}

// The alternate screen of xterm and its kind, for a terminal whose entry
// names none (linux, vt100): inside tmux, screen or an xterm the shell's
// screen comes back when the window closes; a terminal that lacks it ignores
// the private mode, as it ignores every one it does not know.
constexpr char AlternateScreenOn[] = "\033[?1049h";
constexpr char AlternateScreenOff[] = "\033[?1049l";

bool HasCapability(const char* name) {
  char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<char*>(-1) && *value != '\0';
}

// The terminal's own line-drawing character for a PC line piece, block,
// arrow or sign (single and double lines alike), 0 for any other byte: for a
// terminal whose character set is not UTF-8, where curses falls back to
// ASCII itself when the terminal has no line-drawing set.
chtype LineDrawingOf(unsigned char c) {
  switch (c) {
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return ACS_URCORNER;
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return ACS_LLCORNER;
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return ACS_LRCORNER;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return ACS_LTEE;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return ACS_RTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
    case 0xC5: case 0xCE: case 0xD8: case 0xD7: return ACS_PLUS;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return ACS_BLOCK;
    case 0x18: case 0x1E: return ACS_UARROW;
    case 0x19: case 0x1F: return ACS_DARROW;
    case 0x1A: case 0x10: return ACS_RARROW;
    case 0x1B: case 0x11: return ACS_LARROW;
    case 0x07: case 0xF9: case 0xFA: return ACS_BULLET;
    case 0xF8: return ACS_DEGREE;
    case 0xF1: return ACS_PLMINUS;
    case 0xF2: return ACS_GEQUAL;
    case 0xF3: return ACS_LEQUAL;
    case 0xE3: return ACS_PI;
    case 0x9C: return ACS_STERLING;
    default: return 0;
  }
}

class CursesTerminal final : public Terminal {
 public:
  bool Start(std::string& error);
  void Stop();
  void Suspend();
  void Resume();
  bool IsOpen() const { return screen_ != nullptr; }

  void Show(const ScreenImage& image) override;
  bool Size(int& width, int& height) const override;
  bool KeyAvailable(int waitMs) override;
  KeyPress ReadKey() override;
  void DiscardKeys() override;

 private:
  void Paint(bool clearFirst);
  // What is painted instead of the grid on a terminal smaller than it.
  void PaintTooSmall(bool clearFirst);
  void LoadKeys();
  bool TakeDecoded();
  void HangUp();

  SCREEN* screen_ = nullptr;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  bool ownFiles_ = false;
  bool suspended_ = false;
  ColourMode mode_ = ColourMode::Mono;
  // The terminal shows UTF-8: every glyph as itself. Otherwise the line
  // pieces come from its line-drawing set and the rest as ASCII.
  bool utf8_ = true;
  // Its entry names no alternate screen: the program switches to xterm's.
  bool ownAlternateScreen_ = false;
  std::vector<Cell> grid_;
  int columns_ = 0;
  int rows_ = 0;
  // The rows and columns from the grid's top left corner that hold anything
  // to see: a window that ends above the grid's last row fits a terminal of
  // 24 rows all the same.
  int usedColumns_ = 0;
  int usedRows_ = 0;
  int cursorX_ = 0;
  int cursorY_ = 0;
  bool cursorVisible_ = true;
  int shownCursor_ = -1;  // curses cursor visibility last set
  std::optional<KeyPress> pending_;
  KeyDecoder decoder_;
};

CursesTerminal gTerminal;
bool gAtExitRegistered = false;
ResizeHandler gResizeHandler = nullptr;

bool CursesTerminal::Start(std::string& error) {
  if (screen_) return true;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    error = "TERM is not set, so the terminal cannot be used";
    return false;
  }
  if (TerminalColours() < 0) {
    error = std::string("the terminal type \"") + term + "\" (TERM) is unknown";
    return false;
  }
  if (!TerminalAddressesCursor()) {
    // Such as "dumb": the windows would come out as one garbled line.
    error = std::string("the terminal type \"") + term + "\" (TERM) cannot move the cursor";
    return false;
  }
  if (::isatty(0) && ::isatty(1)) {
    in_ = stdin;
    out_ = stdout;
    ownFiles_ = false;
  } else {
    // Started with redirected standard input or output: the screen still
    // belongs on the controlling terminal.
    int inFd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    int outFd = inFd >= 0 ? ::fcntl(inFd, F_DUPFD_CLOEXEC, 0) : -1;
    if (outFd < 0) {
      if (inFd >= 0) ::close(inFd);
      error = "there is no terminal to show the screen on";
      return false;
    }
    in_ = ::fdopen(inFd, "r");
    out_ = ::fdopen(outFd, "w");
    ownFiles_ = true;
  }

  // A terminal is told the characters in the user's own set: UTF-8 ones
  // get every glyph, others (LANG=C, a Latin-1 locale) no byte of UTF-8.
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;

  gTtyFd = ::fileno(out_);
  gHaveSavedModes = ::tcgetattr(::fileno(in_), &gSavedModes) == 0;
  screen_ = newterm(term, out_, in_);
  if (screen_ == nullptr) {
    error = std::string("the terminal type \"") + term + "\" (TERM) cannot be used";
    if (ownFiles_) {
      std::fclose(in_);
      std::fclose(out_);
    }
    in_ = out_ = nullptr;
    return false;
  }
  set_term(screen_);
  ownAlternateScreen_ = !HasCapability("smcup");
  if (ownAlternateScreen_) {
    std::fputs(AlternateScreenOn, out_);
    std::fflush(out_);
  }
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Curses hands over the bytes as they come and the decoder makes keys of
  // them: curses' own matching gives up on any sequence its terminfo entry
  // does not list and lets the rest through as typed characters. The
  // terminal still goes into the keypad mode that terminfo's key strings
  // describe.
  keypad(stdscr, FALSE);
  LoadKeys();
  SendCapability("smkx");

  const char* noColour = std::getenv("NO_COLOR");
  mode_ = ColourMode::Mono;
  if ((noColour == nullptr || *noColour == '\0') && has_colors() && start_color() == OK) {
    // Pair fg * 8 + bg; pair 0 (black on black) is the screen's own pair,
    // so that 8 colours fit into the 64 pairs of the smaller terminals.
    int foregrounds = 0;
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      mode_ = ColourMode::Sixteen;
      foregrounds = 16;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      mode_ = ColourMode::Eight;
      foregrounds = 8;
    }
    if (foregrounds > 0) {
      assume_default_colors(CursesColour[0], CursesColour[0]);
      for (short fg = 0; fg < foregrounds; ++fg)
        for (short bg = 0; bg < 8; ++bg)
          if (fg * 8 + bg > 0)
            init_pair(static_cast<short>(fg * 8 + bg),
                      static_cast<short>(CursesColour[fg & 7] + (fg & 8)), CursesColour[bg]);
    }
  }

  gRestoreLength = 0;
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmkx");
  AppendCapability("rmcup");
  if (ownAlternateScreen_ && gRestoreLength + std::strlen(AlternateScreenOff) <= sizeof gRestoreSequence) {
    std::memcpy(gRestoreSequence + gRestoreLength, AlternateScreenOff, std::strlen(AlternateScreenOff));
    gRestoreLength += std::strlen(AlternateScreenOff);
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RestoreOnSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(HandledSignals); ++i)
    ::sigaction(HandledSignals[i], &action, &gOldActions[i]);
  gCursesActive = 1;
  suspended_ = false;
  shownCursor_ = -1;
  pending_.reset();
  if (!gAtExitRegistered) {
    gAtExitRegistered = true;
    std::atexit(CloseTerminal);
  }
  Paint(true);
  return true;
}

void CursesTerminal::Stop() {
  if (!screen_) return;
  if (!suspended_) {
    curs_set(1);
    SendCapability("rmkx");
    endwin();
    if (ownAlternateScreen_) std::fputs(AlternateScreenOff, out_);
  }
  gCursesActive = 0;
  for (std::size_t i = 0; i < std::size(HandledSignals); ++i)
    ::sigaction(HandledSignals[i], &gOldActions[i], nullptr);
  delscreen(screen_);
  screen_ = nullptr;
  std::fflush(out_);
  if (ownFiles_) {
    std::fclose(in_);
    std::fclose(out_);
  }
  in_ = out_ = nullptr;
  suspended_ = false;
}

void CursesTerminal::Suspend() {
  if (!screen_ || suspended_) return;
  curs_set(1);
  shownCursor_ = -1;
  SendCapability("rmkx");
  endwin();
  if (ownAlternateScreen_) {
    std::fputs(AlternateScreenOff, out_);
    std::fflush(out_);
  }
  gCursesActive = 0;
  suspended_ = true;
}

void CursesTerminal::Resume() {
  if (!screen_ || !suspended_) return;
  suspended_ = false;
  gCursesActive = 1;
  if (ownAlternateScreen_) {
    std::fputs(AlternateScreenOn, out_);
    std::fflush(out_);
  }
  reset_prog_mode();
  SendCapability("smkx");
  clearok(curscr, TRUE);
  Paint(true);
}

void CursesTerminal::Show(const ScreenImage& image) {
  columns_ = image.width;
  rows_ = image.height;
  grid_.assign(image.cells, image.cells + static_cast<std::size_t>(columns_) * rows_);
  usedColumns_ = usedRows_ = 0;
  for (int y = 0; y < rows_; ++y) {
    for (int x = 0; x < columns_; ++x) {
      const Cell& cell = grid_[static_cast<std::size_t>(y) * columns_ + x];
      if ((cell.ch != ' ' && cell.ch != 0) || (cell.attr & 0x70) != 0) {
        usedRows_ = y + 1;
        usedColumns_ = std::max(usedColumns_, x + 1);
      }
    }
  }
  cursorX_ = image.cursorX;
  cursorY_ = image.cursorY;
  cursorVisible_ = image.cursorVisible;
  Paint(false);
}

bool CursesTerminal::Size(int& width, int& height) const {
  if (!screen_ || suspended_) return false;
  // A resize that came before curses watched for one (at its start) would
  // leave it the old size until the next: the terminal itself is asked.
  struct winsize size {};
  if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
      (size.ws_col != COLS || size.ws_row != LINES))
    resizeterm(size.ws_row, size.ws_col);
  width = COLS;
  height = LINES;
  return true;
}

void CursesTerminal::Paint(bool clearFirst) {
  if (!screen_ || suspended_) return;
  if (LINES < usedRows_ || COLS < usedColumns_) {
    PaintTooSmall(clearFirst);
    return;
  }
  if (clearFirst) {
    // After a resize the terminal may still show what the old size left
    // beside the part that curses knows of: the next refresh redraws all.
    werase(stdscr);
    clearok(stdscr, TRUE);
  }
  // On a larger terminal the grid stands in its middle.
  const int top = std::max(0, (LINES - rows_) / 2);
  const int left = std::max(0, (COLS - columns_) / 2);
  const int rows = std::min(rows_, LINES - top);
  const int columns = std::min(columns_, COLS - left);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const Cell& cell = grid_[static_cast<std::size_t>(y) * columns_ + x];
      int fg = cell.attr & 0x0F;
      int bg = (cell.attr >> 4) & 0x07;
      attr_t attrs = A_NORMAL;
      short pair = 0;
      switch (mode_) {
        case ColourMode::Sixteen:
          pair = static_cast<short>(fg * 8 + bg);
          break;
        case ColourMode::Eight:
          pair = static_cast<short>((fg & 7) * 8 + bg);
          if (fg & 8) attrs |= A_BOLD;
          break;
        case ColourMode::Mono:
          if (bg != 0) attrs |= A_REVERSE;
          if (fg & 8) attrs |= A_BOLD;
          break;
      }
      if (cell.attr & 0x80) attrs |= A_BLINK;
      if (utf8_) {
        wchar_t text[2] = {static_cast<wchar_t>(sb::Cp437Glyph(cell.ch)), L'\0'};
        cchar_t shown;
        setcchar(&shown, text, attrs, pair, nullptr);
        mvwadd_wch(stdscr, top + y, left + x, &shown);
      } else {
        chtype shown = LineDrawingOf(cell.ch);
        if (shown == 0) shown = static_cast<unsigned char>(sb::Cp437AsciiStandIn(cell.ch));
        mvwaddch(stdscr, top + y, left + x, shown | attrs | COLOR_PAIR(pair));
      }
    }
  }
  bool cursorShown =
      cursorVisible_ && cursorX_ >= 0 && cursorX_ < columns && cursorY_ >= 0 && cursorY_ < rows;
  if (cursorShown) wmove(stdscr, top + cursorY_, left + cursorX_);
  if (shownCursor_ != (cursorShown ? 1 : 0)) {
    curs_set(cursorShown ? 1 : 0);
    shownCursor_ = cursorShown ? 1 : 0;
  }
  leaveok(stdscr, cursorShown ? FALSE : TRUE);
  wrefresh(stdscr);
}

void CursesTerminal::PaintTooSmall(bool clearFirst) {
  // A window cut at the terminal's edge would hide its names and its key
  // line without a word; this says what is needed, word-wrapped, and the
  // keys still work (Esc closes it). A resize paints the window again.
  werase(stdscr);
  if (clearFirst) clearok(stdscr, TRUE);
  const std::string text = "This window needs a terminal of at least " +
                           std::to_string(usedColumns_) + "x" + std::to_string(usedRows_) +
                           " characters; this one is " + std::to_string(COLS) + "x" +
                           std::to_string(LINES) + ". Enlarge it, or press Esc.";
  int y = 0;
  std::size_t at = 0;
  while (at < text.size() && y < LINES && COLS > 0) {
    std::size_t width = static_cast<std::size_t>(COLS);
    std::size_t end = std::min(text.size(), at + width);
    if (end < text.size()) {
      std::size_t blank = text.rfind(' ', end);
      if (blank != std::string::npos && blank > at) end = blank;
    }
    mvwaddnstr(stdscr, y++, 0, text.c_str() + at, static_cast<int>(end - at));
    at = end;
    while (at < text.size() && text[at] == ' ') ++at;
  }
  if (shownCursor_ != 0) {
    curs_set(0);
    shownCursor_ = 0;
  }
  leaveok(stdscr, TRUE);
  wrefresh(stdscr);
}

void CursesTerminal::LoadKeys() {
  decoder_ = KeyDecoder();
  // Read once: the entry does not change while the program runs.
  for (const TerminfoKey& entry : TerminfoKeys()) {
    char* value = tigetstr(entry.capability);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) continue;
    decoder_.Define(value, entry.key);
  }
}

bool CursesTerminal::TakeDecoded() {
  std::optional<KeyPress> key = decoder_.Take();
  if (!key) return false;
  pending_ = key;
  return true;
}

void CursesTerminal::HangUp() {
  // The terminal is gone: nothing can be shown or typed any more.
  Stop();
  ::raise(SIGHUP);
  // Reached when the earlier SIGHUP action, which Stop has put back, does not end the process.
  // HangUp thus never returns, and its callers rely on that.
  std::_Exit(128 + SIGHUP);
}

bool CursesTerminal::KeyAvailable(int waitMs) {
  if (pending_) return true;
  if (!screen_ || suspended_) {
    if (waitMs > 0) SleepMilliseconds(static_cast<unsigned>(waitMs));
    return false;
  }
  std::int64_t deadline = waitMs >= 0 ? SteadyMilliseconds() + waitMs : 0;
  int fruitless = 0;
  for (;;) {
    if (TakeDecoded()) return true;
    // Everything the terminal has sent so far, without blocking; a key is
    // taken as soon as it is whole, the rest stays queued.
    wtimeout(stdscr, 0);
    bool readAny = false;
    for (int ch = 0; !decoder_.HasKey() && (ch = wgetch(stdscr)) != ERR;) {
      readAny = true;
      if (ch == KEY_RESIZE) {
        Paint(true);
        if (gResizeHandler != nullptr) gResizeHandler();
      }
      else if (ch >= 0 && ch <= 0xFF)
        decoder_.Feed(static_cast<std::uint8_t>(ch), SteadyMilliseconds());
    }
    if (readAny) fruitless = 0;
    std::int64_t now = SteadyMilliseconds();
    decoder_.Expire(now);
    if (TakeDecoded()) return true;
    int timeout = -1;
    if (waitMs >= 0) {
      std::int64_t left = deadline - now;
      if (left <= 0) return false;
      timeout = static_cast<int>(left);
    }
    // A sequence cut short ends when the terminal stays quiet long enough.
    if (std::int64_t due = decoder_.Deadline(); due >= 0) {
      int untilDue = static_cast<int>(std::max<std::int64_t>(1, due - now));
      timeout = timeout < 0 ? untilDue : std::min(timeout, untilDue);
    }
    struct pollfd input = {::fileno(in_), POLLIN, 0};
    int ready = ::poll(&input, 1, timeout);
    if (ready == 0) continue;
    if (ready < 0) {
      if (errno == EINTR) continue;  // a resize shows up as KEY_RESIZE
      HangUp();
    }
    if ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(input.revents & POLLIN)) HangUp();
    // Readable input that never gives a byte means a broken terminal.
    if (++fruitless > 100) HangUp();
  }
}

KeyPress CursesTerminal::ReadKey() {
  // An unlimited wait fails only when the terminal is closed or suspended; Escape is returned then
  // instead of blocking for good.
  if (!pending_ && !KeyAvailable(-1)) return {0x1B, false};
  KeyPress key = *pending_;
  pending_.reset();
  return key;
}

void CursesTerminal::DiscardKeys() {
  pending_.reset();
  decoder_.Reset();
  if (screen_ && !suspended_) flushinp();
}

}  // namespace

Terminal* OpenTerminal(std::string& error) {
  if (!gTerminal.Start(error)) return nullptr;
  // Opening twice yields the same object, which the caller must not delete.
  return &gTerminal;
}

void CloseTerminal() {
  gTerminal.Stop();
}

Terminal* CurrentTerminal() {
  return gTerminal.IsOpen() ? &gTerminal : nullptr;
}

void SuspendTerminal() {
  gTerminal.Suspend();
}

void ResumeTerminal() {
  gTerminal.Resume();
}

void SetResizeHandler(ResizeHandler handler) {
  gResizeHandler = handler;
}

std::uint8_t AltScanCode(char c) {
  static constexpr std::string_view Rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr std::uint8_t RowStart[] = {0x10, 0x1E, 0x2C};
  char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (int row = 0; row < 3; ++row) {
    std::size_t at = Rows[row].find(lower);
    if (lower != '\0' && at != std::string_view::npos)
      return static_cast<std::uint8_t>(RowStart[row] + at);
  }
  static constexpr std::string_view DigitRow = "1234567890-=";
  std::size_t at = DigitRow.find(c);
  // The digit row runs from 0x78 for 1 through 0x81 for 0 to 0x83 for the equals sign.
  if (c != '\0' && at != std::string_view::npos) return static_cast<std::uint8_t>(0x78 + at);
  return 0;
}

}  // namespace host
