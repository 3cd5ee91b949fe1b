// ZIP archives, plain or self-extracting, listed from their local headers.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "archive/archive_reader.h"
#include "common/byte_reader.h"

namespace sb {

class ZipReader : public ArchiveReader {
 public:
  ZipReader();
  void FirstEntry() override;
  void NextEntry() override;
  void Summarize() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;

 private:
  // What a central directory record says of the member whose local header
  // is at a file offset.
  struct CentralSizes {
    std::uint32_t Crc;
    std::int32_t CompSize;
    std::int32_t OrigSize;
  };

  void ReadRecord(bool first);
  void ReadMember(const ByteReader& header);
  void ReadCentralRecord(const ByteReader& header);
  std::optional<CentralSizes> FindCentralSizes(std::int64_t localOffset);
  void LoadCentralDirectory();

  std::uint16_t highestVersion_ = 0;
  bool centralLoaded_ = false;
  std::unordered_map<std::int64_t, CentralSizes> central_;  // by local header offset
};

// The method text of a ZIP method code: the table, then the later methods by
// name, else "Unknown   ".
std::string_view ZipMethodText(std::uint16_t code);

}  // namespace sb
