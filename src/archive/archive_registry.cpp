#include "archive/archive_registry.h"

#include <array>
#include <new>
#include <string>

#include "host/file.h"

namespace sb {

namespace {

struct ArchiveRegistry {
  std::array<std::unique_ptr<ArchiveReader>, MaxReaders> readers;
  std::size_t count = 0;
};

ArchiveRegistry& Registry() {
  static ArchiveRegistry registry;
  return registry;
}

}  // namespace

void RegisterReader(std::unique_ptr<ArchiveReader> reader) {
  ArchiveRegistry& registry = Registry();
  if (!reader || registry.count >= MaxReaders) return;
  registry.readers[registry.count++] = std::move(reader);
}

void ReleaseReaders() {
  ArchiveRegistry& registry = Registry();
  while (registry.count > 0) registry.readers[--registry.count].reset();
}

std::size_t RegisteredReaderCount() {
  return Registry().count;
}

ArchiveReader& RegisteredReader(std::size_t index) {
  return *Registry().readers[index];
}

bool DetectArchive(std::string_view path, ArchiveReader*& reader) {
  reader = nullptr;
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[DetectBufferSize]());
  if (!buffer) return false;
  long got = -1;
  {
    host::InputFile file;
    if (file.Open(std::string(path))) got = file.Read(buffer.get(), DetectBufferSize);
  }
  if (got <= 0) return false;
  DetectHead head(buffer.get(), DetectBufferSize);
  ArchiveRegistry& registry = Registry();
  for (std::size_t i = 0; i < registry.count; ++i) {
    ArchiveReader& candidate = *registry.readers[i];
    candidate.BeginFile(path);
    if (candidate.Recognize(head, static_cast<std::uint16_t>(got))) {
      reader = &candidate;
      return true;
    }
    candidate.CloseFile();
  }
  return false;
}

}  // namespace sb
