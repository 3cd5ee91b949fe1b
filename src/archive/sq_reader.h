// Single files squeezed by CP/M's SQ (and the later squeezers that keep its
// header), and by DOS's SQ2 (FA FF), whose header also keeps a date: one
// member, the original file.
#pragma once

#include <cstdint>

#include "archive/cpm_file_reader.h"

namespace sb {

class SqReader : public CpmFileReader {
 public:
  static const ReaderKind Kind;
  SqReader();
  static bool MayBe(DetectHead head, std::uint16_t count);
};

}  // namespace sb
