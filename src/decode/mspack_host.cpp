#include "decode/mspack_host.h"

#include <mspack.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace sb::decode::mspack {

// The callbacks' table first, so that the library's pointer to it is a
// pointer to the whole (a standard-layout struct and its first member).
struct Host::Table {
  mspack_system system;
  Host* host;
};

namespace {

// What open() hands out: which of the two files, and where in it.
struct File {
  Host* host;
  bool output;
  std::uint64_t at;
};

// Each allocation is preceded by its size and its host, for free(), which
// the library calls with the pointer alone.
struct Block {
  std::size_t size;
  Host* host;
};
// How many of the packed bytes are kept to be read again.
constexpr std::size_t EarlyKept = 4096;

constexpr std::size_t BlockHead = (sizeof(Block) + alignof(std::max_align_t) - 1) /
                                  alignof(std::max_align_t) * alignof(std::max_align_t);

// The host of the library call running on this thread (Host::Calling).
thread_local Host* calling = nullptr;

}  // namespace

Host::Calling::Calling(Host& host) : before_(calling) {
  calling = &host;
}

Host::Calling::~Calling() {
  calling = before_;
}

struct Host::Callbacks {
  static Host& Of(mspack_system* system) { return *reinterpret_cast<Table*>(system)->host; }
  static File& FileOf(mspack_file* file) { return *reinterpret_cast<File*>(file); }

  static mspack_file* Open(mspack_system* system, const char* name, int mode) {
    Host& host = Of(system);
    bool output = std::strcmp(name, OutputName) == 0;
    if (!output && std::strcmp(name, InputName) != 0) return nullptr;
    if (output != (mode == MSPACK_SYS_OPEN_WRITE)) return nullptr;
    if (!output && mode != MSPACK_SYS_OPEN_READ) return nullptr;
    return reinterpret_cast<mspack_file*>(new (std::nothrow) File{&host, output, 0});
  }

  static void Close(mspack_file* file) { delete &FileOf(file); }

