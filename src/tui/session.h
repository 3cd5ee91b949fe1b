// The window system on the real terminal.
//
// StartScreen opens the terminal (alternate screen, keys through curses)
// and attaches it as the screen's output and the key source; EndScreen puts
// the terminal back. The terminal is also put back on exit() and on SIGINT,
// SIGTERM, SIGHUP and SIGQUIT. Around a child program that writes to the
// terminal, LeaveScreen shows the normal screen and ReturnToScreen comes
// back and draws the grid again.
#pragma once

#include <string>
#include <string_view>

namespace sb {

// False, with one line that says why in error, when the terminal cannot be
// used (TERM unset or unknown, no terminal).
bool StartScreen(std::string& error);
void EndScreen();
void LeaveScreen();
void ReturnToScreen();

}  // namespace sb
