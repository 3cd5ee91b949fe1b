#include "host/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "host/byte_source.h"
#include "host/file_head.h"

namespace host {

namespace {
int linkRefusals = 0;

// fstat of an open file. glibc asks the kernel with fstatat and an empty
// name, which the kernel first copies in and checks; on x86-64, whose
// struct stat is the kernel's own, the plain call skips that, and the
// examination of every file begins with it.
int StatusOf(int fd, struct stat& st) {
#if defined(__x86_64__) && defined(SYS_fstat)
  return static_cast<int>(::syscall(SYS_fstat, fd, &st));
#else
  return ::fstat(fd, &st);
#endif
}

}  // namespace

RefuseLinks::RefuseLinks() {
  ++linkRefusals;
}

RefuseLinks::~RefuseLinks() {
  --linkRefusals;
}

namespace {

thread_local BatchedCloses* activeCloses = nullptr;

}  // namespace

BatchedCloses::BatchedCloses() : previous_(activeCloses) {
  activeCloses = this;
}

BatchedCloses::~BatchedCloses() {
  Flush();
  activeCloses = previous_;
}

BatchedCloses* BatchedCloses::Active() {
  return activeCloses;
}

void BatchedCloses::Close(int fd) {
  held_[count_++] = fd;
  if (count_ == MaxHeld) Flush();
}

void BatchedCloses::Flush() {
  std::sort(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(count_));
  // Every number of a run is a descriptor held here, so nothing else is
  // closed with them.
  for (std::size_t i = 0; i < count_;) {
    std::size_t end = i + 1;
    while (end < count_ && held_[end] == held_[end - 1] + 1) ++end;
    if (::close_range(static_cast<unsigned>(held_[i]), static_cast<unsigned>(held_[end - 1]), 0) !=
        0) {
      for (std::size_t j = i; j < end; ++j) ::close(held_[j]);
    }
    i = end;
  }
  count_ = 0;
}

bool InputFile::Open(const ByteSource& source) {
  if (!source.InMemory()) return Open(source.Name(), source.LinkRule());
  Close();
  // Even no bytes at all are a file that is open, as an empty file is.
  static constexpr unsigned char NoBytes[1] = {};
  std::span<const std::uint8_t> bytes = source.Bytes();
  memory_ = source.Owner();
  bytes_ = bytes.empty() ? NoBytes : bytes.data();
  size_ = static_cast<std::int64_t>(bytes.size());
  position_ = 0;
  return true;
}

int InputFile::OpenDescriptor(const std::string& path, Links links) {
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (links == Links::DoNotFollow || linkRefusals > 0) flags |= O_NOFOLLOW;
  int fd = ::open(path.c_str(), flags);
  if (fd < 0 && errno == EMFILE && activeCloses != nullptr) {
    // The table is full of files that are only waiting to be closed.
    activeCloses->Flush();
    fd = ::open(path.c_str(), flags);
  }
  return fd;
}

// O_NONBLOCK stays set: it kept the open itself from waiting on a FIFO or a
// device, and it has no effect on reading a regular file.
bool InputFile::TakeRegular(int fd) {
  struct stat st;
  if (StatusOf(fd, st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  size_ = st.st_size;
  position_ = 0;
  return true;
}

bool InputFile::Open(const std::string& path, Links links) {
  Close();
  int fd = OpenDescriptor(path, links);
  return fd >= 0 && TakeRegular(fd);
}

bool InputFile::OpenAndRead(const std::string& path, Links links, void* buffer, std::size_t count,
                            long& got) {
  Close();
  got = 0;
  int fd = OpenDescriptor(path, links);
  if (fd < 0) return false;
  ssize_t read;
  do {
    read = ::pread(fd, buffer, count, 0);
  } while (read < 0 && errno == EINTR);
  got = static_cast<long>(read);
  if (read > 0 && static_cast<std::size_t>(read) < count) {
    fd_ = fd;
    size_ = read;
    position_ = 0;
    return true;
  }
  if (read < 0) {
    ::close(fd);
    return false;
  }
  return TakeRegular(fd);
}

bool InputFile::OpenOn(const FileHead& head) {
  Close();
  if (!head.IsOpen()) return false;
  head_ = &head;
  size_ = head.File().Size();
  return true;
}

void InputFile::CloseOpen() {
  // A closed file holds nothing to reset: Open and OpenOn close first, and
  // nothing else changes a file that is not open.
  if (fd_ >= 0) {
    if (activeCloses != nullptr) {
      activeCloses->Close(fd_);
    } else {
      ::close(fd_);
    }
  }
  fd_ = -1;
  memory_.reset();
  bytes_ = nullptr;
  head_ = nullptr;
  size_ = 0;
  position_ = 0;
  blockStart_ = -1;
  readAhead_ = 0;
}

long InputFile::ReadSpan(std::int64_t offset, unsigned char* out, std::size_t count) const {
  if (head_ != nullptr) return head_->ReadAt(offset, out, count);
  // Every read says where it reads, so a seek costs no call and a read at
  // an offset is one call, not two.
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd_, out + done, count - done, offset + static_cast<std::int64_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return done > 0 ? static_cast<long>(done) : -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    // A short read that ends at the size the file had when it was opened is
    // its end; asking again would only hear so.
    if (done < count && offset + static_cast<std::int64_t>(done) >= size_) break;
  }
  return static_cast<long>(done);
}

bool InputFile::BlockHolds(std::size_t count) const {
  if (blockStart_ < 0 || position_ < blockStart_) return false;
  std::int64_t blockEnd = blockStart_ + static_cast<std::int64_t>(blockLength_);
  if (position_ > blockEnd) return false;
  return position_ + static_cast<std::int64_t>(count) <= blockEnd || blockAtEnd_;
}

long InputFile::Read(void* buffer, std::size_t count) {
  if (count == 0) return IsOpen() ? 0 : -1;  // the buffer of an empty read may be null
  auto* out = static_cast<unsigned char*>(buffer);
  if (bytes_ != nullptr) {
    std::int64_t left = size_ > position_ ? size_ - position_ : 0;
    std::size_t got =
        static_cast<std::uint64_t>(left) < count ? static_cast<std::size_t>(left) : count;
    if (got > 0) std::memcpy(out, bytes_ + position_, got);
    position_ += static_cast<std::int64_t>(got);
    return static_cast<long>(got);
  }
  if (fd_ < 0 && head_ == nullptr) return -1;
  if (head_ != nullptr) {
    // What the examination holds in memory is copied from there: no block
    // of this reader's own (a recogniser's reads of a small file cost no
    // allocation).
    std::span<const std::uint8_t> held = head_->Held(position_, count);
    if (!held.empty()) {
      std::memcpy(out, held.data(), count);
      position_ += static_cast<std::int64_t>(count);
      return static_cast<long>(count);
    }
  }
  if (!block_ && count < BlockSize) block_.reset(new (std::nothrow) unsigned char[BlockSize]);
  if (count >= BlockSize || !block_) {
    long got = ReadSpan(position_, out, count);
    if (got > 0) position_ += got;
    return got;
  }
  // Small reads (the headers of an archive walk, a font's table records)
  // come from a block read ahead of them, so the next ones cost no call. It
  // reads ahead only where the reads come close together: a read that lands
  // near the end of the last block doubles the distance read ahead (from a
  // few hundred bytes up to a block), any other read takes just what it asks
  // for. So a walk over the headers of tiny members reads the archive in
  // blocks, and a walk that steps over member data never reads it.
  if (!BlockHolds(count)) {
    std::int64_t lastEnd = blockStart_ + static_cast<std::int64_t>(blockLength_);
    bool near = blockStart_ >= 0 && position_ >= blockStart_ &&
                position_ <= lastEnd + static_cast<std::int64_t>(NearGap);
    readAhead_ = near ? std::min(std::max(readAhead_ * 2, MinReadAhead), BlockSize) : 0;
    std::size_t length = std::min(count + readAhead_, BlockSize);
    blockStart_ = -1;
    long got = ReadSpan(position_, block_.get(), length);
    if (got < 0) return -1;
    blockStart_ = position_;
    blockLength_ = static_cast<std::size_t>(got);
    blockAtEnd_ = position_ + got >= size_;
  }
  std::size_t from = static_cast<std::size_t>(position_ - blockStart_);
  std::size_t length = std::min(count, blockLength_ - from);
  std::memcpy(out, block_.get() + from, length);
  position_ += static_cast<std::int64_t>(length);
  return static_cast<long>(length);
}

long InputFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) {
  if (!Seek(offset)) return -1;
  return Read(buffer, count);
}

long InputFile::ReadDirect(std::int64_t offset, void* buffer, std::size_t count) const {
  if (!IsOpen() || offset < 0) return -1;
  auto* out = static_cast<unsigned char*>(buffer);
  if (bytes_ != nullptr) {
    if (offset >= size_ || count == 0) return 0;
    std::size_t got = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(size_ - offset));
    std::memcpy(out, bytes_ + offset, got);
    return static_cast<long>(got);
  }
  return ReadSpan(offset, out, count);
}

