#include "describer/file_utils.h"

#include "host/file_ops.h"

namespace sb {

std::string NameExt(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string NameOnly(std::string_view path) {
  std::string name = NameExt(path);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::string DirOnly(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

bool FileExists(const std::string& path) {
  return host::PathExists(path);
}

}  // namespace sb
