// The unpacker file (SB_UNPACK.DAT) on arbitrary bytes, then the arguments
// every row would give its unpacker for an upload with an awkward name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "describer/unpacker_table.h"
#include "support/fuzz_support.h"

namespace {

const std::string Archive = "/up load/-x $T;$(rm -rf)'\"*.zip";
const std::string Directory = "/work/$TMP$/";

void CheckRow(const sb::UnpackerEntry& entry) {
  if (entry.FlatTemplate.size() > sb::FlatTemplateMax) std::abort();
  std::vector<std::string> arguments =
      sb::BuildArguments(entry.FlatTemplate.view(), Archive, Directory);
  // The archive's path always reaches the unpacker inside one argument.
  bool found = false;
  for (const std::string& argument : arguments) {
    if (argument.empty()) std::abort();  // blanks only separate
    found |= argument.find(Archive) != std::string::npos;
  }
  if (entry.FlatTemplate.view().find("$F") != std::string_view::npos && !found) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sb::UnpackerTable table;
  sb::UnpackLimits limits;
  sb::SetBuiltInUnpackers(table);
  sb::LoadUnpackerFile(table, limits, sbfuzz::ServeInput(sb::UnpackerFileName, data, size));
  for (const sb::ReaderKind* kind : sb::ArchiveKinds) {
    if (const sb::UnpackerEntry* entry = sb::UnpackerFor(table, kind->Name)) CheckRow(*entry);
  }
  CheckRow(table.VendInfo);
  return 0;
}
