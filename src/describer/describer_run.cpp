/*
 * Gives a new run its built-in unpackers and opens the upload, following a link.
 */
#include "describer/describer_run.h"

namespace sb {

DescriberRun::DescriberRun(std::vector<std::string> parameters) : args_(std::move(parameters)) {
  SetBuiltInUnpackers(unpackers_);
}

bool DescriberRun::OpenUpload(const std::string& path) {
  return upload_.Open(path, host::Links::Follow);
}

}  // namespace sb
