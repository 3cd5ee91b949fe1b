#include "describer/error_window.h"

#include "common/short_string.h"
#include "describer/options.h"
#include "describer/run_notes.h"
#include "tui/console.h"
#include "tui/window.h"

namespace sb {

namespace {
constexpr int MaxCentring = 40;
constexpr int ErrorWindowMinWidth = 35;
constexpr int ErrorWindowRow = 10;
constexpr int ErrorWindowHeight = 4;
constexpr int ErrorScheme = 2;
}  // namespace

std::string CentreInWindow(std::string_view text) {
  // Signed, since text wider than the region makes room negative; it then gets no blanks and is
  // returned uncut.
  int room = Console().Region().Width() - static_cast<int>(text.size());
  int blanks = room > 0 ? room / 2 : 0;
  if (blanks > MaxCentring) blanks = MaxCentring;
  return std::string(static_cast<std::size_t>(blanks), ' ') + std::string(text);
}

void ShowError(const CommandLine& args, std::string_view message) {
  ShortString<ErrorMessageMax> text = message;
  // Nobody is there to read a window: the message goes to standard error.
  if (args.UnattendedRun()) {
    AddNote(text.view());
    return;
  }
  HideCursor();
  int width = static_cast<int>(text.size()) + 2;
  if (width < ErrorWindowMinWidth) width = ErrorWindowMinWidth;
  int x = (ScreenColumns - width) / 2;
  TextWindow window;
  OpenWindow(window, x, ErrorWindowRow, width, ErrorWindowHeight, "(ERROR)", ErrorScheme);
  Console().WriteLine();
  Console().Write(CentreInWindow(text.view()));
  Console().WriteLine();
  PromptAnyKey(window);
  CloseWindow(window);
  ShowCursor();
}

}  // namespace sb
