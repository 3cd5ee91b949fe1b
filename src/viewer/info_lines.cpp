#include "viewer/info_lines.h"

#include "archive/archive_lines.h"
#include "archive/archive_registry.h"
#include "common/cp437.h"
#include "ident/file_kind.h"
#include "ident/identify.h"

namespace sb {

std::vector<std::string> FileInfoLines(const std::string& name, bool unknownLine) {
  std::vector<std::string> lines;
  lines.emplace_back();
  lines.push_back(" " + name + ":");
  if (unknownLine && DescriptionLines[1].empty()) {
    lines.emplace_back("    Unknown filetype. No information.");
    return lines;
  }
  for (std::size_t number = 1; number <= DescriptionLineCount; ++number) {
    if (!DescriptionLines[number].empty()) lines.push_back("    " + DescriptionLines[number].str());
  }
  return lines;
}

std::vector<std::string> IdentifyAndComposeFileInfo(const std::string& directory,
                                                    const std::string& name, bool unknownLine) {
  DescriptionLines.Clear();
  Identify(directory + name);
  return FileInfoLines(name, unknownLine);
}

void ForEachInfoLine(const std::string& directory, const std::string& name, const LineSink& take,
                     LineText text) {
  ArchiveReader* reader = nullptr;
  if (DetectArchive(directory + name, reader)) {
    ForEachArchiveInfoLine(*reader, true, take, text);
    return;
  }
  for (const std::string& line : IdentifyAndComposeFileInfo(directory, name)) {
    if (text == LineText::Utf8) {
      take(Cp437ToUtf8(line));
    } else {
      take(line);
    }
  }
}

}  // namespace sb
