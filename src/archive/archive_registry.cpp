#include "archive/archive_registry.h"

#include <algorithm>
#include <string>

#include "common/archive_signatures.h"

namespace sb {

namespace {

// The examination of the callers that name a path.
struct LastDetection {
  // Declared before reader and so destroyed after it, since the reader reads through it.
  host::FileHead file;
  std::unique_ptr<ArchiveReader> reader;
};

LastDetection& Last() {
  static LastDetection last;
  return last;
}

// The kind that the file's first bytes name by its own signature. It is
// asked before the chain: a ZIP's end record may lie inside any archive
// that stores a ZIP as a member, and ZIP comes first in the chain.
const ReaderKind* SignedKind(DetectHead head, std::uint16_t count) {
  switch (ArchiveSignatureOf(head, count)) {
    case ArchiveSignature::None:
      return nullptr;
    case ArchiveSignature::SevenZip:
      return &SevenZipReader::Kind;
    case ArchiveSignature::Rar:
      return &RarReader::Kind;
    case ArchiveSignature::Ace:
      return &AceReader::Kind;
    case ArchiveSignature::Cab:
      return &CabReader::Kind;
    case ArchiveSignature::Arj:
      return &ArjReader::Kind;
    case ArchiveSignature::Lha:
      return &LhaReader::Kind;
  }
  return nullptr;
}

// The row of kinds that holds kind; kinds.size() for none.
std::size_t RowOf(ArchiveKindChain kinds, const ReaderKind* kind) {
  if (kind == nullptr) return kinds.size();
  for (std::size_t row = 0; row < kinds.size(); ++row)
    if (kinds[row] == kind) return row;
  return kinds.size();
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
  std::size_t signedRow = RowOf(kinds, SignedKind(head, count));
  auto ask = [&](const ReaderKind& kind) -> std::unique_ptr<ArchiveReader> {
    if (kind.MayBe != nullptr && !kind.MayBe(head, count)) return nullptr;
    std::unique_ptr<ArchiveReader> candidate = kind.Make();
    if (!candidate) return nullptr;
    candidate->BeginFile(file);
    if (!candidate->Recognize(head, count)) return nullptr;
    candidate->FileName = file.Path();
    return candidate;
  };
  if (signedRow < kinds.size()) {
    if (std::unique_ptr<ArchiveReader> found = ask(*kinds[signedRow])) return found;
  }
  for (std::size_t row = 0; row < kinds.size(); ++row) {
    if (row == signedRow) continue;  // it has refused the file already
    if (std::unique_ptr<ArchiveReader> found = ask(*kinds[row])) return found;
  }
  return nullptr;
}

ArchiveReader* ArchiveDetector::Detect(const host::FileHead& file) {
  if (!file.IsOpen() || file.Count() == 0) return nullptr;
  DetectHead head(file.Buffer().data(), DetectBufferSize);
  auto count = static_cast<std::uint16_t>(std::min(file.Count(), DetectBufferSize));
  auto ask = [&](std::size_t i) -> ArchiveReader* {
    const ReaderKind& kind = *ArchiveKinds[i];
    // Most files are told by their first bytes to be none of most kinds: the
    // readers of those kinds are not touched.
    if (kind.MayBe != nullptr && !kind.MayBe(head, count)) return nullptr;
    std::unique_ptr<ArchiveReader>& candidate = readers_[i];
    if (!candidate) candidate = kind.Make();
    if (!candidate) return nullptr;
    candidate->BeginFile(file);
    if (candidate->Recognize(head, count)) {
      candidate->FileName = file.Path();
      return candidate.get();
    }
    candidate->CloseFile();
    return nullptr;
  };
  std::size_t signedRow = RowOf(ArchiveKinds, SignedKind(head, count));
  if (signedRow < ArchiveKindCount) {
    if (ArchiveReader* found = ask(signedRow)) return found;
  }
  for (std::size_t i = 0; i < ArchiveKindCount; ++i) {
    if (i == signedRow) continue;  // it has refused the file already
    if (ArchiveReader* found = ask(i)) return found;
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
