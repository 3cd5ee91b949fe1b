/*
 * Attaches the opened terminal as screen output and key source, and detaches it before closing, so
 * that neither uses a closed terminal.
 */
#include "tui/session.h"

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

void EndScreen() {
  host::Terminal* terminal = host::CurrentTerminal();
  // When something else is the attached output, it stays attached and nothing is presented here.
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
