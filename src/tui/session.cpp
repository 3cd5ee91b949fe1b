#include "tui/session.h"

#include <cstdio>
#include <cstdlib>

#include "host/terminal.h"
#include "tui/key_wait.h"
#include "tui/screen.h"

namespace sb {

bool StartScreen(std::string& error) {
  host::Terminal* terminal = host::OpenTerminal(error);
  if (!terminal) return false;
  AttachOutput(terminal);
  AttachKeys(terminal);
  PresentScreen();
  return true;
}

void StartScreenOrExit(std::string_view program) {
  std::string error;
  if (StartScreen(error)) return;
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
               error.c_str());
  std::exit(1);
}

void EndScreen() {
  host::Terminal* terminal = host::CurrentTerminal();
  if (terminal && AttachedOutput() == terminal) {
    PresentScreen();
    AttachOutput(nullptr);
  }
  if (terminal && AttachedKeys() == terminal) AttachKeys(nullptr);
  host::CloseTerminal();
}

void LeaveScreen() {
  PresentScreen();
  host::SuspendTerminal();
}

void ReturnToScreen() {
  host::ResumeTerminal();
  PresentScreen();
}

}  // namespace sb
