#include "viewer/viewer_main.h"

#include <cstdio>
#include <optional>

#include "archive/archive_registry.h"
#include "common/helpers.h"
#include "host/dir_search.h"
#include "ident/ext_table.h"
#include "tui/console.h"
#include "tui/info_windows.h"
#include "tui/key_wait.h"
#include "tui/path_text.h"
#include "tui/session.h"
#include "tui/window.h"

namespace sb {

const std::string_view ViewerHelpText =
    "NC_SB " SB_VERSION
    " - what is this file?\n"
    "Shows an archive's members and properties, or describes any other file.\n"
    "Started by a file manager with the file to look at.\n"
    "\n"
    "Syntax: NC_SB <FileSpec>\n";

bool IsHelpRequest(std::string_view parameter) {
  return std::string_view("/? /h /H").find(parameter) != std::string_view::npos;
}

void StartViewer() {
  SetupDisplay();
  // Allocation failures are results from here on: the callers that can meet
  // one (saved screens, list lines, the detection buffer) check for it.
  LoadExtTableOnFirstUse();
  SetupWindowManager();
}

void EndViewer() {
  ReleaseReaders();
  ExtTable.Release();
}

void ShowNotFound(const std::string& spec) {
  constexpr int Width = 40;
  TextWindow window;
  OpenWindow(window, 10, 10, Width, 4, "(Error)", 2);
  TextConsole& console = Console();
  console.WriteLine();
  // A long host name is shown as far as the row has room, never wrapped.
  console.Write(FitRow(CentreText("File " + NameOf(spec) + " not found.", Width), Width));
  PromptAnyKey(window);
  CloseWindow(window);
}

int RunViewer(const std::vector<std::string>& parameters, std::ostream& out, bool useTerminal,
              const decode::Limits* test) {
  if (MonoDisplay) {
    UseMonoSchemes();
  } else {
    UseColourSchemes();
  }
  if (parameters.empty() || IsHelpRequest(parameters[0])) {
    out << ViewerHelpText;
    out.flush();
    return 0;
  }
  if (useTerminal) {
    // A terminal that cannot be used ends the run here, with its reason in
    // one line; main ends the program.
    std::string error;
    if (!StartScreen(error)) {
      std::fprintf(stderr, "nc_sb: %s\n", error.c_str());
      return 1;
    }
  }
  HideCursor();
  // The spec is used as typed: a wildcard that matches passes the test and
  // the screens then open the spec literally.
  const std::string& spec = parameters[0];
  int code = 0;
  if (host::SpecExists(spec)) {
    std::optional<InfoTest> tested;
    if (test != nullptr) tested = InfoTest{*test, std::nullopt};
    ShowArchiveInfo(DirOf(spec), NameOf(spec), ViewerInfoStyle, tested ? &*tested : nullptr);
    if (tested && tested->Verdict == TestVerdict::Damaged) code = 1;
    if (tested && tested->Verdict == TestVerdict::Untestable) code = 3;
  } else {
    ShowNotFound(spec);
  }
  Console().GotoXY(1, 23);
  ShowCursor();
  if (useTerminal) EndScreen();
  return code;
}

}  // namespace sb
