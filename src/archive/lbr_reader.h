// CP/M libraries (LBR): a directory of 32-byte entries in 128-byte sectors
// before the members, with the dates and pad counts of the later layout.
// Members that are squeezed, crunched or CrLZH files are named after the
// original name in their own header.
#pragma once

#include <cstdint>

#include "archive/archive_reader.h"
#include "decode/decoder.h"

namespace sb {

class LbrReader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  LbrReader();
  void FirstEntry() override;
  void NextEntry() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);

  // Decodes one member over its sectors: a stored one checked by the CRC-16
  // of its directory entry (none where that is 0), a squeezed, crunched or
  // CrLZH one by its own header's method and the sum it keeps.
  static decode::Outcome DecodeMember(const ArchiveEntry& entry, decode::PackedInput& packed,
                                      decode::Sink& sink, const decode::Limits& limits);

 private:
  void FillMember(const std::uint8_t* bytes);

  // Where the directory ends: the sectors that its own entry gives, or the
  // end of the file.
  std::int64_t directoryEnd_ = 0;
};

}  // namespace sb
