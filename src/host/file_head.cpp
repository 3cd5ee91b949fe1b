#include "host/file_head.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "host/byte_source.h"
#include "host/checked_build.h"

namespace host {

const std::uint8_t FileHead::NoBytes[Capacity + 1] = {};

namespace {

// Under AddressSanitizer the room comes from new, where every byte of it is
// watched.
constexpr bool RoomFromSystem = !AddressSanitizer;

}  // namespace

void FileHead::RoomRelease::operator()(std::uint8_t* room) const {
  if (mapped) {
    ::munmap(room, RoomSize);
  } else {
    delete[] room;
  }
}

void FileHead::MakeRoom() {
  if (!bytes_) {
    void* pages = RoomFromSystem ? ::mmap(nullptr, RoomSize, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                 : MAP_FAILED;
    if (pages != MAP_FAILED) {
      bytes_ = {static_cast<std::uint8_t*>(pages), RoomRelease{true}};
    } else {
      bytes_ = {new std::uint8_t[RoomSize], RoomRelease{false}};
      std::memset(bytes_.get(), 0, Capacity + 1);
    }
  }
}

bool FileHead::Open(const std::string& path, Links links) {
  Close();
  path_ = path;
  MakeRoom();
  long got = 0;
  if (!file_.OpenAndRead(path, links, bytes_.get(), Capacity, got)) {
    if (got != 0) dirty_ = Capacity + 1;  // a read may have left bytes anywhere
    return false;
  }
  return TakeHead(got);
}

bool FileHead::Open(const ByteSource& source) {
  if (!source.InMemory()) return Open(source.Name(), source.LinkRule());
  Close();
  path_ = source.Name();
  MakeRoom();
  // The bytes are copied into the head and the tail room as a file's are
  // read there, so that every reader sees the same head, the same zeros
  // after it and the same tail.
  file_.Open(source);
  long got = file_.ReadDirect(0, bytes_.get(), Capacity);
  if (got < 0) got = 0;
  return TakeHead(got);
}

bool FileHead::TakeHead(long got) {
  // A file that the head and the tail room hold together is read whole:
  // whatever is not a ZIP has its end searched for a ZIP end record, which
  // would read the rest at once anyway.
  std::int64_t size = file_.Size();
  if (got == static_cast<long>(Capacity) && size > static_cast<std::int64_t>(Capacity) &&
      size <= static_cast<std::int64_t>(Capacity + 1 + TailSize)) {
    long rest = file_.ReadDirect(static_cast<std::int64_t>(Capacity), bytes_.get() + Capacity,
                                 static_cast<std::size_t>(size) - Capacity);
    if (rest < 0) {
      file_.Close();
      dirty_ = Capacity + 1;
      return false;
    }
    got += rest;
  }
  auto read = static_cast<std::size_t>(got);
  count_ = std::min(read, Capacity);
  if (read > Capacity) {
    // The tail then starts with the file, as ReadTail leaves it.
    dirty_ = Capacity + 1;
    tailRead_ = true;
    tailStart_ = 0;
    tail_ = bytes_.get();
    tailLength_ = read;
    return true;
  }
  if (dirty_ > count_) std::memset(bytes_.get() + count_, 0, dirty_ - count_);
  dirty_ = count_;
  return true;
}

void FileHead::Close() {
  file_.Close();
  count_ = 0;
  tailRead_ = false;
  tailLength_ = 0;
}

long FileHead::ReadAt(std::int64_t offset, void* buffer, std::size_t count) const {
  if (!IsOpen() || offset < 0) return -1;
  // The head counts even where the status gave a smaller size: the files
  // of /proc are regular files of size 0 that still have bytes to read.
  std::int64_t size = std::max(file_.Size(), static_cast<std::int64_t>(count_));
  if (offset >= size || count == 0) return 0;
  count = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(count), size - offset));
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  auto head = static_cast<std::int64_t>(count_);
  if (offset < head) {
    done = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), head - offset));
    std::memcpy(out, bytes_.get() + offset, done);
  }
  while (done < count) {
    std::int64_t at = offset + static_cast<std::int64_t>(done);
    if (!tailRead_) ReadTail();
    std::int64_t tailEnd = tailStart_ + static_cast<std::int64_t>(tailLength_);
    if (tailLength_ > 0 && at >= tailStart_ && at < tailEnd) {
      std::size_t length = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(count - done), tailEnd - at));
      std::memcpy(out + done, tail_ + (at - tailStart_), length);
      done += length;
      continue;
    }
    // Between the head and the tail: only what lies before the tail.
    std::size_t want = count - done;
    if (tailLength_ > 0 && at < tailStart_)
      want = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(want), tailStart_ - at));
    long got = file_.ReadDirect(at, out + done, want);
    if (got < 0) return done > 0 ? static_cast<long>(done) : -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long>(done);
}

std::span<const std::uint8_t> FileHead::View(std::int64_t offset, std::size_t count) const {
  return View(offset, count, true);
}

std::span<const std::uint8_t> FileHead::View(std::int64_t offset, std::size_t count,
                                             bool readTail) const {
  if (!IsOpen() || offset < 0 || count == 0) return {};
  std::int64_t size = std::max(file_.Size(), static_cast<std::int64_t>(count_));
  if (offset > size || count > static_cast<std::uint64_t>(size - offset)) return {};
  std::int64_t end = offset + static_cast<std::int64_t>(count);
  if (end <= static_cast<std::int64_t>(count_)) return {bytes_.get() + offset, count};
  if (!tailRead_ && readTail) ReadTail();
  if (tailLength_ == 0 || offset < tailStart_ ||
      end > tailStart_ + static_cast<std::int64_t>(tailLength_))
    return {};
  return {tail_ + (offset - tailStart_), count};
}

void FileHead::ReadTail() const {
  tailRead_ = true;
  tailLength_ = 0;
  std::int64_t size = file_.Size();
  auto head = static_cast<std::int64_t>(count_);
  // Only a file longer than its head has a tail to read (one that fits
  // behind the head was read with it by Open).
  if (head >= size) return;
  std::int64_t start = std::max<std::int64_t>(head, size - static_cast<std::int64_t>(TailSize));
  std::uint8_t* room = bytes_.get() + Capacity + 1;
  long got = file_.ReadDirect(start, room, static_cast<std::size_t>(size - start));
  if (got <= 0) return;
  tailStart_ = start;
  tail_ = room;
  tailLength_ = static_cast<std::size_t>(got);
}

}  // namespace host
