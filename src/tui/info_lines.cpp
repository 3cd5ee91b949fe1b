#include "tui/info_lines.h"

#include <algorithm>
#include <array>

#include "archive/archive_lines.h"
#include "archive/archive_registry.h"
#include "common/cp437.h"
#include "ident/file_kind.h"
#include "ident/identify.h"

namespace sb {

namespace {

// The "(File info)" lines one by one, each handed to take. The name's line
// is built in line (which the caller may reuse); a description line is put
// together on the stack, so that a file's lines cost no allocation.
template <typename Take>
void EachFileInfoLine(std::string_view name, const DescriptionBlock& description, bool unknownLine,
                      std::string& line, const Take& take) {
  take(std::string_view());
  line = " ";
  line += name;
  line += ':';
  take(std::string_view(line));
  if (unknownLine && description[1].empty()) {
    take(std::string_view("    Unknown filetype. No information."));
    return;
  }
  constexpr std::string_view Indent = "    ";
  // A description line holds at most MaxLength bytes: the buffer takes any.
  std::array<char, Indent.size() + DescriptionLine::MaxLength> indented;
  std::copy(Indent.begin(), Indent.end(), indented.begin());
  for (std::size_t number = 1; number <= DescriptionLineCount; ++number) {
    std::string_view text = description[number].view();
    if (text.empty()) continue;
    std::copy(text.begin(), text.end(), indented.begin() + Indent.size());
    take(std::string_view(indented.data(), Indent.size() + text.size()));
  }
}

}  // namespace

std::vector<std::string> FileInfoLines(const std::string& name, const DescriptionBlock& description,
                                       bool unknownLine) {
  std::vector<std::string> lines;
  std::string line;
  EachFileInfoLine(name, description, unknownLine, line,
                   [&lines](std::string_view text) { lines.emplace_back(text); });
  return lines;
}

std::vector<std::string> IdentifyAndComposeFileInfo(const std::string& directory,
                                                    const std::string& name, bool unknownLine) {
  return FileInfoLines(name, Identify(directory + name).Lines, unknownLine);
}

std::vector<std::string> IdentifyAndComposeFileInfo(const host::FileHead& file,
                                                    const std::string& name, bool unknownLine) {
  return FileInfoLines(name, Identify(file).Lines, unknownLine);
}

void ForEachInfoLine(const host::FileHead& file, std::string_view name, const LineSink& take,
                     LineText text, ArchiveDetector* detector, InfoSource* source, InfoTest* test) {
  std::unique_ptr<ArchiveReader> made;
  ArchiveReader* reader = nullptr;
  if (detector != nullptr) {
    reader = detector->Detect(file);
  } else {
    made = DetectArchive(file);
    reader = made.get();
  }
  if (reader != nullptr) {
    if (source != nullptr) *source = {true, std::string(reader->ThisKind().Name)};
    if (test == nullptr) {
      ForEachArchiveInfoLine(*reader, true, take, text);
      return;
    }
    FileHeadBytes bytes(file);
    ArchiveTest tested(reader->ThisKind(), bytes, test->Limits);
    ForEachArchiveInfoLine(*reader, true, take, text, &tested);
    tested.ForEachLine(text, take);
    test->Verdict = tested.Verdict(reader->WalkEnded());
    return;
  }
  Identification found = Identify(file);
  if (source != nullptr) *source = {false, std::string(found.Name)};
  // Lines of plain ASCII (most) are the same in UTF-8.
  std::string line;
  EachFileInfoLine(name, found.Lines, true, line, [&](std::string_view cp437) {
    if (text == LineText::Utf8 && !IsPlainAscii(cp437)) {
      take(Cp437ToUtf8(cp437));
    } else {
      take(cp437);
    }
  });
}

void ForEachInfoLine(const std::string& directory, const std::string& name, const LineSink& take,
                     LineText text) {
  host::FileHead file;
  file.Open(directory + name);
  ForEachInfoLine(file, name, take, text);
}

void ExamineBytes(const host::ByteSource& source, std::string_view name, const LineSink& take,
                  LineText text, ArchiveDetector* detector, InfoSource* kind, InfoTest* test) {
  host::FileHead file;
  file.Open(source);
  ForEachInfoLine(file, name, take, text, detector, kind, test);
}

}  // namespace sb
