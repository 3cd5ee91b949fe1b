// DetectArchive on arbitrary bytes, then what both programs do with an
// archive: the whole walk and every line of the "(Compressed file info)"
// window, composed by the code the screens and the print mode use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/archive_lines.h"
#include "archive/archive_reader.h"
#include "archive/archive_registry.h"
#include "archive/reader_table.h"
#include "common/cp437.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sb::RegisterAllReaders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = sbfuzz::ServeInput("ARCHIVE", data, size);
  sb::ArchiveReader* reader = nullptr;
  if (!sb::DetectArchive(path, reader)) {
    if (reader != nullptr) std::abort();
    return 0;
  }
  // Neither program's screens call Summarize, and it walks the whole archive
  // once more, so only every other input size runs it first.
  if (size % 2 == 1) {
    reader->Summarize();
    if (reader->AtEnd || reader->Quiet) std::abort();  // it leaves the reader ready
  }
  std::vector<std::string> lines = sb::ArchiveInfoLines(*reader);
  // Each header of a walk lies after the one before, so a walk lists at most
  // one member per byte of the file; the window adds a few lines of its own.
  if (lines.size() > size + 16) std::abort();
  std::size_t total = 0;
  for (const std::string& line : lines) total += sb::Cp437ToUtf8(line).size();
  volatile std::size_t sink = total;
  (void)sink;
  return 0;
}
