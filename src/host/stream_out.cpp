#include "host/stream_out.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace host {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

namespace {

void SetLock(int fd, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;  // from the start, to the end: all of it
  while (::fcntl(fd, F_SETLKW, &lock) != 0 && errno == EINTR) {
  }
}

}  // namespace

void LockStream(int fd) {
  SetLock(fd, F_WRLCK);
}

void UnlockStream(int fd) {
  SetLock(fd, F_UNLCK);
}

bool IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

}  // namespace host
