// LHarc, LHA and LArc archives, plain or self-extracting: level 0 and 1
// member headers, and the level 2 headers of today's archivers.
#pragma once

#include <cstdint>

#include "archive/archive_reader.h"
#include "common/byte_reader.h"

namespace sb {

class LhaReader : public ArchiveReader {
 public:
  LhaReader();
  void FirstEntry() override;
  void NextEntry() override;
  void Summarize() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;

 private:
  void ReadLevel2(const ByteReader& fixed);
};

}  // namespace sb
