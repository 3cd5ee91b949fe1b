// DWC archives, whose directory lies at the end of the file before a trailer
// that ends in "DWC".
#pragma once

#include <array>
#include <cstdint>

#include "archive/archive_reader.h"

namespace sb {

class DwcReader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  DwcReader();
  void FirstEntry() override;
  void NextEntry() override;
  void Summarize() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);

 private:
  std::array<std::uint8_t, 34> entry_{};
  std::int64_t trailerAt_ = 0;  // where the directory ends
};

}  // namespace sb
