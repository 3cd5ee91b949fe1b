// The floor of a ZIP listing: the least any lister can do, which is to open
// the file, read its end record, read its central directory in one piece and
// step over its 46-byte records, adding up their names' lengths so that the
// walk is not optimised away. Nothing is formatted or printed. An archive
// with a ZIP64 directory or a comment longer than the tail is not its case.
//
//   floor_zip ZIP...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t TailBytes = 65536 + 22;

std::uint32_t Le16(const unsigned char* p) { return p[0] | p[1] << 8; }
std::uint32_t Le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool Walk(const char* name, std::uint64_t& nameBytes) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status;
  bool ok = ::fstat(fd, &status) == 0 && status.st_size >= 22;
  std::vector<unsigned char> tail;
  std::size_t tailSize = 0;
  if (ok) {
    tailSize = status.st_size < static_cast<off_t>(TailBytes) ? static_cast<std::size_t>(status.st_size)
                                                              : TailBytes;
    tail.resize(tailSize);
    ok = ::pread(fd, tail.data(), tailSize, status.st_size - static_cast<off_t>(tailSize)) ==
         static_cast<ssize_t>(tailSize);
  }
  std::size_t end = tailSize;
  while (ok && end >= 22) {
    end -= 1;
    if (end + 22 <= tailSize && Le32(&tail[end]) == 0x06054B50) break;
    if (end == 0) ok = false;
  }
  if (ok) {
    std::uint32_t size = Le32(&tail[end + 12]);
    std::uint32_t offset = Le32(&tail[end + 16]);
    std::vector<unsigned char> directory(size);
    ok = ::pread(fd, directory.data(), size, offset) == static_cast<ssize_t>(size);
    for (std::size_t at = 0; ok && at + 46 <= size;) {
      if (Le32(&directory[at]) != 0x02014B50) break;
      std::size_t length = Le16(&directory[at + 28]);
      nameBytes += length;
      at += 46 + length + Le16(&directory[at + 30]) + Le16(&directory[at + 32]);
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t nameBytes = 0;
  for (int i = 1; i < argc; ++i)
    if (!Walk(argv[i], nameBytes)) return 1;
  return nameBytes == 0 ? 1 : 0;
}
