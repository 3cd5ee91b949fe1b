// Unpacking an uploaded archive into this run's own directory.
#pragma once

#include <string>
#include <string_view>

#include "archive/archive_reader.h"
#include "describer/unpack_run.h"
#include "host/file_head.h"

namespace sb {

enum class ExtractOutcome {
  NotAnArchive,    // the caller describes the file itself
  Unpacked,        // the caller lets the operator choose among the unpacked files
  UnpackerFailed,  // nothing of the upload is left; the upload failed
};

struct Extraction {
  ExtractOutcome Outcome = ExtractOutcome::NotAnArchive;
  // How the unpacker's run went, when it failed.
  UnpackStatus Status = UnpackStatus::Done;
  // Why the unpacker failed, for the sysop.
  std::string Message;
};

class CommandLine;
class DescriberRun;

// True when the archive kind of that public name has a host unpacker: one
// that the unpacker file names. The built-in entries name the DOS programs
// only.
bool HasHostUnpacker(const UnpackerTable& table, std::string_view kind);

// Unpacks the open upload into a directory of the run's own inside
// directory (./$TMP$/ as a full path ending in '/'), which is made when the
// file is an archive (archive: the reader that detection handed out for the
// upload, null when the upload is no archive): by the kind's own decoding
// where the describer unpacks the kind itself (builtin_unpack.h), else with
// the unpacker of the kind's row.
Extraction ExtractArchive(DescriberRun& run, ArchiveReader* archive, const host::FileHead& upload,
                          const std::string& directory);

// What an unpacker failure sounds like: two beeps 50 ms apart.
void BeepTwiceApart(const CommandLine& args);

}  // namespace sb
