// Small file operations: existence tests, names in any case, directories,
// links.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The on-disk name of the entry of dir (ending in '/', or empty for the
// current directory) whose name equals name in any letter case; the exact
// name is preferred, then the first in byte order. Empty when there is none.
std::string FindNameIgnoringCase(const std::string& dir, std::string_view name);

// True when path names something that is not a directory (links followed).
bool IsExistingNonDirectory(const std::string& path);

// True when path names a regular file (links followed).
bool IsExistingRegularFile(const std::string& path);

// True when path names anything, a dangling link included.
bool PathExists(const std::string& path);

// True when path is a directory itself, not a link to one.
bool IsRealDirectory(const std::string& path);

bool MakeDirectory(const std::string& path);
bool RemoveDirectory(const std::string& path);  // an empty one
// Removes every subdirectory of dir (ending in '/') with all it holds. Links
// are removed as links, never followed. False when something stayed.
bool RemoveSubdirectories(const std::string& dir);
bool MakeSymbolicLink(const std::string& target, const std::string& path);

}  // namespace host
