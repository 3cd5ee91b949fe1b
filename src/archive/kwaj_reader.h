// Files packed by the later MS-DOS COMPRESS.EXE (KWAJ): one member, the
// original file, under the name its header may keep.
#pragma once

#include <array>
#include <cstdint>

#include "archive/archive_reader.h"

namespace sb {

class KwajReader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  KwajReader();
  void FirstEntry() override;
  void NextEntry() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);

  // The signature, the method, the data's offset and the flags.
  static constexpr std::uint32_t FixedSize = 14;

 private:
  // The fixed part and the optional fields before the name: the size (4),
  // the unknown word (2), a counted field (2 and up to 65535), the name (9)
  // and extension (4).
  bool dataMissing_ = false;
  std::array<std::uint8_t, FixedSize + 4 + 2 + 2 + 65535 + 9 + 4> header_{};
};

}  // namespace sb
