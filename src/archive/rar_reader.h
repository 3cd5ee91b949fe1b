// RAR archives, plain or self-extracting: the layout of RAR 1.3 and 1.4, the
// block layout of RAR 1.5 to 4.x and the layout of RAR 5.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "archive/archive_reader.h"
#include "common/byte_reader.h"
#include "decode/rar_methods.h"

namespace sb {

class RarReader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  RarReader();
  void FirstEntry() override;
  void NextEntry() override;
  void Summarize() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);

  enum class Format : std::uint8_t { Rar14, Rar15, Rar50 };
  Format ArchiveFormat() const { return format_; }

 private:
  // The archive that starts at offset at of bytes, when its marker and (for
  // a self-extractor, checked) main header are there.
  bool FindAt(std::span<const std::uint8_t> bytes, std::size_t at, bool checked);
  // Where an archive found by FindAt (checked) starts below limit.
  std::optional<std::size_t> SearchIn(std::span<const std::uint8_t> bytes, std::size_t limit);

  void NextRar14();
  void NextRar15();
  void NextRar50();
  // The first three letters (at most) of the name of the service block
  // whose header, read at at, is header.
  std::string ServiceName(const ByteReader& header, std::int64_t at);
  // Whether a service block named "AV" lies among the blocks from at on.
  bool ServiceAuthenticityFrom(std::int64_t at);
  void FillRar15(const ByteReader& header, std::uint16_t flags, std::uint16_t size);
  void FillRar50(const ByteReader& header, std::size_t at, std::size_t extraStart,
                 std::size_t headerEnd, std::uint64_t dataSize);

  // The comment block of RAR 1.5 to 2.x at at, of size bytes.
  void ReadOldComment(std::int64_t at, std::uint16_t size);
  // Keeps the comment whose packed bytes lie at at, unpacked (and checked
  // against crc, of crcBits bits, 0 for none) where they are packed.
  void KeepRarComment(std::int64_t at, std::uint64_t packedSize, std::uint64_t unpackedSize,
                      decode::RarMethodFields fields, std::uint32_t crc, unsigned crcBits);

  Format format_ = Format::Rar15;
  bool authenticity_ = false;
};

}  // namespace sb
