// Single files squeezed by CP/M's SQ (and the later squeezers that keep its
// header): one member, the original file.
#pragma once

#include <cstdint>

#include "archive/archive_reader.h"

namespace sb {

class SqReader : public ArchiveReader {
 public:
  SqReader();
  void FirstEntry() override;
  void NextEntry() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);
};

}  // namespace sb
