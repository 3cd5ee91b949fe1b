// Files packed by MS-DOS COMPRESS.EXE (SZDD, FILE.EX_): one member, the
// original file, named after the packed file with its last character put
// back from the header.
#pragma once

#include <array>
#include <cstdint>

#include "archive/archive_reader.h"

namespace sb {

class SzddReader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  SzddReader();
  void FirstEntry() override;
  void NextEntry() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);

  // The signature, the mode, the name's last character and the size.
  static constexpr std::uint32_t HeaderSize = 14;

 private:
  std::array<std::uint8_t, HeaderSize> header_{};
};

}  // namespace sb
