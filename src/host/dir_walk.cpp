/*
 * Turns file system calls into kinds, sorted listings and error texts, with no state kept between
 * calls. NodeAt and ListDirectory share KindOfMode, so a mode gives the same kind in both. NodeAt
 * folds its failures into Missing, while the others put errno into words through SystemError.
 * OpenError and LookError make a fresh attempt of their own, so they describe the path as it is
 * now, not an earlier failure.
 */
#include "host/dir_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

NodeKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return NodeKind::File;
  if (S_ISDIR(mode)) return NodeKind::Directory;
  if (S_ISLNK(mode)) return NodeKind::Link;
  return NodeKind::Special;
}

std::string SystemError(int code) {
  char text[256];
  // The GNU strerror_r answers a pointer that may or may not be text.
  return std::string(strerror_r(code, text, sizeof text));
}

}  // namespace

Node NodeAt(const std::string& path, Links links) {
  struct stat st;
  int answer = links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  // Any failure gives Missing, even a directory on the way that may not be searched; LookError
  // tells these apart.
  if (path.empty() || answer != 0) return {};
  return {KindOfMode(st.st_mode), static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::uint64_t>(st.st_ino)};
}

bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries, std::string& error) {
  entries.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = SystemError(errno);
    return false;
  }
  // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    error = SystemError(errno);
    ::close(fd);
    return false;
  }
  // readdir returns null both at the end and on an error; errno, zeroed before every call, tells
  // them apart.
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    NodeKind kind;
    switch (entry->d_type) {
      case DT_REG:
        kind = NodeKind::File;
        break;
      case DT_DIR:
        kind = NodeKind::Directory;
        break;
      case DT_LNK:
        kind = NodeKind::Link;
        break;
      case DT_UNKNOWN: {
        // Some file systems leave the type to a look of its own.
        struct stat st;
        // An entry removed since it was listed stays in the result as Missing.
        kind = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? KindOfMode(st.st_mode)
                                                                  : NodeKind::Missing;
        break;
      }
      default:
        kind = NodeKind::Special;
        break;
    }
    entries.push_back({name, kind});
    errno = 0;
  }
  int readError = errno;
  ::closedir(dir);
  if (readError != 0) {
    error = SystemError(readError);
    entries.clear();
    return false;
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return true;
}

std::string OpenError(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait for one.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return SystemError(errno);
  ::close(fd);
  return {};
}

std::string LookError(const std::string& path, bool& missing) {
  struct stat st;
  missing = false;
  if (::lstat(path.c_str(), &st) == 0) return {};
  int code = errno;
  // A name longer than a directory entry can be names nothing either.
  missing = code == ENOENT || code == ENOTDIR || code == ENAMETOOLONG;
  return SystemError(code);
}

}  // namespace host
