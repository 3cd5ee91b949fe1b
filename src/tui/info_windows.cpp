#include "tui/info_windows.h"

#include <algorithm>

#include "archive/archive_lines.h"
#include "archive/archive_registry.h"
#include "common/helpers.h"
#include "host/file_head.h"
#include "host/terminal.h"
#include "ident/file_kind.h"
#include "ident/identify.h"
#include "tui/archive_pages.h"
#include "tui/console.h"
#include "tui/info_lines.h"
#include "tui/key_wait.h"
#include "tui/member_info.h"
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

// How much the listing's window adds to its 80 x 25 size on a grown grid.
struct ListingLayout {
  int ExtraColumns = 0;
  int ExtraRows = 0;
};

ListingLayout LayoutFor(const InfoWindowStyle& style) {
  if (!style.GrowsWithTerminal) return {};
  return {std::max(0, ScreenColumns - GridColumns), std::max(0, ScreenRows - GridRows)};
}

void OpenListingWindow(TextWindow& window, const InfoWindowStyle& style,
                       const ListingLayout& layout) {
  if (style.GrowsWithTerminal)
    OpenGridWindow(window, 2, 3, 75 + layout.ExtraColumns, 19 + layout.ExtraRows,
                   "(Compressed file info)", InfoScheme);
  else
    OpenWindow(window, 2, 3, 75, 19, "(Compressed file info)", InfoScheme);
}

class ArchiveList;
// The listing that lays itself out again when the terminal is resized.
ArchiveList* gGrowingList = nullptr;
void GrowingListResized();

// The archive listing: its lines come from the pages of the archive, so
// that every member and the property lines after them are there however
// many members the archive has. Enter on a member's line shows its text,
// the key I what it is.
class ArchiveList : public HelpList {
 public:
  ArchiveList(const InfoWindowStyle& style, ArchivePages& pages, const decode::Limits& limits,
              const InfoPlace& place, const ListingLayout& layout)
      : HelpList(style.ColumnHelp),
        style_(style),
        pages_(pages),
        limits_(limits),
        place_(place),
        layout_(layout) {}

  // Shows the list in window, open on the layout. The listing of the file
  // itself, on a grid that grows, follows the terminal's size until it
  // ends.
  void ShowIn(TextWindow& window) {
    window_ = &window;
    const bool follows = style_.GrowsWithTerminal && place_.Depth == 0 && gGrowingList == nullptr;
    if (follows) {
      gGrowingList = this;
      host::SetResizeHandler(GrowingListResized);
      // A resize while the members were walked found no listing to tell.
      Reopen();
    }
    Show();
    if (follows) {
      host::SetResizeHandler(nullptr);
      gGrowingList = nullptr;
    }
  }

  // A window over the listing keeps the cells it covers for its close, so
  // the listing waits for it before it lays itself out again.
  void Resized() {
    if (covered_)
      resizePending_ = true;
    else
      LayOutAgain();
  }

  void DrawLine(bool selected, std::uint32_t index) override {
    TextConsole& console = Console();
    console.SetAttr(selected ? HighlightAttr : NormalAttr);
    if (index == 0 && place_.Depth > 0 && index < Count) {
      console.WriteRow(PlaceLine(place_.Inside, ListingRowWidth + layout_.ExtraColumns));
      return;
    }
    console.WriteRow(index < Count ? pages_.Line(index) : std::string_view());
  }

  // The view's window covers the listing and gives its cells back when it
  // closes, so the listing goes on where it was.
  bool EnterKey() override {
    std::uint64_t member = 0;
    if (pages_.MemberAt(Current, member))
      Covered([&] { ShowMemberText(pages_.Source(), member, style_.StatusSuffix, limits_); });
    return false;
  }

  // So does the window of what the member is.
  bool OrdinaryKey(std::uint8_t key) override {
    std::uint64_t member = 0;
    if ((key == MemberInfoKey || key == MemberInfoKey - 'A' + 'a') &&
        pages_.MemberAt(Current, member))
      Covered([&] { ShowMemberInfo(pages_.Source(), member, place_, style_, limits_); });
    return false;
  }

  void Help() override {
    if (style_.ColumnHelp) Covered([] { ShowColumnHelp(true); });
  }

 private:
  template <typename Show>
  void Covered(const Show& show) {
    covered_ = true;
    show();
    covered_ = false;
    if (resizePending_) LayOutAgain();
  }

