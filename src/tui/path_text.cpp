/*
 * Normalises directory paths, pads text and erases files by mask; the three routines share no
 * state, and only the erasing changes the disk.
 */
#include "tui/path_text.h"

#include <vector>

#include "common/helpers.h"
#include "common/short_string.h"
#include "host/dir_search.h"
#include "host/system.h"

namespace sb {

void FullDirPath(std::string& path) {
  std::string full = host::FullPath(path);
  // The parts are views into full, so full must stay unchanged until result is built; path is
  // replaced only at the end.
  std::vector<std::string_view> parts;
  std::string_view rest = full;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." at the root has nothing to drop and is ignored: "/a/../../b" gives "/b/".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result = "/";
  for (std::string_view part : parts) {
    result += part;
    result += '/';
  }
  path = result;
}

std::string CentreText(std::string_view text, std::uint8_t width) {
  ShortString<255> centred;
  // The size test keeps the unsigned subtraction from wrapping; width 10 with 5 characters gives 2
  // blanks.
  if (text.size() < width) centred = std::string((width - text.size()) / 2, ' ');
  centred += text;
  return centred.str();
}

bool DeleteFiles(const std::string& directory, const std::string& mask) {
  // The names are gathered first so that erasing does not disturb the
  // directory listing under way.
  std::vector<std::string> names;
  host::DirSearch search;
  for (bool found = search.First(directory, mask); found; found = search.Next())
    if (!(search.Entry().Attr & host::AttrDirectory)) names.push_back(search.Entry().Name);
  bool failed = false;
  // A failed erase is remembered, but the remaining names are still tried.
  for (const std::string& name : names)
    if (!host::EraseFile(directory + name)) failed = true;
  return failed;
}

}  // namespace sb
