// What ImportVendInfo makes of a VENDDATA record once the unpacker has
// delivered it: the variant that a "DESCLEN:" option chooses and the bytes
// written to "{SB}". The input is the option's value, a line end, and the
// record (zero-filled to its 9116 bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "describer/description_import.h"
#include "describer/error_window.h"
#include "describer/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  const char* newline = static_cast<const char*>(std::memchr(text, '\n', size));
  std::size_t valueLength = newline ? static_cast<std::size_t>(newline - text) : size;
  std::string value(text, std::min<std::size_t>(valueLength, sb::ParameterMax));
  std::size_t start = newline ? valueLength + 1 : size;

  std::array<std::uint8_t, sb::VendDataSize> record{};
  std::memcpy(record.data(), data + start, std::min(size - start, record.size()));

  int n = sb::ChosenVendVariant(sb::CommandLine({"VENDINFO.DIZ", "/DESCLEN:" + value}));
  if (n < 0 || n > sb::VendVariantCount) std::abort();
  for (int variant = 0; variant <= sb::VendVariantCount + 1; ++variant) {
    std::string bytes = sb::VendVariantBytes(record, variant);
    if (variant < 1 || variant > sb::VendVariantCount) {
      if (!bytes.empty()) std::abort();
      continue;
    }
    // The text and its zero byte, never more than the record's room for it.
    const sb::VendVariant& room = sb::VendVariants[variant - 1];
    if (bytes.empty() || bytes.size() > sb::VendTextMax + 1) std::abort();
    if (room.Offset + bytes.size() > record.size()) std::abort();
    if (bytes.size() <= sb::VendTextMax && bytes.back() != '\0') std::abort();
  }
  return 0;
}
