/*
 * Places fuzz inputs in the host layer's memory files under InputDir and fills the shared
 * extension table from the source tree's data directory, fixed at build time.
 */
#include "support/fuzz_support.h"

#include "host/memory_file.h"
#include "ident/ext_table.h"

namespace sbfuzz {

std::string ServeInput(std::string_view name, const std::uint8_t* data, std::size_t size) {
  std::string path(InputDir);
  path += name;
  host::SetMemoryFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  return path;
}

std::string DataDir() {
  return std::string(SB_SOURCE_DIR) + "/data/";
}

void LoadShippedExtTable() {
  sb::ExtTable.LoadFrom(DataDir());
}

}  // namespace sbfuzz