  // When the terminal's size is not the grid's: the window closes, the grid
  // takes the terminal's size and the window opens on it. False when the
  // sizes agree (or there is no terminal).
  bool Reopen() {
    int columns = 0, rows = 0;
    host::ScreenOutput* output = AttachedOutput();
    if (window_ == nullptr || output == nullptr || !output->Size(columns, rows)) return false;
    if (std::clamp(columns, GridColumns, MaxGridColumns) == ScreenColumns &&
        std::clamp(rows, GridRows, MaxGridRows) == ScreenRows)
      return false;
    CloseWindow(*window_);
    FitGridToTerminal();
    layout_ = LayoutFor(style_);
    pages_.SetNameColumns(NameColumns + static_cast<std::size_t>(layout_.ExtraColumns));
    OpenListingWindow(*window_, style_, layout_);
    return true;
  }

  // The window in the terminal's new size with the same lines, the
  // highlighted one in view.
  void LayOutAgain() {
    resizePending_ = false;
    if (!Reopen()) return;
    TextConsole& console = Console();
    Interior = console.Region();
    console.SetRegion(Interior.Left + 1, Interior.Top + 1, Interior.Right - 1, Interior.Bottom - 2);
    LastRow = static_cast<std::uint32_t>(console.Region().Height() - 1);
    if (Current > Top + LastRow) Top = Current - LastRow;
    DrawVisibleRows();
    DrawStatusLine();
    PresentScreen();
  }

  InfoWindowStyle style_;
  ArchivePages& pages_;
  decode::Limits limits_;
  const InfoPlace& place_;
  ListingLayout layout_;
  TextWindow* window_ = nullptr;
  bool covered_ = false;
  bool resizePending_ = false;
};

void GrowingListResized() {
  if (gGrowingList != nullptr) gGrowingList->Resized();
}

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

}  // namespace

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
  ShowInfoOf(host::ByteSource::File(fullDirectory + name), name, style, test, InfoPlace{name, 0},
             test != nullptr ? test->Limits : decode::Limits{});
}

void ShowInfoOf(const host::ByteSource& source, const std::string& name,
                const InfoWindowStyle& style, InfoTest* test, const InfoPlace& place,
                const decode::Limits& limits) {
  // Detection and, for a file that is no archive, identification read the
  // file through one open.
  host::FileHead file;
  file.Open(source);
  std::unique_ptr<ArchiveReader> reader = DetectArchive(file);
  if (!reader) {
    ShowWait();
    std::vector<std::string> lines = IdentifyAndComposeFileInfo(file, name, style.UnknownLine);
    CloseWait();
    file.Close();
    if (place.Depth > 0 && !lines.empty()) lines[0] = PlaceLine(place.Inside, FileInfoRowWidth);
    ShowFileInfoLines(lines, name, style);
    return;
  }
  // The viewer's own listing takes a larger terminal's room: the grid
  // grows before any window is on it.
  if (style.GrowsWithTerminal && place.Depth == 0) FitGridToTerminal();
  const ListingLayout layout = LayoutFor(style);
  ShowWait();
  ArchivePages pages(source, style.PadMemberNames, *reader, test,
                     NameColumns + static_cast<std::size_t>(layout.ExtraColumns));
  // The later pages open the file afresh; nothing is held open meanwhile.
  reader.reset();
  file.Close();
  ArchiveList list(style, pages, limits, place, layout);
  list.Init(0);  // the pages hold the lines
  list.Count = pages.Count();
  std::string paddedName = PadRight(name, StatusNameWidth);
  CloseWait();
  list.Current = style.ArchiveCurrent;

  TextWindow window;
  OpenListingWindow(window, style, layout);
  SetInfoColours(list, paddedName + std::string(style.StatusSuffix));
  list.ShowIn(window);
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
  // The listing's keys take the row that the legend leaves free above the
  // prompt and one more.
  OpenWindow(window, 20, 7, 40, memberText ? 12 : 11, "(Help)", HelpScheme);
  TextConsole& console = Console();
  console.WriteLine();
  for (const char* line : Legend) console.WriteLine(line);
  if (memberText) {
    console.WriteLine(" Enter   = Text of the member");
    console.WriteLine(" I       = What the member is");
  }
  PromptAnyKey(window);
  CloseWindow(window);
}

}  // namespace sb
