// DetectArchive on arbitrary bytes, then what both programs do with an
// archive: the whole walk and every line of the "(Compressed file info)"
// window, composed by the code the screens and the print mode use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "archive/archive_lines.h"
#include "archive/archive_reader.h"
#include "archive/archive_registry.h"
#include "archive/reader_kind.h"
#include "common/cp437.h"
#include "host/file_head.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One head for every input, as a run over many files keeps one.
  static host::FileHead file;
  file.Open(sbfuzz::ServeInput("ARCHIVE", data, size));
  std::unique_ptr<sb::ArchiveReader> reader = sb::DetectArchive(file);
  if (!reader) return 0;
  // Neither program's screens call Summarize, and it walks the whole archive
  // once more, so only every other input size runs it first.
  if (size % 2 == 1) {
    reader->Summarize();
    if (reader->AtEnd || reader->Quiet) std::abort();  // it leaves the reader ready
  }
  std::vector<std::string> lines = sb::ArchiveInfoLines(*reader);
  // An empty line and two heading lines before the members, an empty line
  // and the properties after them. No walk lists more members than the file
  // has room for headers of its kind. (The count of members changes the
  // walk line's words, not whether it is there.)
  std::size_t around = 4 + sb::PropertyLines(*reader, {}).size();
  if (lines.size() < around) std::abort();
  // No walk lists more members than the file has room for.
  std::size_t bound = size / reader->ThisKind().SmallestMember + 1;
  if (lines.size() - around > bound) std::abort();
  std::size_t total = 0;
  for (const std::string& line : lines) total += sb::Cp437ToUtf8(line).size();
  // The print lines (a second walk) are valid UTF-8 whatever the names hold.
  sb::ForEachArchiveInfoLine(
      *reader, true,
      [](std::string_view line) {
        if (!sb::DecodeUtf8(line)) std::abort();
      },
      sb::LineText::Utf8);
  volatile std::size_t sink = total;
  (void)sink;
  return 0;
}
