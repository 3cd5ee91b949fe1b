#include "describer/extract_archive.h"

#include <cstdlib>

#include "archive/archive_registry.h"
#include "describer/beep.h"
#include "describer/program_runner.h"
#include "host/bell.h"
#include "host/file_ops.h"
#include "host/system.h"
#include "tui/path_text.h"

namespace sb {

namespace {

std::string FullDirectory(std::string directory) {
  FullDirPath(directory);
  return directory;
}

}  // namespace

bool UnpackWith(const UnpackerEntry& entry, const std::string& archive,
                const std::string& directory) {
  std::string program = FindProgram(entry.Program);
  if (program.empty()) return false;
  ArchiveArgument argument(host::FullPath(archive), directory);
  if (!argument.Ready()) return false;
  return RunProgram(program, BuildArguments(entry.FlatTemplate, argument.Path(), directory),
                    entry.ExpectedExit);
}

ExtractOutcome TryExtractArchive(const std::string& path, const std::string& directory) {
  ArchiveReader* reader = nullptr;
  if (!DetectArchive(path, reader)) return ExtractOutcome::NotAnArchive;
  std::string dir = FullDirectory(directory);
  host::MakeDirectory(dir.substr(0, dir.size() - 1));
  const UnpackerEntry* entry = UnpackerFor(reader->UnpackerRow);
  if (entry == nullptr || !UnpackWith(*entry, path, dir)) return ExtractOutcome::UnpackerFailed;
  return ExtractOutcome::Unpacked;
}

std::string ExtractArchive(const std::string& path, const std::string& directory) {
  switch (TryExtractArchive(path, directory)) {
    case ExtractOutcome::NotAnArchive:
      return path;
    case ExtractOutcome::Unpacked:
      return "";
    case ExtractOutcome::UnpackerFailed:
      break;
  }
  Beep();
  host::Pause(50);
  Beep();
  std::exit(1);
}

}  // namespace sb
