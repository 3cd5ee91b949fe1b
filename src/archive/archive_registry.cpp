#include "archive/archive_registry.h"

#include <algorithm>
#include <string>

namespace sb {

namespace {

// The examination of the callers that name a path.
struct LastDetection {
  host::FileHead file;
  std::unique_ptr<ArchiveReader> reader;
};

LastDetection& Last() {
  static LastDetection last;
  return last;
}

}  // namespace

void ReleaseReaders() {
  Last().reader.reset();
  Last().file.Close();
}

std::unique_ptr<ArchiveReader> DetectArchive(const host::FileHead& file, ArchiveKindChain kinds) {
  if (!file.IsOpen() || file.Count() == 0) return nullptr;
  DetectHead head(file.Buffer().data(), DetectBufferSize);
  auto count = static_cast<std::uint16_t>(std::min(file.Count(), DetectBufferSize));
  for (const ReaderKind* kind : kinds) {
    if (kind->MayBe != nullptr && !kind->MayBe(head, count)) continue;
    std::unique_ptr<ArchiveReader> candidate = kind->Make();
    if (!candidate) continue;
    candidate->BeginFile(file);
    if (candidate->Recognize(head, count)) {
      candidate->FileName = file.Path();
      return candidate;
    }
  }
  return nullptr;
}

ArchiveReader* ArchiveDetector::Detect(const host::FileHead& file) {
  if (!file.IsOpen() || file.Count() == 0) return nullptr;
  DetectHead head(file.Buffer().data(), DetectBufferSize);
  auto count = static_cast<std::uint16_t>(std::min(file.Count(), DetectBufferSize));
  for (std::size_t i = 0; i < ArchiveKindCount; ++i) {
    const ReaderKind& kind = *ArchiveKinds[i];
    // Most files are told by their first bytes to be none of most kinds: the
    // readers of those kinds are not touched.
    if (kind.MayBe != nullptr && !kind.MayBe(head, count)) continue;
    std::unique_ptr<ArchiveReader>& candidate = readers_[i];
    if (!candidate) candidate = kind.Make();
    if (!candidate) continue;
    candidate->BeginFile(file);
    if (candidate->Recognize(head, count)) {
      candidate->FileName = file.Path();
      return candidate.get();
    }
    candidate->CloseFile();
  }
  return nullptr;
}

bool DetectArchiveWith(std::string_view path, ArchiveKindChain kinds, ArchiveReader*& reader) {
  LastDetection& last = Last();
  reader = nullptr;
  last.reader.reset();
  last.file.Open(std::string(path));
  last.reader = DetectArchive(last.file, kinds);
  reader = last.reader.get();
  return reader != nullptr;
}

bool DetectArchive(std::string_view path, ArchiveReader*& reader) {
  return DetectArchiveWith(path, ArchiveKinds, reader);
}

}  // namespace sb
