// What one run of the describer owns: its command line, its own directory
// for what is unpacked, the unpackers and the limits it works with, and the
// upload, opened once and read through that one descriptor by everything
// that examines it: detection, identification and the unpacker.
//
//   DescriberRun run(parameters);
//   StartDescriber();
//   int code = RunDescriber(run, std::cout, true);
//   EndDescriber();
//
// The run's directory is removed with the object, on every way out; when a
// signal ends the program first, the handlers of host/private_dir.h remove
// it.
#pragma once

#include <string>
#include <vector>

#include "describer/options.h"
#include "describer/temp_dir.h"
#include "describer/unpack_limits.h"
#include "describer/unpacker_table.h"
#include "host/file_head.h"

namespace sb {

class DescriberRun {
 public:
  // The parameters 1 to n of the command line. The table starts with its
  // built-in rows and the limits with their defaults; InitUnpackerTable
  // reads the unpacker file and the environment.
  explicit DescriberRun(std::vector<std::string> parameters = {});
  DescriberRun(const DescriberRun&) = delete;
  DescriberRun& operator=(const DescriberRun&) = delete;

  const CommandLine& Args() const { return args_; }
  // A new command line for the same run (tests use it).
  void SetArgs(std::vector<std::string> parameters) { args_ = CommandLine(std::move(parameters)); }

  RunDirectory& Dir() { return dir_; }
  const RunDirectory& Dir() const { return dir_; }
  UnpackerTable& Unpackers() { return unpackers_; }
  const UnpackerTable& Unpackers() const { return unpackers_; }
  UnpackLimits& Limits() { return limits_; }
  const UnpackLimits& Limits() const { return limits_; }

  // Opens the upload at path (following a link, as the BBS names it) and
  // reads its head; false when it cannot be opened as a regular file.
  bool OpenUpload(const std::string& path);
  // The upload while it is open; not open before OpenUpload or when that
  // failed.
  const host::FileHead& Upload() const { return upload_; }

 private:
  CommandLine args_;
  UnpackerTable unpackers_;
  UnpackLimits limits_;
  host::FileHead upload_;
  // Last, so that it goes first: nothing of the run is held open in it
  // while it is removed.
  RunDirectory dir_;
};

}  // namespace sb
