#include "tui/text_view.h"

#include <algorithm>
#include <string>

#include "tui/console.h"
#include "tui/window.h"

namespace sb {

namespace {

constexpr char CtrlZ = 0x1A;

bool IsCountedControl(unsigned char c) {
  return c < 0x20 && c != 0x00 && c != 0x09 && c != 0x0A && c != 0x0C && c != 0x0D;
}

}  // namespace

bool MemoryTextLines::ReadLine(std::string& line, std::size_t keep) {
  // The same cut as a file's reader makes: one character more is kept for
  // a CR before the LF, which goes, and the line is then cut at keep.
  line.clear();
  if (ended_ || at_ >= bytes_.size()) return false;
  std::size_t stop = at_;
  while (stop < bytes_.size() && bytes_[stop] != '\n' && bytes_[stop] != CtrlZ) ++stop;
  line.assign(bytes_.substr(at_, std::min(stop - at_, keep + 1)));
  bool started = stop > at_;
  bool endedByLineFeed = false;
  if (stop == bytes_.size()) {
    at_ = stop;
  } else {
    at_ = stop + 1;
    if (bytes_[stop] == CtrlZ) {
      ended_ = true;
    } else {
      started = true;
      endedByLineFeed = true;
    }
  }
  if (!started) return false;
  if (!line.empty() && line.back() == '\r' && endedByLineFeed) line.pop_back();
  if (line.size() > keep) line.resize(keep);
  return true;
}

bool ReadTextViewLines(TextLines& text, TextList& list, std::uint32_t& controlCount) {
  static const std::string Separator = " " + std::string(TextViewLineMax - 1, '\xCD');
  bool formFeed = false;
  std::string line;
  while (list.Full == 0 && text.ReadLine(line, TextList::LineMax)) {
    // The line changes while it is gone through: j is 1-based, and a
    // removed form feed lets the next character move into its place.
    for (std::size_t j = 1; j <= line.size();) {
      const unsigned char c = static_cast<unsigned char>(line[j - 1]);
      if (IsCountedControl(c)) ++controlCount;
      if (j / 2 < controlCount) return false;
      if (c == 0x09) {
        line.replace(j - 1, 1, 8, ' ');
        if (line.size() > TextList::LineMax) line.resize(TextList::LineMax);
      } else if (c == 0x0C) {
        line.erase(j - 1, 1);
        formFeed = true;
        continue;
      } else if (c < 0x20 && c != 0x00) {
        line[j - 1] = '.';
      }
      ++j;
    }
    if (line.size() > TextViewLineMax) line.resize(TextViewLineMax);
    list.Add(line);
    if (formFeed) {
      list.Add(Separator);
      formFeed = false;
    }
  }
  return true;
}

void ShowTextViewHelp(std::string_view escape) {
  constexpr int HelpScheme = 5;
  TextWindow window;
  OpenWindow(window, 5, 8, 70, 9, "(Help)", HelpScheme);
  TextConsole& console = Console();
  console.WriteLine();
  console.WriteLine(" Keys:");
  console.WriteLine();
  console.WriteLine("   Arrow up/down ................. Entry up/down");
  console.WriteLine("   PgUp/PgDn ..................... Half screen up/down");
  console.WriteLine("   ESC ........................... " + std::string(escape));
  PromptAnyKey(window);
  CloseWindow(window);
}

}  // namespace sb
