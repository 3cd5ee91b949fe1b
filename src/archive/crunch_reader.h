// Single files crunched by CP/M's CRUNCH (LZW, 76 FE) or packed by CrLZH
// (76 FD): one member, the original file.
#pragma once

#include <cstdint>

#include "archive/archive_reader.h"

namespace sb {

class CrunchReader : public ArchiveReader {
 public:
  CrunchReader();
  void FirstEntry() override;
  void NextEntry() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);
};

}  // namespace sb
