// The information windows that both programs show: the wait window, "(File
// info)", "(Compressed file info)" and the column help that F1 opens over
// both lists.
//
//   ShowArchiveInfo(directory, name);  // an archive's listing, else ShowFileInfo
//
// Enter on a member's line of the listing shows the member's text in the
// "(View file)" window (member_view.h); Escape there goes back to the
// listing as it was. The key I there shows what the member is, in a window
// over the listing (member_info.h): its own listing when it is an archive,
// where I works again, else its "(File info)" lines.
//
// directory ends in '/' or is empty (the current directory); name is the
// file's name on disk, kept whole. Each screen opens its windows, runs its
// list until Escape and closes everything before it returns.
//
// The upload describer shows the same windows with a few differences; it
// passes DescriberInfoStyle (or a style of its own) and uses the same wait
// window through ShowWait and CloseWait.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode/decoder.h"
#include "host/byte_source.h"
#include "tui/info_lines.h"
#include "tui/text_list.h"
#include "tui/window.h"

namespace sb {

// How an information window differs between the two programs.
struct InfoWindowStyle {
  // ShowArchiveInfo makes the directory a full path first.
  bool ExpandDirectory = true;
  // A file without description lines gets "    Unknown filetype. No information.".
  bool UnknownLine = true;
  // Interior rows of the "(File info)" window.
  int FileInfoHeight = 12;
  // F1 opens the column help (else it does nothing).
  bool ColumnHelp = true;
  // The line highlighted first in the archive listing (the file info list
  // always starts on its second line).
  std::uint16_t ArchiveCurrent = 1;
  // What follows the name in the status line.
  std::string_view StatusSuffix = " \xB3 [F1] = help, [ESC] = exit.";
  // The archive listing pads each member's name to 12 characters, so that
  // the security marks line up; else the mark follows the name after one
  // blank.
  bool PadMemberNames = true;
  // F1 in the "(File info)" window, when set: that window's own help
  // instead of the column help, which explains an archive's listing.
  void (*FileInfoHelp)() = nullptr;
  // On a terminal larger than 80 x 25 the archive listing takes its room:
  // the grid grows to the terminal's size, the list area by the extra rows
  // and the Name column by the extra columns, and a resize lays it out
  // again. Else it is the 80 x 25 window in the grid's middle.
  bool GrowsWithTerminal = false;
};

inline constexpr InfoWindowStyle ViewerInfoStyle = [] {
  InfoWindowStyle style;
  style.GrowsWithTerminal = true;
  return style;
}();

// The describer's windows: the directory comes from its browser already in
// full, an empty description stays empty, a lower file window, no help, the
// archive listing starts on its first line and its member names are not
// padded.
inline constexpr InfoWindowStyle DescriberInfoStyle{
    false, false, 8, false, 0, " \xB3 Press [F1] for help.", false};

// The list of both information windows; F1 opens the column help.
class HelpList : public TextList {
 public:
  explicit HelpList(bool columnHelp = true) : columnHelp_(columnHelp) {}
  // F1: the column help (ShowColumnHelp).
  void Help() override;

 private:
  bool columnHelp_;
};

// The wait window, "Please wait a moment..", lives from ShowWait to
// CloseWait; CloseWait pauses 100 ms before it closes it.
void ShowWait();
void CloseWait();
// The wait window while it is open (the describer writes its own texts in).
TextWindow& WaitWindow();

void ShowFileInfo(const std::string& directory, const std::string& name,
                  const InfoWindowStyle& style = ViewerInfoStyle);
// With test, an archive's members are tested while the wait window shows,
// and the listing ends in the test's lines.
void ShowArchiveInfo(const std::string& directory, const std::string& name,
                     const InfoWindowStyle& style = ViewerInfoStyle, InfoTest* test = nullptr);
// The columns of a row of the "(File info)" list and of the archive
// listing: their windows' widths less the margins.
inline constexpr std::size_t FileInfoRowWidth = 69;
inline constexpr std::size_t ListingRowWidth = 73;

// Where a window stands: the file itself (Depth 0, Inside its name), or a
// member inside Depth archives, Inside naming the way to it
// ("GAME.ZIP//SETUP.ARJ//MUSIC.MOD").
struct InfoPlace {
  std::string Inside;
  unsigned Depth = 0;
};

// The window for what source holds, shown under name: the archive's
// listing, else the file's "(File info)" lines. A window inside an archive
// (place.Depth above 0) has the line that names place.Inside where the
// layout has its first, empty line. The listing's members are decoded
// within limits.
void ShowInfoOf(const host::ByteSource& source, const std::string& name,
                const InfoWindowStyle& style, InfoTest* test, const InfoPlace& place,
                const decode::Limits& limits);

// The "(File info)" window of lines, under name.
void ShowFileInfoLines(const std::vector<std::string>& lines, const std::string& name,
                       const InfoWindowStyle& style);

// With memberText, the legend ends in the lines of the listing's Enter and
// of its key I.
void ShowColumnHelp(bool memberText = false);

// Cuts a text for a window row of the given width, so that it never wraps.
std::string FitRow(std::string_view text, int width);

}  // namespace sb
