// A 7z or CAB archive of arbitrary bytes, walked, and every member decoded
// through the kind's decoding in walk order (and the last once more, out of
// order). Whatever the bytes, each member ends with a reason, no further
// than its size and the limits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/archive_registry.h"
#include "archive/member_decoding.h"
#include "archive/reader_kind.h"
#include "decode/decoder.h"
#include "host/file_head.h"
#include "support/fuzz_support.h"

namespace {

class FuzzBytes final : public sb::ArchiveBytes {
 public:
  FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t ReadAt(std::int64_t offset, std::uint8_t* buffer, std::size_t count) override {
    // The sign is tested before the cast, and an offset at or past the end reads nothing, so the
    // subtraction below can't wrap: of 10 bytes, a read of 4 at offset 8 gives 2.
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= size_) return 0;
    std::size_t n = std::min(count, size_ - static_cast<std::size_t>(offset));
    std::memcpy(buffer, data_ + offset, n);
    return n;
  }
  std::int64_t Size() const override { return static_cast<std::int64_t>(size_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

class CountingSink final : public sb::decode::Sink {
 public:
  bool Write(std::span<const std::uint8_t> bytes) override {
    if (bytes.empty()) std::abort();
    total += bytes.size();
    return true;
  }
  std::uint64_t total = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One object serves every input; Open must come first in each run, since the source it held
  // before borrowed that run's bytes.
  static host::FileHead file;
  file.Open(sbfuzz::ServeInput("ARCHIVE", data, size));
  std::unique_ptr<sb::ArchiveReader> reader = sb::DetectArchive(file);
  if (!reader) return 0;
  const sb::ReaderKind& kind = reader->ThisKind();
  if ((kind.Name != "7z" && kind.Name != "cab") || kind.Decoding == nullptr) return 0;
  std::vector<sb::ArchiveEntry> entries;
  reader->FirstEntry();
  // At most 64 entries are kept, which bounds the decoding an input can ask for.
  while (!reader->AtEnd && entries.size() < 64) {
    entries.emplace_back();
    reader->CopyEntry(entries.back());
    reader->NextEntry();
  }
  sb::decode::Limits limits;
  limits.maxOutput = std::uint64_t{16} << 20;
  limits.maxDictionary = std::uint64_t{16} << 20;
  FuzzBytes bytes(data, size);
  // All members go through this one object, so whatever state it keeps from one member meets the
  // next.
  std::unique_ptr<sb::MemberDecoding> decoding = kind.Decoding();
  auto decode = [&](const sb::ArchiveEntry& entry) {
    CountingSink sink;
    sb::decode::Outcome outcome = decoding->Decode(entry, bytes, sink, limits);
    if (outcome.written != sink.total || outcome.written > limits.maxOutput) std::abort();
    // A negative OrigSize sets no bound here; the count and maxOutput checks above still hold.
    if (entry.OrigSize >= 0 && outcome.written > static_cast<std::uint64_t>(entry.OrigSize))
      std::abort();
  };
  for (const sb::ArchiveEntry& entry : entries) decode(entry);
  // Going back to the first member after the last makes a decoding that keeps its place start
  // over; with a single entry, the same member is decoded twice running.
  if (!entries.empty()) decode(entries.front());
  return 0;
}
