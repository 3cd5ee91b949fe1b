#include "host/whole_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

std::string SystemText(int code) {
  char text[256];
  // The GNU strerror_r answers a pointer that may or may not be text.
  return std::string(strerror_r(code, text, sizeof text));
}

// A pipe gives at most this at once; a file is read in pieces this large.
constexpr std::size_t Piece = 64 * 1024;

}  // namespace

bool ReadWholeInput(int fd, std::uint64_t limit, std::vector<std::uint8_t>& bytes,
                    std::string& error) {
  bytes.clear();
  // A file says how much it holds: room for all of it at once, and one read
  // more to see its end. Its size may lie (it grows, /proc), so the reads
  // decide.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= 0 && at < st.st_size) {
      auto left = static_cast<std::uint64_t>(st.st_size - at);
      bytes.reserve(static_cast<std::size_t>(std::min(left, limit) + 1));
    }
  }
  std::vector<std::uint8_t> piece(Piece);
  for (;;) {
    ssize_t got;
    do {
      got = ::read(fd, piece.data(), piece.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      error = SystemText(errno);
      bytes.clear();
      return false;
    }
    if (got == 0) return true;
    if (static_cast<std::uint64_t>(got) > limit - bytes.size()) {
      error = SystemText(EFBIG);
      bytes.clear();
      bytes.shrink_to_fit();
      return false;
    }
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + got);
  }
}

}  // namespace host
