#include "viewer/print_mode.h"

#include "common/helpers.h"
#include "host/file_ops.h"
#include "viewer/info_lines.h"

namespace sb {

namespace {

void PrintLines(const std::string& path, std::ostream& out) {
  std::string name(HostNamePart(path));
  std::string directory = path.substr(0, path.size() - name.size());
  ForEachInfoLine(
      directory, name, [&out](std::string_view line) { out << line << '\n'; }, LineText::Utf8);
}

}  // namespace

int PrintFileInfo(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
  int exitCode = 0;
  bool first = true;
  for (const std::string& path : files) {
    if (!host::PathExists(path)) {
      err << "File " << path << " not found.\n";
      exitCode = 1;
      continue;
    }
    if (files.size() > 1) {
      if (!first) out << '\n';
      out << "==> " << path << " <==\n";
    }
    first = false;
    PrintLines(path, out);
  }
  out.flush();
  return exitCode;
}

}  // namespace sb
