// What a collection run needs of the file system: the kind of an entry (a
// link looked at or followed), the sorted entries of a directory, and why
// something could not be opened. Nothing here opens a file for reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/file.h"

namespace host {

enum class NodeKind : std::uint8_t {
  Missing,    // nothing there (or a link whose target is missing, when followed)
  File,       // a regular file
  Directory,  // a directory
  Link,       // a symbolic link, not followed
  Special,    // a FIFO, a socket or a device
};

struct Node {
  NodeKind kind = NodeKind::Missing;
  // Which directory it is, so that a walk that follows links can tell that
  // it has been inside it already.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// The kind of path: a link is followed only with Links::Follow.
Node NodeAt(const std::string& path, Links links);

struct DirEntry {
  std::string name;
  NodeKind kind = NodeKind::Missing;
};

// The entries of the directory at path, without "." and "..", sorted by
// their names' bytes, so that two runs over the same tree list it alike.
// The kinds come from the listing where the file system gives them, else
// from a look at each entry; a link's kind is Link, whatever it points at.
// False, with error saying why, when the directory cannot be read.
bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries, std::string& error);

// Why the file at path does not open for reading, in the system's words;
// empty when it does open now.
std::string OpenError(const std::string& path);

// Why nothing can be seen at path, in the system's words, with missing set
// when there is nothing there (no such entry, a part of the path that is
// no directory, a name too long for any entry) rather than a directory on
// the way that may not be searched; empty when there is something there (a link counts, wherever
// it leads).
std::string LookError(const std::string& path, bool& missing);

}  // namespace host
