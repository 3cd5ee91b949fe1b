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

// True for a FIFO or a character device itself (not a link to one): what
// is written there is taken as it comes, and it is never replaced.
bool IsStreamEntry(const std::string& path);

// What path names, in words for a message: "a directory", "a symbolic
// link", "a FIFO", "a character device", "a block device", "a socket", "a
// regular file"; for a directory that is not the user's own, "a directory
// of user 1001". Empty when nothing is there.
std::string EntryWords(const std::string& path);

}  // namespace host
