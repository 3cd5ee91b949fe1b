// MDCD archives, whose headers hold a member's directory and name as
// length-prefixed texts.
#pragma once

#include <array>
#include <cstdint>

#include "archive/archive_reader.h"

namespace sb {

class MdcdReader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  MdcdReader();
  void FirstEntry() override;
  void NextEntry() override;
  void Summarize() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);

 private:
  std::array<std::uint8_t, 122> header_{};
};

}  // namespace sb
