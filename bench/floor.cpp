// The floor of the identification benchmark: the least any program can do to
// answer the viewer's two questions about a file, which is to open it, read
// its first 25,600 bytes (the archive detection buffer, which holds the 512
// bytes that identification needs) and close it. Nothing is parsed or printed.
// It calls the system directly: it stands beside the programs, not in them.
//
//   floor NAME...        the names on its command line
//   floor --list LIST    the NUL-separated names of LIST, read in one piece,
//                        each file read with one pread at its start
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr unsigned long HeadBytes = 25600;
unsigned char buffer[HeadBytes];

}  // namespace

int FromList(const char* list) {
  std::ifstream in(list, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t at = 0; at < all.size();) {
    std::size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    // Each name ends in its NUL, the last one in the string's own.
    int fd = ::open(all.c_str() + at, O_RDONLY | O_CLOEXEC);
    at = end + 1;
    if (fd < 0) continue;
    if (::pread(fd, buffer, HeadBytes, 0) < 0) {
      ::close(fd);
      return 1;
    }
    ::close(fd);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--list") == 0) return FromList(argv[2]);
  for (int i = 1; i < argc; ++i) {
    int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // One read: a regular file gives everything up to the count or its end.
    if (::read(fd, buffer, HeadBytes) < 0) {
      ::close(fd);
      return 1;
    }
    ::close(fd);
  }
  return 0;
}
