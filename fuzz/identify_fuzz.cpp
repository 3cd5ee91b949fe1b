// Identify on arbitrary bytes, with the lines nc_sb --print makes of the
// result. The kinds that re-open the file (JPEG, TIFF, TrueType, WordPerfect)
// read the same bytes from memory.
#include <cstddef>
#include <cstdint>

#include "common/cp437.h"
#include "support/fuzz_support.h"
#include "tui/info_lines.h"

namespace {

// Some kinds test the extension as well as the bytes, and the fallback looks
// the extension up in SORBEL.DAT. The input's last byte picks the name, so
// one identification per input covers them all while the whole input stays
// the file.
constexpr const char* Names[] = {"INPUT.MOD", "INPUT.ROL", "INPUT.DBF", "input.txt"};
constexpr std::size_t NameCount = sizeof Names / sizeof Names[0];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sbfuzz::LoadShippedExtTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* name = Names[size == 0 ? 0 : data[size - 1] % NameCount];
  static host::FileHead file;
  file.Open(sbfuzz::ServeInput(name, data, size));
  for (const std::string& line : sb::IdentifyAndComposeFileInfo(file, name)) {
    volatile std::size_t length = sb::Cp437ToUtf8(line).size();
    (void)length;
  }
  return 0;
}
