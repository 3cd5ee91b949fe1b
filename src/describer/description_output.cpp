#include "describer/description_output.h"

#include "describer/description_filter.h"
#include "describer/description_target.h"
#include "host/file.h"
#include "host/output_file.h"
#include "ident/identify.h"

namespace sb {

void IdentifyFile(const std::string& path, bool refuseLinks) {
  DescriptionLines.Clear();
  if (refuseLinks) {
    host::RefuseLinks noLinks;
    IdentifyIntoLines(path);
  } else {
    IdentifyIntoLines(path);
  }
}

void IdentifyFile(const host::FileHead& file) {
  DescriptionLines.Clear();
  Identification found = Identify(file);
  if (found.Identified) DescriptionLines = found.Lines;
}

bool WriteDescriptionLines(const std::string& path) {
  std::vector<std::string> lines;
  for (std::size_t number = 1; number <= DescriptionLineCount; ++number)
    if (!DescriptionLines[number].empty()) lines.push_back(DescriptionLines[number].str());
  return WriteLines(path, lines);
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  host::OutputFile output;
  if (!CreateDescription(output, path)) return false;
  bool written = true;
  for (const std::string& line : lines) {
    // The lines may hold a file's own bytes (a title, a name): no control
    // byte of theirs reaches the description.
    if (!output.Write(WithoutControlBytes(line) + "\r\n")) written = false;
  }
  if (!output.Close()) written = false;
  return written;
}

}  // namespace sb
