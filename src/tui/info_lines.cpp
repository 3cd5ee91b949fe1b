/*
 * Turns a file into the text lines that describe it, by two routes. The functions that return a
 * vector collect the description lines found by identification. The others run Examine, whose
 * writer passes lines to the caller's sink; the forms taking a path or a byte source just open a
 * FileHead and hand it on, so examining happens in one place.
 */
#include "tui/info_lines.h"

#include "examine/examination.h"
#include "examine/text_record.h"
#include "ident/identify.h"

namespace sb {

std::vector<std::string> FileInfoLines(const std::string& name, const DescriptionBlock& description,
                                       bool unknownLine) {
  std::vector<std::string> lines;
  std::string line;
  // Each text is copied into a string of its own, so the result does not depend on the local line.
  ForEachFileInfoLine(name, description, unknownLine, line,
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
  ExamineOptions options;
  if (test != nullptr) options.Test = test->Limits;
  LineSink none = [](std::string_view) {};
  TextRecordWriter writer(TextStyle{text}, take, none);
  Examination found = Examine(file, name, options, writer, detector);
  // The kind's name is copied so that it outlasts found.
  if (source != nullptr) *source = {found.Archive.has_value(), std::string(found.KindName())};
  // Without an archive the caller's Verdict stays as it was, so it must start empty to read as
  // none.
  if (test != nullptr && found.Archive) test->Verdict = found.Tested();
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
