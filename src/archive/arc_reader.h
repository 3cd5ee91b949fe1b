// ARC archives and the PAK and ARC7 archives that extend them.
#pragma once

#include <array>
#include <cstdint>

#include "archive/archive_reader.h"

namespace sb {

class ArcReader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  ArcReader();
  void FirstEntry() override;
  void NextEntry() override;
  void Summarize() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);

 private:
  std::array<std::uint8_t, 29> header_{};
};

}  // namespace sb
