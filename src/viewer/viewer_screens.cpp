/*
 * Draws the viewer's windows: the wait notice, the list of lines for an archive or another file,
 * and the column legend. ShowArchiveInfo is the entry for both kinds, handing a file that no
 * reader accepts to ShowFileInfo. Both gather their lines while the wait window is up, close it,
 * and only then open the list window. The wait window is shared state, opened by ShowWait and
 * closed by CloseWait.
 */
#include "viewer/viewer_screens.h"

#include "archive/archive_lines.h"
#include "archive/archive_registry.h"
#include "common/helpers.h"
#include "ident/file_kind.h"
#include "ident/identify.h"
#include "tui/console.h"
#include "tui/key_wait.h"
#include "tui/path_text.h"
#include "viewer/info_lines.h"

namespace sb {

namespace {

// Scheme numbers for OpenWindow; InfoScheme also indexes ColourSchemes, so the status line takes
// its colours from the same scheme as its window.
constexpr int InfoScheme = 1;
constexpr int WaitScheme = 2;
constexpr int HelpScheme = 5;

// The file list holds its name line and at most ten description lines.
constexpr std::uint16_t FileInfoCapacity = 12;
// The empty line, two heading lines, 197 members and what is left of the
// property lines.
constexpr std::uint16_t ArchiveInfoCapacity = 200;

constexpr std::size_t StatusNameWidth = 12;

TextWindow waitWindow;

void SetInfoColours(TextList& list, std::string_view statusText) {
  const ColourScheme& scheme = ColourSchemes[InfoScheme];
  list.SetStatus(scheme.TextAttr, scheme.PromptAttr, scheme.PromptAttr, statusText);
}

}  // namespace

// A negative width is raised to 0 before the cast, since -1 as a size_t would be a huge number and
// nothing would be cut.
std::string FitRow(std::string_view text, int width) {
  if (width < 0) width = 0;
  return std::string(CutTo(text, static_cast<std::size_t>(width)));
}

void HelpList::Help() {
  if (columnHelp_) ShowColumnHelp();
}

void ShowWait() {
  // A second call while the window is up changes nothing, so callers need not know whether it is
  // open.
  if (waitWindow.IsOpen) return;
  OpenWindow(waitWindow, 20, 10, 40, 3, "(Wait)", WaitScheme);
  TextConsole& console = Console();
  console.WriteLine();
  console.Write(CentreText("Please wait a moment..", 40));
  // No key is waited for here, so the notice has to be on the screen before the caller starts its
  // work.
  PresentScreen();
}

void CloseWait() {
  Delay(100);
  CloseWindow(waitWindow);
}

TextWindow& WaitWindow() {
  return waitWindow;
}

void ShowFileInfo(const std::string& directory, const std::string& name,
                  const InfoWindowStyle& style) {
  ShowWait();
  std::vector<std::string> lines = IdentifyAndComposeFileInfo(directory, name, style.UnknownLine);
  CloseWait();

  HelpList list(style.ColumnHelp);
  list.Init(FileInfoCapacity);
  SetInfoColours(list, name + std::string(style.StatusSuffix));
  for (const std::string& line : lines) list.Add(line);
  list.Current = 1;

  TextWindow window;
  OpenWindow(window, 4, 9, 71, style.FileInfoHeight, "(File info)", InfoScheme);
  list.Show();
  list.Done();
  CloseWindow(window);
}

void ShowArchiveInfo(const std::string& directory, const std::string& name,
                     const InfoWindowStyle& style) {
  std::string fullDirectory = directory;
  if (style.ExpandDirectory) FullDirPath(fullDirectory);
  ArchiveReader* reader = nullptr;
  // Directory and name are joined as they stand, so the directory must bring its own trailing
  // separator. The reader is only borrowed: it is walked here and never released.
  if (!DetectArchive(fullDirectory + name, reader)) {
    ShowFileInfo(fullDirectory, name, style);
    return;
  }
  ShowWait();
  HelpList list(style.ColumnHelp);
  list.Init(ArchiveInfoCapacity);
  // The walk runs to its end; what the list has no room for is dropped.
  ForEachArchiveInfoLine(*reader, style.PadMemberNames,
                         [&list](std::string_view line) { list.Add(line); });
  // Shorter names are filled up so that the suffix starts in the same column: "A.ZIP" gets seven
  // spaces to reach 12.
  std::string paddedName = PadRight(name, StatusNameWidth);
  CloseWait();
  list.Current = style.ArchiveCurrent;

  TextWindow window;
  OpenWindow(window, 2, 3, 75, 19, "(Compressed file info)", InfoScheme);
  SetInfoColours(list, paddedName + std::string(style.StatusSuffix));
  list.Show();
  CloseWindow(window);
  list.Done();
}

// Stays up until a key is pressed, then closes and returns to the list that asked for it.
void ShowColumnHelp() {
  static constexpr const char* Legend[] = {
      " Orig    = Original size",      " Methode = Compression methode",
      " Comp    = Compressed size",    " Time    = Original file time",
      " Date    = Original file date", " CRC     = CRC of file",
      " Name    = Original filename",  " Sec     = Security. -AV or -EV",
  };
  TextWindow window;
  OpenWindow(window, 20, 7, 40, 11, "(Help)", HelpScheme);
  TextConsole& console = Console();
  console.WriteLine();
  for (const char* line : Legend) console.WriteLine(line);
  PromptAnyKey(window);
  CloseWindow(window);
}

}  // namespace sb
