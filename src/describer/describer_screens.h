// The describer's screens: the upload browser with its hooks, the text view
// of a file, the two key helps, and the information windows as the
// describer shows them.
//
// The unpacked files come from an uploader. Only plain files are looked at:
// the browser draws a link or another odd entry but Alt-I and Alt-V do
// nothing on it, and every file is opened without following a link.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/file.h"
#include "tui/dir_browser.h"
#include "tui/info_windows.h"
#include "tui/text_list.h"
#include "tui/text_view.h"

namespace sb {

// Description files among the unpacked files.
constexpr std::uint8_t MarkedColour = 0x1D;

// The information windows of the describer: DescriberInfoStyle, whose F1
// shows the column help that the status line's "Press [F1] for help."
// invites.
extern const InfoWindowStyle UploadInfoStyle;

class UploadBrowser : public DirBrowser {
 public:
  // A plain file with a description file's name.
  bool IsMarked() override;
  std::uint8_t EntryAttr(std::uint8_t normalAttr, bool marked) override;
  // Alt-I: the information window of the current file; Alt-V: its text.
  // Nothing on a directory or anything else that is not a plain file.
  // Always false.
  bool ExtendedKey(std::uint8_t scanCode) override;
  // F1: ShowBrowserHelp.
  void Help() override;
};

// The text view's list; F1 shows its key help.
class ViewList : public TextList {
 public:
  void Help() override;
};

// The control characters met so far in the file being viewed.
extern std::uint32_t ControlCount;

constexpr std::uint16_t ViewCapacity = TextViewCapacity;
constexpr std::size_t ViewLineMax = TextViewLineMax;

// Reads the text into the list as the view shows it, until the file's end or
// the list is full: tabs as eight blanks, a form feed taken out and a
// separator line after its line, other control characters as ".", each
// line cut at 75. False, as soon as it shows, when the file is taken for a
// binary file.
bool ReadViewLines(host::TextReader& reader, TextList& list);

// The "(View file)" window with the first 1000 lines of directory + name;
// nothing is shown for a file that cannot be opened or is not text.
void ShowViewFile(const std::string& directory, const std::string& name);

void ShowViewHelp();
void ShowBrowserHelp();
// F1 in the "(File info)" window of Alt-I: its keys and what its lines are.
void ShowFileInfoHelp();

// A name as a status line or a wait text shows it: characters below 20h,
// which the console would take as moves, as "?".
std::string ShownName(std::string_view name);

}  // namespace sb
