#include "host/terminal_input.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// term.h defines a macro for every capability name; it stays in this file.
#include <curses.h>
#include <term.h>

namespace host {

namespace {

int OpenControllingTerminal() {
  return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

bool PushTerminalInput(std::string_view bytes) {
  if (bytes.empty()) return true;
  int fd = OpenControllingTerminal();
  if (fd < 0) return false;
  bool pushed = true;
  for (char byte : bytes) {
    if (::ioctl(fd, TIOCSTI, &byte) != 0) {
      pushed = false;
      break;
    }
  }
  ::close(fd);
  return pushed;
}

void FlushTerminalInput() {
  int fd = OpenControllingTerminal();
  if (fd < 0) return;
  ::tcflush(fd, TCIFLUSH);
  ::close(fd);
}

std::vector<std::string> TerminalStrings(const std::vector<std::string>& capabilities) {
  std::vector<std::string> result(capabilities.size());
  // A second terminal description, so that one the screen may hold open
  // stays current afterwards.
  TERMINAL* previous = cur_term;
  int error = 0;
  int fd = OpenControllingTerminal();
  int status = ::setupterm(nullptr, fd >= 0 ? fd : STDOUT_FILENO, &error);
  if (fd >= 0) ::close(fd);
  if (status != OK) {
    ::set_curterm(previous);
    return result;
  }
  for (std::size_t i = 0; i < capabilities.size(); ++i) {
    char* value = ::tigetstr(capabilities[i].c_str());
    if (value != nullptr && value != reinterpret_cast<char*>(-1)) result[i] = value;
  }
  TERMINAL* mine = ::set_curterm(previous);
  if (mine != nullptr && mine != previous) ::del_curterm(mine);
  return result;
}

}  // namespace host
