/*
 * Turns one file into the lines shown for it. Where an archive reader is found, its listing is
 * passed on line by line; otherwise the file is identified and its description set out under its
 * name. The functions that return a vector skip the archive test and give the description alone.
 * Those that take a sink build the description lines in one reused string, so a sink must copy
 * what it keeps.
 */
#include "viewer/info_lines.h"

#include "archive/archive_lines.h"
#include "archive/archive_registry.h"
#include "common/cp437.h"
#include "ident/file_kind.h"
#include "ident/identify.h"

namespace sb {

namespace {

// The "(File info)" lines one by one, each built in line (which the caller
// may reuse) and handed to take.
template <typename Take>
void EachFileInfoLine(std::string_view name, const DescriptionBlock& description, bool unknownLine,
                      std::string& line, const Take& take) {
  line.clear();
  take(line);
  line = " ";
  line += name;
  line += ':';
  take(line);
  // An empty first line counts as no description, whatever the later ones hold. Without
  // unknownLine such a file gets just the blank line and its name.
  if (unknownLine && description[1].empty()) {
    line = "    Unknown filetype. No information.";
    take(line);
    return;
  }
  for (std::size_t number = 1; number <= DescriptionLineCount; ++number) {
    if (description[number].empty()) continue;
    line = "    ";
    line += description[number].view();
    take(line);
  }
}

}  // namespace

std::vector<std::string> FileInfoLines(const std::string& name, const DescriptionBlock& description,
                                       bool unknownLine) {
  std::vector<std::string> lines;
  std::string line;
  EachFileInfoLine(name, description, unknownLine, line,
                   [&lines](const std::string& text) { lines.push_back(text); });
  return lines;
}

// The two parts are joined with no separator, so "docs/" and "a.txt" identify "docs/a.txt" while
// the heading shows "a.txt".
std::vector<std::string> IdentifyAndComposeFileInfo(const std::string& directory,
                                                    const std::string& name, bool unknownLine) {
  return FileInfoLines(name, Identify(directory + name).Lines, unknownLine);
}

std::vector<std::string> IdentifyAndComposeFileInfo(const host::FileHead& file,
                                                    const std::string& name, bool unknownLine) {
  return FileInfoLines(name, Identify(file).Lines, unknownLine);
}

void ForEachInfoLine(const host::FileHead& file, std::string_view name, const LineSink& take,
                     LineText text, ArchiveDetector* detector, InfoSource* source) {
  // Owns the reader when no detector is given, and so must outlive the listing below.
  std::unique_ptr<ArchiveReader> made;
  ArchiveReader* reader = nullptr;
  if (detector != nullptr) {
    reader = detector->Detect(file);
  } else {
    made = DetectArchive(file);
    reader = made.get();
  }
  if (reader != nullptr) {
    // Filled in before the first line goes out, so take can already rely on it.
    if (source != nullptr) *source = {true, reader->ShortName.str()};
    ForEachArchiveInfoLine(*reader, true, take, text);
    return;
  }
  Identification found = Identify(file);
  if (source != nullptr) *source = {false, KindName(found)};
  // Lines of plain ASCII (most) are the same in UTF-8.
  std::string line;
  EachFileInfoLine(name, found.Lines, true, line, [&](const std::string& cp437) {
    if (text == LineText::Utf8 && PlainAsciiLength(cp437) != cp437.size()) {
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

}  // namespace sb
