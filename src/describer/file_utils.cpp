#include "describer/file_utils.h"

#include "common/helpers.h"
#include "host/dir_search.h"
#include "tui/path_text.h"

namespace sb {

// On the host the describer's path parts are those of the shared path
// routines: no drive, no 8.3 cut.
std::string NameExt(std::string_view path) {
  return NameOf(path);
}

std::string NameOnly(std::string_view path) {
  std::string name = NameOf(path);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

bool FileExists(const std::string& path) {
  return !path.empty() && host::SpecExists(path);
}

}  // namespace sb
