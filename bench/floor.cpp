// The floor of the identification benchmark: the least any program can do to
// answer the viewer's two questions about a file, which is to open it, read
// its first 25,600 bytes (the archive detection buffer, which holds the 512
// bytes that identification needs) and close it. Nothing is parsed or printed.
// It calls the system directly: it stands beside the programs, not in them.
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr unsigned long HeadBytes = 25600;
unsigned char buffer[HeadBytes];

}  // namespace

int main(int argc, char** argv) {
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
