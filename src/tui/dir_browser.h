// The directory browser: a sorted listing of one directory inside a window,
// one entry per row, in which the operator moves with the cursor keys, goes
// into subdirectories and picks a file with Enter. Above its root there is
// no way up.
//
//   DirBrowser browser;             // or a derived type with its hooks
//   browser.SetColours(normal, highlight, "Press [F1] for help");
//   browser.Init(dir, "*.*");       // dir: a full path ending in '/'
//   browser.Read(dir);              // dir as the root: no "(Dir up)" there
//   OpenWindow(window, ...);
//   browser.Show();                 // until Enter on a file or Escape
//   CloseWindow(window);
//   if (browser.Current >= 0) use(browser.FullName(browser.Current));
//   browser.Done();
//
// Names on disk keep their case; each entry also holds the name as the
// browser shows and sorts it: a file's in lower case, a directory's in upper
// case (letters A to Z only), so that directories come before files. A file
// is always opened by its name on disk (FullName).
//
// Only plain files and directories are things to act on. Anything else that
// the directory holds (a symbolic link, a FIFO, a device) is listed, with
// neither the directory nor the archive bit, but Enter never goes into it or
// picks it: a link could lead out of the root to any file of the user's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/short_string.h"
#include "tui/console.h"
#include "tui/scroll_model.h"

namespace sb {

struct DirEntry {
  std::uint8_t Attr = 0;   // DOS attribute bits (host/dir_search.h)
  std::uint32_t Time = 0;  // packed DOS date and time of the last change
  std::int32_t Size = 0;
  std::string Name;      // as shown and sorted
  std::string DiskName;  // as on disk: the name to open the file by
  bool Tagged = false;   // set and cleared by Tab; a mark in column 1
  bool Marked = false;   // IsMarked when the entry was read; another colour
};

// A directory itself (the entry "..", too), not a link to one.
bool IsDirectoryEntry(const DirEntry& entry);
// A regular file itself, not a link to one.
bool IsPlainFileEntry(const DirEntry& entry);

// The formatting routines of an entry's row.
//
// FormatName: 12 characters, the extension ending in column 12 (the dot
// becomes a blank and blanks go in before it), a name without a dot padded
// at its end; a name longer than 12 shows as its first 11 characters and
// "~". A dot that starts the name does not start an extension.
std::string FormatName(std::string_view name);
// The size in 5 columns; above 1024 in k, above 1024 k in m.
std::string SizeStr(std::int32_t size);
// " 7 Mar 1993   9:05:03 ": 22 characters; a month outside 1 to 12 shows
// as "???".
std::string DateTimeStr(std::uint32_t packedTime);
// "RHSVDA" with "-" for each clear bit.
std::string AttrStr(std::uint8_t attr);
// The path cut from the left to fit in room: the part up to its first '/'
// (the root, or "TEMP:/"), ".../" and as many of its last directories as
// fit. A path shorter than room is kept; so is one that cannot be cut to fit.
std::string ShortenPath(std::string_view path, int room);

// What the status line shows for the root itself.
inline constexpr std::string_view RootShownAs = "TEMP:/";

class DirBrowser : public ScrollModel<std::uint16_t, std::int32_t> {
 public:
  // As many entries as its 16-bit positions count: an archive of thousands
  // of members is listed whole (the unpacker's limit on files is lower).
  // The cursor is wider than the positions, so that it reaches the last of
  // them and still has -1 for none.
  static constexpr std::uint16_t MaxEntries = 65535;
  static constexpr std::size_t MaskMax = 12;
  static constexpr std::size_t StatusTextMax = 40;

  DirBrowser() = default;
  virtual ~DirBrowser() = default;
  DirBrowser(const DirBrowser&) = delete;
  DirBrowser& operator=(const DirBrowser&) = delete;

  // Judges the entry being added, the one at index Count.
  virtual bool IsMarked();
  // The attribute of an entry that is not highlighted.
  virtual std::uint8_t EntryAttr(std::uint8_t normalAttr, bool marked);
  // Draws the entry at index (an empty row when there is none) at
  // the cursor, which stands in column 1 of a row of the browser area.
  virtual void DrawEntry(bool selected, std::uint16_t index);
  // Orders the entries ascending by Less.
  virtual void Sort();
  // The shown name of entry a before that of entry b, byte by byte.
  virtual bool Less(std::uint16_t a, std::uint16_t b);
  // An extended key Show does not handle itself; true when the
  // entries must be sorted and drawn again.
  virtual bool ExtendedKey(std::uint8_t scanCode);
  // An ordinary key other than Escape, Enter and Tab; true ends Show.
  virtual bool OrdinaryKey(std::uint8_t key);
  // F1.
  virtual void Help();
  // Around each Read.
  virtual void BeforeRead();
  virtual void AfterRead();

  void SetColours(std::uint8_t normalAttr, std::uint8_t highlightAttr, std::string_view statusText);
  // path is made full (FullDirPath); the entry table is made, all empty.
  void Init(const std::string& path, std::string_view mask);
  // Reads Path into the entries and sorts them. A non-empty root (a full
  // path) becomes Root; an empty one leaves Root as it is.
  void Read(const std::string& root);
  // Runs in the current console region (an open window's interior) until a
  // file is picked (Current its index) or Escape (Current -1).
  void Show();
  void FreeEntries();
  void Done();

  // The entry at index (index < Count).
  const DirEntry& Entry(std::uint16_t index) const { return *Entries[index]; }
  DirEntry& Entry(std::uint16_t index) { return *Entries[index]; }
  // Path followed by the entry's name on disk.
  std::string FullName(std::uint16_t index) const { return Path + Entry(index).DiskName; }

  std::unique_ptr<std::unique_ptr<DirEntry>[]> Entries;  // MaxEntries slots
  std::string Path;  // the directory shown: a full path ending in '/'
  ShortString<MaskMax> Mask;
  std::string Root;  // the browse root in the same form; empty: none
  std::uint8_t HighlightAttr = 0x70;
  std::uint8_t NormalAttr = 0x1F;
  ShortString<StatusTextMax> StatusText;

 protected:
  // Draws row r (1-based) of the browser area with the entry Top + r - 1.
  void DrawRow(int row, bool selected);
  void DrawVisibleRows();
  void DrawCurrent(bool selected);
  void OneEntryUp() { StepUp(); }
  void OneEntryDown() { StepDown(); }
  void RowsMovedDown() override;
  void RowsMovedUp() override;
  void RowsChanged() override { DrawVisibleRows(); }
  void DrawStatusLine();
  // The path as the status line shows it: the root as "TEMP:/".
  std::string ShownPath() const;
  // Goes into the directory of the current entry.
  void EnterDirectory();

  // The window interior that Show found as the console region.
  TextRegion Interior;
};

// path with a directory name: ".." (any name starting with ".") takes off
// the last directory, any other name is appended; then made full.
std::string ChangeDir(const std::string& path, std::string_view name);

}  // namespace sb
