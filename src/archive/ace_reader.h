// ACE archives of ACE 1.x and 2.x, plain or self-extracting.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "archive/archive_reader.h"

namespace sb {

class AceReader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  AceReader();
  void FirstEntry() override;
  void NextEntry() override;
  void Summarize() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);

 private:
  // An archive whose main header, of a right CRC, starts at offset at of
  // bytes.
  bool MainHeaderAt(std::span<const std::uint8_t> bytes, std::size_t at) const;
  // Where an archive of a right main header starts below limit.
  std::optional<std::size_t> SearchIn(std::span<const std::uint8_t> bytes, std::size_t limit) const;
  void FillEntry(const std::uint8_t* header, std::size_t got, std::uint16_t size,
                 std::uint16_t flags, std::int64_t packedSize);

  bool authenticity_ = false;
};

}  // namespace sb
