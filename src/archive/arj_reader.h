// ARJ archives, plain or self-extracting: the main header's security flags,
// then the members' local headers.
#pragma once

#include <cstdint>

#include "archive/archive_reader.h"
#include "common/byte_reader.h"

namespace sb {

class ArjReader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  ArjReader();
  void FirstEntry() override;
  void NextEntry() override;
  void Summarize() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);

 private:
  // The offset after the basic header at start (basic size bytes after its
  // first 4), its CRC and the extended headers that follow it.
  std::int64_t HeaderEnd(std::int64_t start, std::uint16_t basicSize);
  // The archive's comment, from the main header (whose first 34 bytes are
  // header) at Position.
  void ReadMainComment(const ByteReader& header);
  // What a Unix special entry's first extended header names it.
  EntryType UnixSpecialType(std::int64_t start, std::uint16_t basicSize);
};

}  // namespace sb
