// Path and text routines of both programs, on host paths: the separator is
// '/', there are no drives, and host paths are never cut (a cut path would
// name another file).
//
// - FullDirPath(path): made absolute against the current directory, "." and
//   ".." resolved by name (links are not followed), ending in '/'; an empty
//   path is the current directory.
// - CentreText(text, width): (width - length) div 2 blanks put in front of
//   a shorter text; nothing is added at the end. At most 255 characters.
// - DeleteFiles(directory, mask): erases every entry of directory (ending in
//   '/', or empty for the current directory) that matches the DOS mask and is
//   not a directory (a link is removed, not its target); subdirectories are
//   left alone. True when an erase failed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sb {

void FullDirPath(std::string& path);
std::string CentreText(std::string_view text, std::uint8_t width);
bool DeleteFiles(const std::string& directory, const std::string& mask);

}  // namespace sb
