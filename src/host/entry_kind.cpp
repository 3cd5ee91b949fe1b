/*
 * Classifies a path with lstat, so a link never passes for its target; an empty path or a failed
 * look gives Missing, or false from the ownership test.
 */
#include "host/entry_kind.h"

#include <sys/stat.h>
#include <unistd.h>

namespace host {

EntryKind KindOfEntry(const std::string& path) {
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return EntryKind::Missing;
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

bool IsOwnDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid();
}

}  // namespace host
