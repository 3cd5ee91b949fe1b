#include "tui/info_windows.h"

#include "archive/archive_registry.h"
#include "common/helpers.h"
#include "host/file_head.h"
#include "ident/file_kind.h"
#include "ident/identify.h"
#include "tui/archive_pages.h"
#include "tui/console.h"
#include "tui/info_lines.h"
#include "tui/key_wait.h"
#include "tui/member_view.h"
#include "tui/path_text.h"

namespace sb {

namespace {

constexpr int InfoScheme = 1;
constexpr int WaitScheme = 2;
constexpr int HelpScheme = 5;

// The file list holds its name line and at most ten description lines.
constexpr std::uint16_t FileInfoCapacity = 12;

constexpr std::size_t StatusNameWidth = 12;

TextWindow waitWindow;

void SetInfoColours(TextList& list, std::string_view statusText) {
  const ColourScheme& scheme = ColourSchemes[InfoScheme];
  list.SetStatus(scheme.TextAttr, scheme.PromptAttr, scheme.PromptAttr, statusText);
}

// The archive listing: its lines come from the pages of the archive, so
// that every member and the property lines after them are there however
// many members the archive has. Enter on a member's line shows its text.
class ArchiveList : public HelpList {
 public:
  ArchiveList(const InfoWindowStyle& style, ArchivePages& pages, const decode::Limits& limits)
      : HelpList(style.ColumnHelp),
        columnHelp_(style.ColumnHelp),
        statusSuffix_(style.StatusSuffix),
        pages_(pages),
        limits_(limits) {}

  void DrawLine(bool selected, std::uint32_t index) override {
    TextConsole& console = Console();
    console.SetAttr(selected ? HighlightAttr : NormalAttr);
    console.WriteRow(index < Count ? pages_.Line(index) : std::string_view());
  }

  // The view's window covers the listing and gives its cells back when it
  // closes, so the listing goes on where it was.
  bool EnterKey() override {
    std::uint64_t member = 0;
    if (pages_.MemberAt(Current, member))
      ShowMemberText(pages_.Path(), member, statusSuffix_, limits_);
    return false;
  }

  void Help() override {
    if (columnHelp_) ShowColumnHelp(true);
  }

 private:
  bool columnHelp_;
  std::string_view statusSuffix_;
  ArchivePages& pages_;
  decode::Limits limits_;
};

}  // namespace

std::string FitRow(std::string_view text, int width) {
  if (width < 0) width = 0;
  return std::string(CutTo(text, static_cast<std::size_t>(width)));
}

void HelpList::Help() {
  if (columnHelp_) ShowColumnHelp();
}

void ShowWait() {
  if (waitWindow.IsOpen) return;
  OpenWindow(waitWindow, 20, 10, 40, 3, "(Wait)", WaitScheme);
  TextConsole& console = Console();
  console.WriteLine();
  console.Write(CentreText("Please wait a moment..", 40));
  PresentScreen();
}

void CloseWait() {
  Delay(100);
  CloseWindow(waitWindow);
}

TextWindow& WaitWindow() {
  return waitWindow;
}

namespace {

// The file's lines: F1 shows the window's own help where the style has one.
class FileInfoList : public HelpList {
 public:
  explicit FileInfoList(const InfoWindowStyle& style)
      : HelpList(style.ColumnHelp), help_(style.FileInfoHelp) {}
  void Help() override {
    if (help_ != nullptr)
      help_();
    else
      HelpList::Help();
  }

 private:
  void (*help_)();
};

void ShowFileInfoLines(const std::vector<std::string>& lines, const std::string& name,
                       const InfoWindowStyle& style) {
  FileInfoList list(style);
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

}  // namespace

void ShowFileInfo(const std::string& directory, const std::string& name,
                  const InfoWindowStyle& style) {
  ShowWait();
  std::vector<std::string> lines = IdentifyAndComposeFileInfo(directory, name, style.UnknownLine);
  CloseWait();
  ShowFileInfoLines(lines, name, style);
}

void ShowArchiveInfo(const std::string& directory, const std::string& name,
                     const InfoWindowStyle& style, InfoTest* test) {
  std::string fullDirectory = directory;
  if (style.ExpandDirectory) FullDirPath(fullDirectory);
  // Detection and, for a file that is no archive, identification read the
  // file through one open.
  host::FileHead file;
  file.Open(fullDirectory + name);
  std::unique_ptr<ArchiveReader> reader = DetectArchive(file);
  if (!reader) {
    ShowWait();
    std::vector<std::string> lines = IdentifyAndComposeFileInfo(file, name, style.UnknownLine);
    CloseWait();
    file.Close();
    ShowFileInfoLines(lines, name, style);
    return;
  }
  ShowWait();
  ArchivePages pages(fullDirectory + name, style.PadMemberNames, *reader, test);
  // The later pages open the file afresh; nothing is held open meanwhile.
  reader.reset();
  file.Close();
  ArchiveList list(style, pages, test != nullptr ? test->Limits : decode::Limits{});
  list.Init(0);  // the pages hold the lines
  list.Count = pages.Count();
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

void ShowColumnHelp(bool memberText) {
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
  // The row that the legend leaves free above the prompt.
  if (memberText) console.WriteLine(" Enter   = Text of the member");
  PromptAnyKey(window);
  CloseWindow(window);
}

}  // namespace sb
