// ZOO archives: an archive header and a chain of directory entries.
#pragma once

#include <array>
#include <cstdint>

#include "archive/archive_reader.h"

namespace sb {

class ZooReader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  ZooReader();
  void FirstEntry() override;
  void NextEntry() override;
  void Summarize() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);

 private:
  // Where FirstEntry found the archive header; the chain's offsets count
  // from here.
  std::int64_t archiveStart_ = 0;
  std::array<std::uint8_t, 51> entry_{};
};

}  // namespace sb
