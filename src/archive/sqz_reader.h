// SQZ archives of the Squeeze archiver, with their security flag and volume
// label.
#pragma once

#include <array>
#include <cstdint>

#include "archive/archive_reader.h"

namespace sb {

class SqzReader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  SqzReader();
  void FirstEntry() override;
  void NextEntry() override;
  void Summarize() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);

 private:
  // Each step works on the 256 bytes at Position: the longest file header
  // and more of a block than any field needs.
  std::array<std::uint8_t, 256> block_{};
};

}  // namespace sb