  static int Read(mspack_file* file, void* buffer, int bytes) {
    File& f = FileOf(file);
    if (f.output || bytes < 0) return -1;
    Host& host = *f.host;
    auto* to = static_cast<std::uint8_t*>(buffer);
    std::size_t left = static_cast<std::size_t>(bytes);
    std::size_t done = 0;
    const std::uint64_t headSize = host.head_.size();
    while (left > 0) {
      if (f.at < headSize) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, headSize - f.at));
        std::memcpy(to + done, host.head_.data() + f.at, n);
        f.at += n;
        done += n;
        left -= n;
        continue;
      }
      const std::uint64_t dataAt = f.at - headSize;
      if (dataAt >= host.dataSize_) break;
      // The packed bytes are read once; the first few are kept, since the
      // library reads its header's names in blocks that reach past them.
      if (dataAt < host.dataTaken_) {
        if (dataAt >= host.early_.size()) return -1;
        std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, host.early_.size() - dataAt));
        std::memcpy(to + done, host.early_.data() + dataAt, n);
        f.at += n;
        done += n;
        left -= n;
        continue;
      }
      while (host.dataTaken_ < dataAt) {
        std::uint8_t skipped[4096];
        std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(sizeof skipped, dataAt - host.dataTaken_));
        std::size_t got = host.data_.Read(skipped, want);
        if (host.dataTaken_ < EarlyKept) {
          std::size_t keep =
              static_cast<std::size_t>(std::min<std::uint64_t>(got, EarlyKept - host.dataTaken_));
          host.early_.insert(host.early_.end(), skipped, skipped + keep);
        }
        host.dataTaken_ += got;
        if (got < want) {
          host.cutShort_ = true;
          return static_cast<int>(done);
        }
      }
      std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, host.dataSize_ - dataAt));
      std::size_t got = host.data_.Read(to + done, want);
      if (host.dataTaken_ < EarlyKept) {
        std::size_t keep =
            static_cast<std::size_t>(std::min<std::uint64_t>(got, EarlyKept - host.dataTaken_));
        host.early_.insert(host.early_.end(), to + done, to + done + keep);
      }
      host.dataTaken_ += got;
      f.at += got;
      done += got;
      left -= got;
      if (got < want) {
        host.cutShort_ = true;
        break;
      }
    }
    return static_cast<int>(done);
  }

  static int Write(mspack_file* file, void* buffer, int bytes) {
    File& f = FileOf(file);
    if (!f.output || bytes < 0) return -1;
    if (bytes == 0) return 0;
    std::span<const std::uint8_t> span(static_cast<const std::uint8_t*>(buffer),
                                       static_cast<std::size_t>(bytes));
    return f.host->writer_.Write(span) ? bytes : 0;
  }

  static int Seek(mspack_file* file, off_t offset, int mode) {
    File& f = FileOf(file);
    if (f.output) return -1;
    const std::uint64_t size = f.host->head_.size() + f.host->dataSize_;
    std::int64_t base = 0;
    if (mode == MSPACK_SYS_SEEK_CUR) base = static_cast<std::int64_t>(f.at);
    if (mode == MSPACK_SYS_SEEK_END) base = static_cast<std::int64_t>(size);
    if (mode < MSPACK_SYS_SEEK_START || mode > MSPACK_SYS_SEEK_END) return -1;
    std::int64_t to = base + static_cast<std::int64_t>(offset);
    if (to < 0 || static_cast<std::uint64_t>(to) > size) return -1;
    f.at = static_cast<std::uint64_t>(to);
    return 0;
  }

  static off_t Tell(mspack_file* file) { return static_cast<off_t>(FileOf(file).at); }

  static void Message(mspack_file*, const char*, ...) {}

  static void* Alloc(mspack_system*, std::size_t bytes) {
    if (calling == nullptr) return nullptr;
    Host& host = *calling;
    if (bytes > host.memoryBound_ - host.memoryHeld_) {
      host.memoryRefused_ = true;
      return nullptr;
    }
    // Zeroed: a Quantum or LZX stream whose first match reaches before its
    // first byte reads the window there, which must hold zeros (as the
    // fresh pages of a program that decodes one file do), never what an
    // earlier file left in this process's memory.
    void* raw = std::calloc(1, BlockHead + bytes);
    if (raw == nullptr) return nullptr;
    new (raw) Block{bytes, &host};
    host.memoryHeld_ += bytes;
    return static_cast<std::uint8_t*>(raw) + BlockHead;
  }

  static void Free(void* pointer) {
    if (pointer == nullptr) return;
    void* raw = static_cast<std::uint8_t*>(pointer) - BlockHead;
    Block* block = static_cast<Block*>(raw);
    block->host->memoryHeld_ -= block->size;
    std::free(raw);
  }

  static void Copy(void* from, void* to, std::size_t bytes) { std::memcpy(to, from, bytes); }
};

Host::Host(std::vector<std::uint8_t> head, PackedInput& data, std::uint64_t dataSize,
           Writer& writer, std::size_t memoryBound)
    : table_(std::make_unique<Table>()),
      head_(std::move(head)),
      data_(data),
      dataSize_(dataSize),
      writer_(writer),
      memoryBound_(memoryBound) {
  table_->system = mspack_system{
      &Callbacks::Open, &Callbacks::Close,   &Callbacks::Read,  &Callbacks::Write, &Callbacks::Seek,
      &Callbacks::Tell, &Callbacks::Message, &Callbacks::Alloc, &Callbacks::Free,  &Callbacks::Copy,
      nullptr};
  static_assert(std::is_standard_layout_v<Table>);
  table_->host = this;
  int selfTest = MSPACK_ERR_OK;
  MSPACK_SYS_SELFTEST(selfTest);
  usable_ = selfTest == MSPACK_ERR_OK;
}

Host::~Host() = default;

mspack_system* Host::System() {
  return &table_->system;
}

Result ResultOf(int mspackError) {
  switch (mspackError) {
    case MSPACK_ERR_OK:
      return Result::Ok;
    case MSPACK_ERR_READ:
      return Result::CutShort;
    case MSPACK_ERR_CHECKSUM:
      return Result::BadCrc;
    case MSPACK_ERR_NOMEMORY:
      return Result::OverLimit;
    default:
      return Result::Damaged;
  }
}

}  // namespace sb::decode::mspack
