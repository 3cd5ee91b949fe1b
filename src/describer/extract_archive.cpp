#include "describer/extract_archive.h"

#include "describer/beep.h"
#include "describer/builtin_unpack.h"
#include "describer/describer_run.h"
#include "host/bell.h"
#include "tui/path_text.h"

namespace sb {

Extraction ExtractArchive(DescriberRun& run, ArchiveReader* archive, const host::FileHead& upload,
                          const std::string& directory) {
  Extraction extraction;
  if (archive == nullptr) return extraction;
  RunDirectory& dir = run.Dir();
  if (dir.Path().empty()) {
    std::string parent = directory;
    FullDirPath(parent);
    if (!parent.empty() && parent.back() == '/') parent.pop_back();
    dir.SetParent(parent);
  }
  extraction.Outcome = ExtractOutcome::UnpackerFailed;
  if (UnpacksBuiltIn(run.Unpackers(), archive->ThisKind())) {
    UnpackReport report = UnpackBuiltIn(run, *archive, upload);
    if (report.Status == UnpackStatus::Done) {
      extraction.Outcome = ExtractOutcome::Unpacked;
    } else {
      extraction.Status = report.Status;
      extraction.Message = report.Message;
    }
    return extraction;
  }
  const UnpackerEntry* entry = UnpackerFor(run.Unpackers(), archive->ThisKind().Name);
  if (entry == nullptr || entry->Program.empty()) {
    extraction.Status = UnpackStatus::NoProgram;
    extraction.Message = "no unpacker is set for this kind of archive";
    return extraction;
  }
  UnpackReport report = RunUnpacker(run, *entry, upload.Path(), upload.File().Descriptor());
  if (report.Status == UnpackStatus::Done) {
    extraction.Outcome = ExtractOutcome::Unpacked;
  } else {
    extraction.Status = report.Status;
    extraction.Message = report.Message;
  }
  return extraction;
}

bool HasHostUnpacker(const UnpackerTable& table, std::string_view kind) {
  const UnpackerEntry* entry = UnpackerFor(table, kind);
  return entry != nullptr && entry->FromFile && !entry->Program.empty();
}

void BeepTwiceApart(const CommandLine& args) {
  Beep(args);
  host::Pause(50);
  Beep(args);
}

}  // namespace sb
