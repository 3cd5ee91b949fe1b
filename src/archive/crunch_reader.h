// Single files crunched by CP/M's CRUNCH (LZW, 76 FE) or packed by CrLZH
// (76 FD): one member, the original file.
#pragma once

#include <cstdint>

#include "archive/cpm_file_reader.h"

namespace sb {

class CrunchReader : public CpmFileReader {
 public:
  static const ReaderKind Kind;
  CrunchReader();
  static bool MayBe(DetectHead head, std::uint16_t count);
};

}  // namespace sb
