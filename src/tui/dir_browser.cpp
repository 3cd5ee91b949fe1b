/*
 * Reads a directory into a table of entries, sorts it and lets the user move through it, tag
 * files, enter directories and pick a file. Init comes first, since it allocates the table that
 * Read fills; Show then draws the rows and loops over keys. Current carries the result: the index
 * of the entry the user ended on, or -1 after Escape. Top, the first index in view, maps screen
 * rows to entries. Order, marks and extra keys go through small methods such as Less, IsMarked and
 * OrdinaryKey, which are plain defaults here.
 */
#include "tui/dir_browser.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <vector>

#include "common/helpers.h"
#include "host/dir_search.h"
#include "tui/key_wait.h"
#include "tui/path_text.h"
#include "tui/text_list.h"
#include "tui/window.h"

namespace sb {

namespace {

constexpr std::size_t NameColumn = 12;
constexpr int SizeColumns = 5;
// The status line's marks, counter and bar take 16 columns; one more is
// left free at its end.
constexpr int StatusPathReserve = 17;

constexpr const char* MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

char LowerLetter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char UpperLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Puts the text into the cells from the console cursor on, in attr, each
// byte as its glyph: names come from uploads, and a CR, LF, BS or BEL among
// them must not move the cursor or scroll the region. What does not fit in
// the row is dropped; the rest of a shorter row is cleared.
void PutRowText(std::string_view text, std::uint8_t attr) {
  TextConsole& console = Console();
  // PutCell takes attr directly, but ClearToEndOfLine at the end uses the console's.
  console.SetAttr(attr);
  const int y = console.CursorRow();
  const int right = console.Region().Right - 1;
  int x = console.CursorColumn();
  for (char c : text) {
    if (x > right) return;
    PutCell(x++, y, static_cast<std::uint8_t>(c), attr);
  }
  // In a full row GotoXY would refuse the column past the edge, and the clear would then wipe the
  // text from the old cursor on.
  if (x > right) return;
  // From a 0-based screen column to a 1-based region column: with Left 11, x 15 becomes 6.
  console.GotoXY(x - (console.Region().Left - 1) + 1, console.WhereY());
  console.ClearToEndOfLine();
}

}  // namespace

bool IsDirectoryEntry(const DirEntry& entry) {
  return (entry.Attr & host::AttrDirectory) != 0;
}

bool IsPlainFileEntry(const DirEntry& entry) {
  return (entry.Attr & (host::AttrDirectory | host::AttrArchive)) == host::AttrArchive;
}

std::string FormatName(std::string_view name) {
  if (name.size() > NameColumn) return std::string(name.substr(0, NameColumn - 1)) + "~";
  std::string formatted(name);
  std::size_t dot = formatted.rfind('.');
  if (dot == std::string::npos || dot == 0) return PadRight(formatted, NameColumn);
  formatted[dot] = ' ';
  // Pushes the extension to the right edge: "readme.txt" has 10 characters, so 2 blanks go in
  // beside the one that replaced the dot, 12 in all.
  formatted.insert(dot, NameColumn - formatted.size(), ' ');
  return formatted;
}

std::string SizeStr(std::int32_t size) {
  std::int64_t value = size;
  std::string suffix;
  // Exactly 1024 stays in the smaller unit, so 1048576 shows as 1024k, and the division drops
  // fractions. The largest 32-bit size gives 2047m, which just fills the 5 columns.
  if (value > 1024) {
    value /= 1024;
    suffix = "k";
    if (value > 1024) {
      value /= 1024;
      suffix = "m";
    }
  }
  std::string text = std::to_string(value) + suffix;
  if (text.size() < SizeColumns) text.insert(0, SizeColumns - text.size(), ' ');
  return text;
}

std::string DateTimeStr(std::uint32_t packedTime) {
  // The high word holds the years since 1980 in 7 bits, the month in 4 and the day in 5. The low
  // word holds hours, minutes and seconds, the last in units of two, so 29 shows as 58.
  const std::uint32_t date = packedTime >> 16;
  const std::uint32_t time = packedTime & 0xFFFF;
  const std::uint32_t month = (date >> 5) & 0x0F;
  std::string text = RightAligned(date & 0x1F, 2);
  text += ' ';
  // Four bits can also hold 0 and 13 to 15, which lie outside the table.
  text += month >= 1 && month <= 12 ? MonthNames[month - 1] : "???";
  text += ' ';
  text += std::to_string(1980 + (date >> 9));
  text += "  ";
  text += RightAligned(time >> 11, 2);
  text += ':';
  text += ZeroPadded((time >> 5) & 0x3F, 2);
  text += ':';
  text += ZeroPadded((time & 0x1F) * 2, 2);
  text += ' ';
  return text;
}

std::string AttrStr(std::uint8_t attr) {
  std::string text = "RHSVDA";
  // Bit 0 is R and bit 5 is A, so 21h gives "R----A".
  for (std::size_t bit = 0; bit < text.size(); ++bit)
    if ((attr & (1u << bit)) == 0) text[bit] = '-';
  return text;
}

std::string ShortenPath(std::string_view path, int room) {
  if (static_cast<int>(path.size()) < room) return std::string(path);
  std::size_t first = path.find('/');
  if (first == std::string_view::npos) return std::string(path);
  std::string_view drive = path.substr(0, first + 1);
  std::string_view rest = path.substr(first + 1);
  const int restRoom = room - static_cast<int>(drive.size()) - 4;
  // Drops leading directories until the rest fits: "/home/sysop/files/" with room 18 leaves 13 for
  // the rest, loses "home/" and becomes "/.../sysop/files/".
  while (static_cast<int>(rest.size()) > restRoom) {
    std::size_t slash = rest.find('/');
    // With no slash left to cut at, the whole path comes back and may exceed room; PutRowText then
    // cuts it at the row's edge.
    if (slash == std::string_view::npos) return std::string(path);
    rest.remove_prefix(slash + 1);
  }
  return std::string(drive) + ".../" + std::string(rest);
}

std::string ChangeDir(const std::string& path, std::string_view name) {
  std::string changed = path;
  // Only ".." goes up: on the host a directory's own name may start with a
  // dot.
  if (name == "..") {
    // Takes off the closing slash, so that the loop removes the last name: "/a/b/" becomes "/a/".
    if (!changed.empty()) changed.pop_back();
    while (!changed.empty() && changed.back() != '/') changed.pop_back();
  } else {
    // No slash is put between, so path must already end in one.
    changed += name;
  }
  FullDirPath(changed);
  return changed;
}

bool DirBrowser::IsMarked() {
  return false;
}

std::uint8_t DirBrowser::EntryAttr(std::uint8_t normalAttr, bool) {
  return normalAttr;
}

void DirBrowser::DrawEntry(bool selected, std::uint16_t index) {
  std::uint8_t attr = HighlightAttr;
  if (!selected) attr = index < Count ? EntryAttr(NormalAttr, Entry(index).Marked) : NormalAttr;
  std::string text;
  if (index < Count) {
    const DirEntry& entry = Entry(index);
    text += entry.Tagged ? '\x10' : ' ';
    // Either form takes 13 columns, and <DIR> with its blanks takes 7 like a size, so the dates
    // line up.
    text += entry.Name == ".." ? "(Dir up)     " : FormatName(entry.Name) + " ";
    text += IsDirectoryEntry(entry) ? "<DIR>  " : SizeStr(entry.Size) + "  ";
    text += DateTimeStr(entry.Time);
    text += AttrStr(entry.Attr);
  }
  // A row past the last entry has an empty text, which clears it.
  PutRowText(text, attr);
}

void DirBrowser::Sort() {
  // A stable sort, so that entries Less calls equal keep the order they
  // were read in; Less compares entries where they stand, so the order is
  // found first and the entries moved after.
  std::vector<std::uint16_t> order(Count);
  std::iota(order.begin(), order.end(), std::uint16_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [this](std::uint16_t a, std::uint16_t b) { return Less(a, b); });
  std::vector<std::unique_ptr<DirEntry>> sorted(Count);
  for (std::uint16_t i = 0; i < Count; ++i) sorted[i] = std::move(Entries[order[i]]);
  for (std::uint16_t i = 0; i < Count; ++i) Entries[i] = std::move(sorted[i]);
}

// Directory names are in capitals and file names in small letters, and capitals compare lower, so
// "DOCS" comes before "archive.zip".
bool DirBrowser::Less(std::uint16_t a, std::uint16_t b) {
  const DirEntry& first = Entry(a);
  const DirEntry& second = Entry(b);
  // Names that differ only in case on disk show alike; their disk names
  // keep the order fixed.
  if (first.Name != second.Name) return first.Name < second.Name;
  return first.DiskName < second.DiskName;
}

bool DirBrowser::ExtendedKey(std::uint8_t) {
  return false;
}

bool DirBrowser::OrdinaryKey(std::uint8_t) {
  return false;
}

void DirBrowser::Help() {}

void DirBrowser::BeforeRead() {}

void DirBrowser::AfterRead() {}

void DirBrowser::SetColours(std::uint8_t normalAttr, std::uint8_t highlightAttr,
                            std::string_view statusText) {
  NormalAttr = normalAttr;
  HighlightAttr = highlightAttr;
  StatusText = statusText;
}

void DirBrowser::Init(const std::string& path, std::string_view mask) {
  // Frees by the old Count, so it runs before Count is reset.
  Done();
  Path = path;
  FullDirPath(Path);
  Mask = mask;
  Root.clear();
  Count = 0;
  Current = 0;
  Entries.reset(new (std::nothrow) std::unique_ptr<DirEntry>[MaxEntries]);
}

void DirBrowser::Read(const std::string& root) {
  BeforeRead();
  if (!root.empty()) Root = root;
  Top = 0;
  Current = 0;
  Count = 0;
  // Without a table the browser stays empty.
  if (Entries) {
    // Decides whether ".." is left out: with Root "/files/" it is missing there but offered in
    // "/files/a/".
    const bool atRoot = Root.empty() ? Path == "/" : Path.size() <= Root.size();
    host::DirSearch search;
    for (bool found = search.First(Path, Mask.str()); found && Count < MaxEntries;
         found = search.Next()) {
      const host::FoundEntry& item = search.Entry();
      if (item.Name == "." || (item.Name == ".." && atRoot)) continue;
      std::unique_ptr<DirEntry> entry(new (std::nothrow) DirEntry);
      if (!entry) break;
      entry->Attr = item.Attr;
      entry->Time = item.Time;
      entry->Size = item.Size;
      entry->DiskName = item.Name;
      entry->Name = item.Name;
      const bool directory = (item.Attr & host::AttrDirectory) != 0;
      // Only the shown name changes case; DiskName keeps the spelling on disk, from which
      // EnterDirectory builds the path.
      for (char& c : entry->Name) c = directory ? UpperLetter(c) : LowerLetter(c);
      Entries[Count] = std::move(entry);
      // IsMarked takes no argument: the new entry already stands at Entries[Count], as Count is
      // raised only afterwards.
      Entries[Count]->Marked = IsMarked();
      ++Count;
    }
  }
  Sort();
  AfterRead();
}

void DirBrowser::FreeEntries() {
  if (Entries)
    while (Count > 0) Entries[--Count].reset();
  Count = 0;
  Current = 0;
}

void DirBrowser::Done() {
  FreeEntries();
  Entries.reset();
}

void DirBrowser::DrawRow(int row, bool selected) {
  Console().GotoXY(1, row);
  DrawEntry(selected, static_cast<std::uint16_t>(Top + row - 1));
}

void DirBrowser::DrawVisibleRows() {
  for (int row = 1; row <= LastRow + 1; ++row) DrawRow(row, Top + row - 1 == Current);
}

void DirBrowser::DrawCurrent(bool selected) {
  if (Current < 0) return;
  DrawRow(Current - Top + 1, selected);
}

void DirBrowser::RowsMovedDown() {
  TextConsole& console = Console();
  console.GotoXY(1, 1);
  console.InsertLine();
  // Only the uncovered row is drawn, from Top, which must already have its new value.
  DrawRow(1, false);
}

void DirBrowser::RowsMovedUp() {
  TextConsole& console = Console();
  console.GotoXY(1, 1);
  console.DeleteLine();
  DrawRow(LastRow + 1, false);
}

std::string DirBrowser::ShownPath() const {
  // With Root "/files/", the path "/files/games/" shows as RootShownAs and "games/"; a path
  // outside Root is shown whole.
  if (Root.empty() || Path.compare(0, Root.size(), Root) != 0) return Path;
  return std::string(RootShownAs) + Path.substr(Root.size());
}

void DirBrowser::DrawStatusLine() {
  std::string text = ScrollMarks(Top, LastRow, Count);
  text += RightAligned(Count, 4);
  text += " \xB3 ";
  if (!StatusText.empty()) {
    text += StatusText.view();
  } else {
    text += ShortenPath(ShownPath(), Interior.Width() - StatusPathReserve);
  }
  TextConsole& console = Console();
  const TextRegion savedRegion = console.Region();
  const int savedX = console.WhereX();
  const int savedY = console.WhereY();
  const std::uint8_t savedAttr = console.Attr();
  // The status line lies below the list's region. SetRegion moves the cursor, so GotoXY has to
  // follow it, here and when the old state is restored.
  console.SetRegion(Interior);
  console.GotoXY(1, Interior.Height());
  PutRowText(text, HighlightAttr);
  console.SetRegion(savedRegion);
  console.GotoXY(savedX, savedY);
  console.SetAttr(savedAttr);
}

void DirBrowser::EnterDirectory() {
  // Comes before FreeEntries, which destroys the entry whose name is used here.
  Path = ChangeDir(Path, Entry(static_cast<std::uint16_t>(Current)).DiskName);
  FreeEntries();
  Read("");
  DrawVisibleRows();
}

void DirBrowser::Show() {
  TextConsole& console = Console();
  Interior = console.Region();
  // A window without room for one row of entries shows nothing to pick.
  if (Interior.Width() < 3 || Interior.Height() < 3) {
    Current = -1;
    return;
  }
  // A window of 80 by 25 at the screen's top left gives the list columns 2 to 79 and rows 1 to 23,
  // so LastRow is 22; the window's bottom row is the status line.
  console.SetRegion(Interior.Left + 1, Interior.Top, Interior.Right - 1, Interior.Bottom - 2);
  LastRow = static_cast<std::uint16_t>(console.Region().Height() - 1);
  if (Current < 0) Current = 0;
  KeepCurrentInView();
  DrawVisibleRows();

  bool done = false;
  while (!done) {
    DrawStatusLine();
    Key key = ReadKey();
    if (key.extended) {
      if (IsMovementKey(key.code)) {
        DrawCurrent(false);
        MoveByKey(key.code);
      } else if (key.code == ScanF1) {
        Help();
      } else if (ExtendedKey(key.code)) {
        DrawCurrent(false);
        // The key may have changed what Less compares. Current keeps its index, so the bar stays
        // on its row, perhaps on another entry.
        Sort();
        DrawVisibleRows();
      }
      DrawCurrent(true);
      continue;
    }
    switch (key.code) {
      case KeyEscape:
        Current = -1;
        done = true;
        break;
      case KeyEnter:
        // In an empty list Current is 0, but no entry stands there.
        if (Count == 0) break;
        // Entering a directory keeps the loop running; Enter on an entry that is neither a
        // directory nor a plain file does nothing.
        if (IsDirectoryEntry(Entry(static_cast<std::uint16_t>(Current)))) {
          EnterDirectory();
        } else if (IsPlainFileEntry(Entry(static_cast<std::uint16_t>(Current)))) {
          done = true;
        }
        break;
      case KeyTab:
        if (Count > 0 && !IsDirectoryEntry(Entry(static_cast<std::uint16_t>(Current)))) {
          DirEntry& entry = Entry(static_cast<std::uint16_t>(Current));
          entry.Tagged = !entry.Tagged;
          DrawCurrent(true);
        }
        break;
      default:
        // A true result ends Show with Current left as it is.
        done = OrdinaryKey(key.code);
        break;
    }
  }
}

}  // namespace sb
