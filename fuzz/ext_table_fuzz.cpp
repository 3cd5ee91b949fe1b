// The SORBEL.DAT loader on arbitrary bytes, then the fallback's lookups.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ident/ext_table.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sb::ExtTableData table;
  table.LoadFrom(sbfuzz::ServeInput("SORBEL.DAT", data, size), std::string(sbfuzz::InputDir));
  if (table.ExtCount() > sb::MaxExtEntries) std::abort();
  for (std::size_t number = 1; number <= table.ExtCount(); ++number) {
    const sb::ExtEntry& entry = table.Entry(static_cast<std::uint16_t>(number));
    if (entry.Ext.size() != 3 || entry.Text.size() > sb::ExtTextMax) std::abort();
  }
  // The last entry with a key wins, so a lookup never finds an earlier one.
  if (std::size_t count = table.ExtCount(); count > 0) {
    for (std::size_t number : {std::size_t{1}, count / 2 + 1, count}) {
      if (table.FindExt(table.Entry(static_cast<std::uint16_t>(number)).Ext) < number) std::abort();
    }
  }
  table.FindExt(sb::ExtensionKey("/dir/NAME.TXT"));
  return 0;
}
