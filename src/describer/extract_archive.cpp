#include "describer/extract_archive.h"

#include "archive/archive_registry.h"
#include "describer/beep.h"
#include "describer/temp_dir.h"
#include "host/bell.h"
#include "tui/path_text.h"

namespace sb {

Extraction ExtractArchive(const std::string& path, const std::string& directory) {
  Extraction extraction;
  ArchiveReader* reader = nullptr;
  if (!DetectArchive(path, reader)) return extraction;
  if (TempDir.empty()) {
    std::string parent = directory;
    FullDirPath(parent);
    if (!parent.empty() && parent.back() == '/') parent.pop_back();
    TempParent = parent;
  }
  extraction.Outcome = ExtractOutcome::UnpackerFailed;
  const UnpackerEntry* entry = UnpackerFor(reader->ThisKind().Name);
  if (entry == nullptr || entry->Program.empty()) {
    extraction.Status = UnpackStatus::NoProgram;
    extraction.Message = "no unpacker is set for this kind of archive";
    return extraction;
  }
  UnpackReport report = RunUnpacker(*entry, path);
  if (report.Status == UnpackStatus::Done) {
    extraction.Outcome = ExtractOutcome::Unpacked;
  } else {
    extraction.Status = report.Status;
    extraction.Message = report.Message;
  }
  return extraction;
}

bool HasHostUnpacker(std::string_view kind) {
  const UnpackerEntry* entry = UnpackerFor(kind);
  return entry != nullptr && entry->FromFile && !entry->Program.empty();
}

void BeepTwiceApart() {
  Beep();
  host::Pause(50);
  Beep();
}

}  // namespace sb
