// The floor of the collection benchmark: floor.cpp's open, read of 25,600
// bytes and close for each file, on as many threads as nc_sb runs, each
// thread a slice of the names. A program of its own, so that the one-thread
// floor keeps its small start. Each thread has a descriptor table of its
// own, as nc_sb's threads do: threads that share one wait for each other at
// every open and close, and such a floor would be no floor.
//
//   floor_threads N LIST    N threads; LIST holds the names, NUL-separated
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned long HeadBytes = 25600;

bool ReadHeads(const char* const* names, std::size_t count) {
  if (::unshare(CLONE_FILES) != 0) return false;
  std::vector<unsigned char> buffer(HeadBytes);
  for (std::size_t i = 0; i < count; ++i) {
    int fd = ::open(names[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // One read: a regular file gives everything up to the count or its end.
    if (::read(fd, buffer.data(), HeadBytes) < 0) {
      ::close(fd);
      return false;
    }
    ::close(fd);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: floor_threads N LIST\n", stderr);
    return 2;
  }
  unsigned threads = static_cast<unsigned>(std::atoi(argv[1]));
  std::ifstream in(argv[2], std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<const char*> names;
  for (std::size_t at = 0; at < all.size();) {
    std::size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    names.push_back(all.c_str() + at);
    at = end + 1;
  }
  if (threads < 1) threads = 1;
  std::vector<std::thread> workers;
  std::atomic<bool> failed{false};
  for (unsigned t = 0; t < threads; ++t) {
    std::size_t from = names.size() * t / threads, to = names.size() * (t + 1) / threads;
    workers.emplace_back([&, from, to] {
      if (!ReadHeads(names.data() + from, to - from)) failed = true;
    });
  }
  for (std::thread& worker : workers) worker.join();
  return failed ? 1 : 0;
}