std::span<const std::uint8_t> InputFile::View(std::int64_t offset, std::size_t count) const {
  if (head_ != nullptr) return head_->View(offset, count);
  if (bytes_ == nullptr || offset < 0 || offset > size_ ||
      count > static_cast<std::uint64_t>(size_ - offset))
    return {};
  return {bytes_ + offset, count};
}

bool InputFile::Seek(std::int64_t offset) {
  if (!IsOpen() || offset < 0) return false;
  position_ = offset;
  return true;
}

std::int64_t InputFile::Tell() const {
  if (!IsOpen()) return -1;
  return position_;
}

bool TextReader::Fill() {
  if (ended_) return false;
  if (next_ < filled_) return true;
  std::size_t want = sizeof buffer_;
  if (budget_ < want) want = static_cast<std::size_t>(budget_);
  filled_ = want == 0 ? 0 : file_.Read(buffer_, want);
  if (filled_ > 0) budget_ -= static_cast<std::uint64_t>(filled_);
  next_ = 0;
  if (filled_ <= 0) {
    failed_ = filled_ < 0;
    ended_ = true;
    return false;
  }
  return true;
}

bool TextReader::ReadLine(std::string& line, std::size_t keep) {
  // A line is taken a run of bytes at a time, up to its LF or a Ctrl-Z:
  // SORBEL.DAT is read at every start of a program.
  line.clear();
  bool started = false;
  bool endedByLineFeed = false;
  while (Fill()) {
    const unsigned char* from = buffer_ + next_;
    const unsigned char* end = buffer_ + filled_;
    const unsigned char* stop = from;
    while (stop < end && *stop != '\n' && *stop != 0x1A) ++stop;
    std::size_t room = line.size() < keep + 1 ? keep + 1 - line.size() : 0;  // one more for a CR
    line.append(reinterpret_cast<const char*>(from),
                std::min(room, static_cast<std::size_t>(stop - from)));
    started = started || stop > from;
    next_ = stop - buffer_;
    if (stop == end) continue;
    ++next_;
    if (*stop == 0x1A) {
      ended_ = true;
    } else {
      started = true;
      endedByLineFeed = true;
    }
    break;
  }
  if (!started) return false;
  if (!line.empty() && line.back() == '\r' && endedByLineFeed) line.pop_back();
  if (line.size() > keep) line.resize(keep);
  return true;
}

}  // namespace host
