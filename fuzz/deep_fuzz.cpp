// The deep examination (nc_sb --deep) on arbitrary bytes: every member of
// an archive decoded in memory and examined, archives inside archives, in
// both record forms. The records must be whole JSON lines (one per member
// at most, plus the file's own), and every text line valid UTF-8; small
// bounds keep each input fast.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive/archive_registry.h"
#include "common/cp437.h"
#include "examine/deep_examine.h"
#include "examine/examination.h"
#include "examine/json_record.h"
#include "examine/text_record.h"
#include "host/file_head.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static host::FileHead file;
  static sb::ArchiveDetector detector;
  sb::DeepBounds bounds;
  bounds.Depth = 3;
  bounds.Bytes = 8u << 20;
  bounds.Members = 200;
  sb::ExamineOptions options;
  options.Test.emplace();
  options.Test->maxDictionary = 8u << 20;
  file.Open(sbfuzz::ServeInput("ARCHIVE.ZIP", data, size));

  // JSON: each record one line, the members' after the file's.
  std::string json;
  std::string after;
  {
    sb::DeepExaminer deep(bounds, sb::MakeJsonWriter());
    sb::JsonRecordWriter writer(json);
    deep.Examine(file, "ARCHIVE.ZIP", options, writer, &detector, after);
  }
  if (json.empty() || json.back() != '\n' || json.find('\n') != json.size() - 1) std::abort();
  std::size_t records = 0;
  for (char c : after) records += c == '\n';
  if (!after.empty() && after.back() != '\n') std::abort();
  if (records > bounds.Members * 50 + 1000) std::abort();
  if (!sb::DecodeUtf8(json) || !sb::DecodeUtf8(after)) std::abort();

  // Text: every line valid UTF-8, the members headed by where they lie.
  std::string text;
  sb::LineSink out = [&text](std::string_view line) {
    if (!sb::DecodeUtf8(line)) std::abort();
    text += line;
    text += '\n';
  };
  sb::LineSink err = [](std::string_view) {};
  sb::TextStyle style{sb::LineText::Utf8, true, true, true};
  sb::TextRecordWriter writer(style, out, err);
  std::string nested;
  {
    sb::DeepExaminer deep(bounds, sb::MakeTextWriter(style));
    deep.Examine(file, "ARCHIVE.ZIP", options, writer, &detector, nested);
  }
  if (!sb::DecodeUtf8(nested)) std::abort();
  if (!nested.empty() && nested.compare(0, 4, "==> ") != 0) std::abort();
  file.Close();
  return 0;
}
