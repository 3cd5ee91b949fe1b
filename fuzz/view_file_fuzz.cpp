// The text view's line handling (ShowViewFile) on arbitrary bytes: the DOS
// text lines read into the list as the "(View file)" window shows them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "describer/describer_screens.h"
#include "host/file.h"
#include "support/fuzz_support.h"
#include "tui/text_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sb::ControlCount = 0;
  sb::TextList list;
  list.Init(sb::ViewCapacity);
  host::TextReader reader;
  if (!reader.Open(sbfuzz::ServeInput("VIEW.TXT", data, size))) std::abort();
  bool shown = sb::ReadViewLines(reader, list);
  if (list.Count > sb::ViewCapacity) std::abort();
  if (shown) {
    for (std::uint16_t i = 0; i < list.Count; ++i) {
      const std::string& line = list.Line(i);
      if (line.size() > sb::ViewLineMax) std::abort();
      // Tabs and form feeds are gone, other control characters show as ".".
      for (char c : line) {
        if (c != '\0' && static_cast<unsigned char>(c) < 0x20) std::abort();
      }
    }
  }
  list.Done();
  return 0;
}
