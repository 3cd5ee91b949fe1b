// What an unpacker left in a directory, counted and made safe to list,
// open and describe. Both work through the directory's descriptor and never
// follow a link.
#pragma once

#include <cstdint>

namespace host {

struct TreeCount {
  std::uint64_t entries = 0;  // files, directories, links and the rest
  std::uint64_t bytes = 0;    // the sizes of the regular files
};

// Counts what lies below the directory, at every depth; stops as soon as
// the count is over one of the maxima. False when it is over, and when a
// directory below cannot be read.
bool CountTree(int dirFd, std::uint64_t maxEntries, std::uint64_t maxBytes, TreeCount& count);

struct TreeRepairs {
  unsigned links = 0;       // symbolic links removed
  unsigned specials = 0;    // FIFOs, sockets and devices removed
  unsigned hardLinked = 0;  // files with more than one link, left out
  unsigned modes = 0;       // set-user-ID, set-group-ID or executable bits cleared
  unsigned tooDeep = 0;     // directories nested too deep, removed whole
  bool complete = true;     // false when something could not be dealt with
};

// Directories below this depth are removed with all they hold.
constexpr int MaxTreeDepth = 32;

// Makes everything below the directory a plain file or directory of ours:
// symbolic links and special files are removed, never followed; a file with
// more than one link is removed from the directory (its other names, which
// may lie anywhere, keep it as it is); files lose their set-user-ID,
// set-group-ID and executable bits and become readable and writable by the
// user; directories become the user's to list and change.
TreeRepairs MakeTreeSafe(int dirFd);

}  // namespace host
