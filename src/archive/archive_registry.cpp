#include "archive/archive_registry.h"

#include <array>
#include <string>

namespace sb {

namespace {

struct ReaderKinds {
  std::array<ReaderFactory, MaxReaders> makers;
  std::array<HeadCheck, MaxReaders> checks{};
  std::size_t count = 0;
};

ReaderKinds& Kinds() {
  static ReaderKinds kinds;
  return kinds;
}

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

bool RegisterReaderKind(ReaderFactory make, HeadCheck mayBe) {
  ReaderKinds& kinds = Kinds();
  if (!make || kinds.count >= MaxReaders) return false;
  kinds.checks[kinds.count] = mayBe;
  kinds.makers[kinds.count++] = std::move(make);
  return true;
}

void ReleaseReaders() {
  // A reader made from the table goes with it.
  Last().reader.reset();
  Last().file.Close();
  ReaderKinds& kinds = Kinds();
  while (kinds.count > 0) {
    --kinds.count;
    kinds.makers[kinds.count] = nullptr;
    kinds.checks[kinds.count] = nullptr;
  }
}

std::size_t RegisteredReaderCount() {
  return Kinds().count;
}

std::unique_ptr<ArchiveReader> MakeRegisteredReader(std::size_t index) {
  ReaderKinds& kinds = Kinds();
  if (index >= kinds.count) return nullptr;
  return kinds.makers[index]();
}

HeadCheck RegisteredHeadCheck(std::size_t index) {
  ReaderKinds& kinds = Kinds();
  return index < kinds.count ? kinds.checks[index] : nullptr;
}

std::unique_ptr<ArchiveReader> DetectArchive(const host::FileHead& file) {
  if (!file.IsOpen() || file.Count() == 0) return nullptr;
  DetectHead head(file.Buffer().data(), DetectBufferSize);
  auto count = static_cast<std::uint16_t>(std::min(file.Count(), DetectBufferSize));
  ReaderKinds& kinds = Kinds();
  for (std::size_t i = 0; i < kinds.count; ++i) {
    if (kinds.checks[i] != nullptr && !kinds.checks[i](head, count)) continue;
    std::unique_ptr<ArchiveReader> candidate = kinds.makers[i]();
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
  ReaderKinds& kinds = Kinds();
  for (std::size_t i = 0; i < kinds.count; ++i) {
    // Most files are told by their first bytes to be none of most kinds: the
    // readers of those kinds are not touched.
    if (kinds.checks[i] != nullptr && !kinds.checks[i](head, count)) continue;
    std::unique_ptr<ArchiveReader>& candidate = readers_[i];
    if (!candidate) candidate = kinds.makers[i]();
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

bool DetectArchive(std::string_view path, ArchiveReader*& reader) {
  LastDetection& last = Last();
  reader = nullptr;
  last.reader.reset();
  last.file.Open(std::string(path));
  last.reader = DetectArchive(last.file);
  reader = last.reader.get();
  return reader != nullptr;
}

}  // namespace sb
