#include "host/stream_out.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace host {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write that takes nothing would be asked again for ever.
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool WriteAllPieces(int fd, std::span<const std::string_view> pieces) {
  // As many as one call takes (the system's IOV_MAX is at least this).
  constexpr std::size_t MaxVectors = 1024;
  struct iovec vectors[MaxVectors];
  while (!pieces.empty()) {
    std::size_t count = 0;
    for (; count < pieces.size() && count < MaxVectors; ++count) {
      vectors[count].iov_base = const_cast<char*>(pieces[count].data());
      vectors[count].iov_len = pieces[count].size();
    }
    ssize_t written = ::writev(fd, vectors, static_cast<int>(count));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      // Empty pieces are passed; a write that takes nothing else fails.
      while (!pieces.empty() && pieces.front().empty()) pieces = pieces.subspan(1);
      if (!pieces.empty()) return false;
      continue;
    }
    // Past the pieces written whole; the rest of a piece cut short on its
    // own.
    auto left = static_cast<std::size_t>(written);
    while (!pieces.empty() && left >= pieces.front().size()) {
      left -= pieces.front().size();
      pieces = pieces.subspan(1);
    }
    if (left > 0) {
      if (!WriteAll(fd, pieces.front().substr(left))) return false;
      pieces = pieces.subspan(1);
    }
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
