// What libmspack's decompressors run on: its "system" of file and memory
// callbacks, here over one packed input and one writer, never a path. The
// library reads a file that is a header of our own making (naming only what
// the decoding needs, from the fields our readers parsed) followed by the
// member's packed bytes, read once front to back; what it writes goes to the
// writer; what it allocates is counted against a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "decode/decoder.h"

struct mspack_system;

namespace sb::decode::mspack {

// Where the decoded bytes go: false stops the library (its write fails).
class Writer {
 public:
  virtual ~Writer() = default;
  virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
};

// The libmspack error codes (MSPACK_ERR_*) that say what went wrong, made one
// of our results where nothing more precise is known.
Result ResultOf(int mspackError);

class Host {
 public:
  // The file the library opens by InputName is head, then dataSize bytes of
  // data; the one it opens by OutputName writes to writer. memoryBound caps
  // all that the library holds allocated at once.
  Host(std::vector<std::uint8_t> head, PackedInput& data, std::uint64_t dataSize, Writer& writer,
       std::size_t memoryBound);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  static constexpr const char* InputName = "packed";
  static constexpr const char* OutputName = "decoded";

  // False where this build of the library cannot be used with ours (its
  // file offsets of another width).
  bool Usable() const { return usable_; }
  mspack_system* System();

  // What the library met beyond its own error code: the data ended before
  // the size its header gave, it asked for more memory than the bound, or it
  // sought back into data already read.
  bool DataCutShort() const { return cutShort_; }
  bool MemoryRefused() const { return memoryRefused_; }

  // Marks the host whose library call runs on this thread: the library
  // hands its decoders a copy of the callbacks' table, so an allocation
  // cannot find its host through the table it names. Held around every call
  // into the library.
  class Calling {
   public:
    explicit Calling(Host& host);
    ~Calling();
    Calling(const Calling&) = delete;
    Calling& operator=(const Calling&) = delete;

   private:
    Host* before_;
  };

  struct Callbacks;

 private:
  struct Table;
  std::unique_ptr<Table> table_;
  std::vector<std::uint8_t> head_;
  PackedInput& data_;
  std::uint64_t dataSize_;
  std::uint64_t dataTaken_ = 0;
  std::vector<std::uint8_t> early_;
  Writer& writer_;
  std::size_t memoryBound_;
  std::size_t memoryHeld_ = 0;
  bool usable_ = false;
  bool cutShort_ = false;
  bool memoryRefused_ = false;
};

}  // namespace sb::decode::mspack
