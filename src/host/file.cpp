#include "host/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/memory_file.h"

namespace host {

namespace {
int linkRefusals = 0;
}  // namespace

RefuseLinks::RefuseLinks() {
  ++linkRefusals;
}

RefuseLinks::~RefuseLinks() {
  --linkRefusals;
}

bool InputFile::Open(const std::string& path, Links links) {
  Close();
  if (auto memory = FindMemoryFile(path)) {
    memory_ = std::move(memory);
    memoryPosition_ = 0;
    size_ = static_cast<std::int64_t>(memory_->size());
    return true;
  }
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (links == Links::DoNotFollow || linkRefusals > 0) flags |= O_NOFOLLOW;
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  int mode = ::fcntl(fd, F_GETFL);
  if (mode >= 0) ::fcntl(fd, F_SETFL, mode & ~O_NONBLOCK);
  fd_ = fd;
  size_ = st.st_size;
  return true;
}

void InputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_.reset();
  memoryPosition_ = 0;
  size_ = 0;
}

long InputFile::Read(void* buffer, std::size_t count) {
  if (memory_) {
    std::int64_t left = size_ > memoryPosition_ ? size_ - memoryPosition_ : 0;
    std::size_t got =
        static_cast<std::uint64_t>(left) < count ? static_cast<std::size_t>(left) : count;
    if (got > 0) std::memcpy(buffer, memory_->data() + memoryPosition_, got);
    memoryPosition_ += static_cast<std::int64_t>(got);
    return static_cast<long>(got);
  }
  if (fd_ < 0) return -1;
  std::size_t done = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  while (done < count) {
    ssize_t got = ::read(fd_, out + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return done > 0 ? static_cast<long>(done) : -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long>(done);
}

long InputFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) {
  if (!Seek(offset)) return -1;
  return Read(buffer, count);
}

bool InputFile::Seek(std::int64_t offset) {
  if (memory_ && offset >= 0) {
    memoryPosition_ = offset;
    return true;
  }
  if (fd_ < 0 || offset < 0) return false;
  return ::lseek(fd_, offset, SEEK_SET) == offset;
}

std::int64_t InputFile::Tell() const {
  if (memory_) return memoryPosition_;
  if (fd_ < 0) return -1;
  return ::lseek(fd_, 0, SEEK_CUR);
}

int TextReader::NextByte() {
  if (ended_) return -1;
  if (next_ >= filled_) {
    filled_ = file_.Read(buffer_, sizeof buffer_);
    next_ = 0;
    if (filled_ <= 0) {
      failed_ = filled_ < 0;
      ended_ = true;
      return -1;
    }
  }
  int c = buffer_[next_++];
  if (c == 0x1A) {
    ended_ = true;
    return -1;
  }
  return c;
}

bool TextReader::ReadLine(std::string& line, std::size_t keep) {
  line.clear();
  int c = NextByte();
  if (c < 0) return false;
  while (c >= 0 && c != '\n') {
    if (line.size() < keep + 1) line += static_cast<char>(c);  // one more for a CR
    c = NextByte();
  }
  if (!line.empty() && line.back() == '\r' && c == '\n') line.pop_back();
  if (line.size() > keep) line.resize(keep);
  return true;
}

}  // namespace host
