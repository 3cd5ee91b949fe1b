// Kept apart from the presenter: term.h defines macros named like common
// words (columns, lines) that would clash with ordinary code.
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

#include "host/terminal.h"

namespace host {

int TerminalColours() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return -1;
  TERMINAL* saved = cur_term;
  int status = 0;
  // Only the terminfo entry is read; nothing goes to the terminal.
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    set_curterm(saved);
    return -1;
  }
  int colours = tigetnum("colors");
  TERMINAL* probe = set_curterm(saved);
  if (probe != nullptr) del_curterm(probe);
  return colours < 0 ? 0 : colours;
}

bool TerminalAddressesCursor() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return false;
  TERMINAL* saved = cur_term;
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    set_curterm(saved);
    return false;
  }
  char* move = tigetstr("cup");
  bool addresses = move != nullptr && move != reinterpret_cast<char*>(-1) && *move != '\0';
  TERMINAL* probe = set_curterm(saved);
  if (probe != nullptr) del_curterm(probe);
  return addresses;
}

}  // namespace host
