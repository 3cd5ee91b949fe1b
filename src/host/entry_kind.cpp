/*
 * Looks a path up with lstat and answers from the mode, and for directories the owner. Each
 * function makes its own lstat, so two answers about one path can differ when the entry changes in
 * between.
 */
#include "host/entry_kind.h"

#include <sys/stat.h>
#include <unistd.h>

namespace host {

EntryKind KindOfEntry(const std::string& path) {
  struct stat st;
  // Missing also covers an lstat that failed for another reason, such as a directory on the way
  // that may not be searched.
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

bool IsStreamEntry(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 &&
         (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

std::string EntryWords(const std::string& path) {
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return "";
  if (S_ISDIR(st.st_mode))
    return st.st_uid == ::geteuid() ? "a directory"
                                    : "a directory of user " + std::to_string(st.st_uid);
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  // Reached by elimination, once the kinds above are ruled out.
  return "a regular file";
}

}  // namespace host
