// What a path names, looked at without following a link.
#pragma once

#include <string>

namespace host {

enum class EntryKind {
  Missing,    // nothing there
  File,       // a regular file
  Directory,  // a directory itself, not a link to one
  Other,      // a link, a FIFO, a socket or a device
};

EntryKind KindOfEntry(const std::string& path);

// True when path is a directory itself (not a link to one) whose owner is
// the user the program runs as.
bool IsOwnDirectory(const std::string& path);

}  // namespace host
