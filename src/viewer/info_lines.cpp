#include "viewer/info_lines.h"

#include "archive/archive_lines.h"
#include "archive/archive_registry.h"
#include "common/cp437.h"
#include "ident/file_kind.h"
#include "ident/identify.h"

namespace sb {

std::vector<std::string> FileInfoLines(const std::string& name, const DescriptionBlock& description,
                                       bool unknownLine) {
  std::vector<std::string> lines;
  lines.emplace_back();
  lines.push_back(" " + name + ":");
  if (unknownLine && description[1].empty()) {
    lines.emplace_back("    Unknown filetype. No information.");
    return lines;
  }
  for (std::size_t number = 1; number <= DescriptionLineCount; ++number) {
    if (!description[number].empty()) lines.push_back("    " + description[number].str());
  }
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

void ForEachInfoLine(const host::FileHead& file, const std::string& name, const LineSink& take,
                     LineText text, ArchiveDetector* detector, InfoSource* source) {
  std::unique_ptr<ArchiveReader> made;
  ArchiveReader* reader = nullptr;
  if (detector != nullptr) {
    reader = detector->Detect(file);
  } else {
    made = DetectArchive(file);
    reader = made.get();
  }
  if (reader != nullptr) {
    if (source != nullptr) *source = {true, reader->ShortName.str()};
    ForEachArchiveInfoLine(*reader, true, take, text);
    return;
  }
  Identification found = Identify(file);
  if (source != nullptr) *source = {false, KindName(found)};
  for (const std::string& line : FileInfoLines(name, found.Lines)) {
    if (text == LineText::Utf8) {
      take(Cp437ToUtf8(line));
    } else {
      take(line);
    }
  }
}

void ForEachInfoLine(const std::string& directory, const std::string& name, const LineSink& take,
                     LineText text) {
  host::FileHead file;
  file.Open(directory + name);
  ForEachInfoLine(file, name, take, text);
}

}  // namespace sb
