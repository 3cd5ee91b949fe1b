#include "viewer/print_mode.h"

#include "common/helpers.h"
#include "host/file_head.h"
#include "host/file_ops.h"
#include "viewer/info_lines.h"

namespace sb {

namespace {

void PrintLines(const host::FileHead& file, ArchiveDetector& detector, std::ostream& out) {
  std::string name(HostNamePart(file.Path()));
  ForEachInfoLine(
      file, name, [&out](std::string_view line) { out << line << '\n'; }, LineText::Utf8,
      &detector);
}

}  // namespace

int PrintFileInfo(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
  int exitCode = 0;
  bool first = true;
  // One open per file, and its start read once into a buffer that serves
  // every file; whether the path exists at all is asked only of a file
  // that would not open.
  host::FileHead file;
  ArchiveDetector detector;
  for (const std::string& path : files) {
    if (!file.Open(path) && !host::PathExists(path)) {
      err << "File " << path << " not found.\n";
      exitCode = 1;
      continue;
    }
    if (files.size() > 1) {
      if (!first) out << '\n';
      out << "==> " << path << " <==\n";
    }
    first = false;
    PrintLines(file, detector, out);
    file.Close();
  }
  out.flush();
  return exitCode;
}

}  // namespace sb
