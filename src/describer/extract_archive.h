// Unpacking an uploaded archive into this run's own directory.
#pragma once

#include <string>
#include <string_view>

#include "describer/unpack_run.h"

namespace sb {

enum class ExtractOutcome {
  NotAnArchive,    // the caller describes the file itself
  Unpacked,        // the caller lets the operator choose among TempDir's files
  UnpackerFailed,  // nothing of the upload is left; the upload failed
};

struct Extraction {
  ExtractOutcome Outcome = ExtractOutcome::NotAnArchive;
  // How the unpacker's run went, when it failed.
  UnpackStatus Status = UnpackStatus::Done;
  // Why the unpacker failed, for the sysop.
  std::string Message;
};

// True when the archive kind of that public name has a host unpacker: one
// that the unpacker file names. The built-in entries name the DOS programs
// only.
bool HasHostUnpacker(std::string_view kind);

// Detects the archive's kind and runs its unpacker into a directory of this
// run's own inside directory (./$TMP$/ as a full path ending in '/'), which
// is made when the file is an archive.
Extraction ExtractArchive(const std::string& path, const std::string& directory);

// What an unpacker failure sounds like: two beeps 50 ms apart.
void BeepTwiceApart();

}  // namespace sb
