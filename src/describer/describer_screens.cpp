/*
 * Connects the browser's keys to the windows that show an unpacked file, and draws the key helps.
 * Alt-I and Alt-V take the current entry, copy its path and open the information window or the
 * text view. The text view reads the file into a list under a wait window, closes that, and only
 * then shows the list, or nothing when the reading failed. Each window opened here is closed
 * before its function returns.
 */
#include "describer/describer_screens.h"

#include "describer/description_import.h"
#include "tui/console.h"
#include "tui/path_text.h"
#include "tui/text_view.h"
#include "tui/window.h"

namespace sb {

namespace {

constexpr int InfoScheme = 1;
constexpr int HelpScheme = 5;
constexpr std::string_view StatusSuffix = " \xB3 Press [F1] for help.";

constexpr InfoWindowStyle MakeUploadInfoStyle() {
  InfoWindowStyle style = DescriberInfoStyle;
  // The archive listing explains its columns; a file's lines have a help
  // of their own.
  style.ColumnHelp = true;
  style.FileInfoHelp = ShowFileInfoHelp;
  return style;
}

}  // namespace

const InfoWindowStyle UploadInfoStyle = MakeUploadInfoStyle();

std::uint32_t ControlCount = 0;

std::string ShownName(std::string_view name) {
  std::string shown(name);
  // The cast matters where char is signed: byte 84h would be negative, count as below 20h and lose
  // its letter. So "A", 0Ah, "B" becomes "A?B", while 84h stays.
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return shown;
}

bool UploadBrowser::IsMarked() {
  // Looks at index Count, one past the entries already counted, and not at Current.
  const DirEntry& entry = Entry(Count);
  return IsPlainFileEntry(entry) && IsDescriptionFile(entry.Name);
}

std::uint8_t UploadBrowser::EntryAttr(std::uint8_t normalAttr, bool marked) {
  return marked ? MarkedColour : normalAttr;
}

bool UploadBrowser::ExtendedKey(std::uint8_t scanCode) {
  // Must come before the cast below, which would turn a Current of -1 into index 65535.
  if (Count == 0 || Current < 0) return false;
  const DirEntry& entry = Entry(static_cast<std::uint16_t>(Current));
  if (!IsPlainFileEntry(entry)) return false;
  // Copies: the windows below must not see the entry change under them.
  const std::string directory = Path;
  // The name on disk opens the file; IsMarked compares Name instead.
  const std::string name = entry.DiskName;
  if (scanCode == ScanAltI) {
    // Needs a name, so that it lives to the end of this block and covers the whole call; Alt-V
    // passes DoNotFollow itself instead.
    host::RefuseLinks noLinks;
    ShowArchiveInfo(directory, name, UploadInfoStyle);
  } else if (scanCode == ScanAltV) {
    ShowViewFile(directory, name);
  }
  return false;
}

void UploadBrowser::Help() {
  ShowBrowserHelp();
}

void ViewList::Help() {
  ShowViewHelp();
}

bool ReadViewLines(host::TextReader& reader, TextList& list) {
  // The rules are the text view's, which shows archive members too.
  ReaderTextLines lines(reader);
  // ControlCount is handed on and not reset here, so a caller starting a new file sets it to 0
  // first, as ShowViewFile does.
  return ReadTextViewLines(lines, list, ControlCount);
}

void ShowViewFile(const std::string& directory, const std::string& name) {
  ControlCount = 0;
  TextWindow window;
  OpenWindow(window, 1, 1, 78, 23, "(View file)", InfoScheme);
  ShowWait();
  ViewList list;
  list.Init(ViewCapacity);
  const ColourScheme& scheme = ColourSchemes[InfoScheme];
  list.SetStatus(scheme.TextAttr, scheme.PromptAttr, scheme.PromptAttr,
                 ShownName(name) + std::string(StatusSuffix));
  bool shown = false;
  {
    // An uploaded link could show any file of ours. The file is open only
    // while it is read.
    host::TextReader reader;
    // The two are joined without a separator, so directory must end in one. A failed open skips
    // the reading.
    shown = reader.Open(directory + name, host::Links::DoNotFollow) && ReadViewLines(reader, list);
  }
  if (!shown) {
    // Not opened, or taken for a binary file: nothing is shown.
    list.Done();
    CloseWait();
    CloseWindow(window);
    return;
  }
  // The wait window lies over the view and goes first, before the list takes the keys.
  CloseWait();
  list.Show();
  CloseWindow(window);
  // The list is released only after Show has returned, since it holds the lines on view.
  list.Done();
}

void ShowViewHelp() {
  ShowTextViewHelp("Abort without description");
}

void ShowFileInfoHelp() {
  TextWindow window;
  OpenWindow(window, 5, 6, 70, 13, "(Help)", HelpScheme);
  TextConsole& console = Console();
  console.WriteLine();
  console.WriteLine(" Keys:");
  console.WriteLine();
  console.WriteLine("   Arrow up/down ................. Line up/down");
  console.WriteLine("   ESC ........................... Back to the list of files");
  console.WriteLine();
  console.WriteLine(" The lines say what the file is, found from its contents. ENTER");
  console.WriteLine(" on it in the list of files makes them the upload's description;");
  console.WriteLine(" a FILE_ID.DIZ, DESC.SDI, {SDA.ID} or VENDINFO.DIZ is imported");
  console.WriteLine(" instead.");
  PromptAnyKey(window);
  CloseWindow(window);
}

void ShowBrowserHelp() {
  TextWindow window;
  OpenWindow(window, 5, 5, 70, 15, "(Help)", HelpScheme);
  TextConsole& console = Console();
  console.WriteLine();
  console.WriteLine(" Keys:");
  console.WriteLine();
  console.WriteLine("   Arrow up/down ................. Entry up/down");
  console.WriteLine("   PgUp/PgDn ..................... Half screen up/down");
  console.WriteLine("   ENTER ......................... Select file to describe");
  console.WriteLine("   ESC ........................... Abort without description");
  console.WriteLine("   ALT-I ......................... Show file description");
  console.WriteLine("   ALT-V ......................... View first 1000 lines of");
  console.WriteLine("                                   asciifile");
  console.WriteLine();
  console.WriteLine(CentreText("Select one of the red files the descriptions", 70));
  PromptAnyKey(window);
  CloseWindow(window);
}

}  // namespace sb
