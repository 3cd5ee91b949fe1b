// Archives of the Hyper packer, whose member headers start 1Ah "HP" or 1Ah
// "ST".
#pragma once

#include <array>
#include <cstdint>

#include "archive/archive_reader.h"

namespace sb {

class HypReader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  HypReader();
  void FirstEntry() override;
  void NextEntry() override;
  void Summarize() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);

 private:
  // Reads the member header at Position and moves on; false when there was
  // no whole header to read.
  bool ReadMember();
  // The 22 fixed bytes and a name of up to 255.
  std::array<std::uint8_t, 277> header_{};
};

}  // namespace sb
