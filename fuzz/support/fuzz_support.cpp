/*
 * Wraps an input's bytes, without copying them, as a source with a made-up path, and loads the
 * extension table from the build's source tree.
 */
#include "support/fuzz_support.h"

#include "ident/ext_table.h"

namespace sbfuzz {

host::ByteSource ServeInput(std::string_view name, const std::uint8_t* data, std::size_t size) {
  std::string path(InputDir);
  path += name;
  return host::ByteSource::Borrowed({data, size}, std::move(path));
}

std::string DataDir() {
  return std::string(SB_SOURCE_DIR) + "/data/";
}

void LoadShippedExtTable() {
  sb::ExtTable.LoadFrom(DataDir());
}

}  // namespace sbfuzz
