// One unpacker run on an uploaded archive: fenced in (host/fenced_run.h),
// into this run's own directory, watched against the limits, and what it
// left made safe before anything lists or opens it.
#pragma once

#include <string>

#include "describer/unpacker_table.h"

namespace sb {

class DescriberRun;

enum class UnpackStatus {
  Done,
  NoProgram,  // not found along PATH, or it could not be started
  Failed,     // it ended with another exit code, or by a signal
  OverLimit,  // it made too many files or bytes, or ran too long
  Unsafe,     // something it left could not be made safe, or the upload changed
  NoDirectory,
  NoSandbox,  // unattended, bubblewrap cannot start and was not turned off
};

struct UnpackReport {
  UnpackStatus Status = UnpackStatus::Done;
  // For the sysop, on standard error: why the upload failed.
  std::string Message;
};

// Runs the entry's unpacker for the archive (a path as the describer names
// it) with the run's own directory (which it makes when needed) as the
// unpacker's working directory and "$T", within the run's limits. The
// unpacker reads the file at archiveFd when it is given (a descriptor of
// the file that path names, held open by the caller), else the file is
// opened by its path. When the run does not end well, everything it wrote
// is removed again.
UnpackReport RunUnpacker(DescriberRun& run, const UnpackerEntry& entry, const std::string& archive,
                         int archiveFd = -1);

}  // namespace sb
