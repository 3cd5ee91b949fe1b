// ZIP archives, plain or self-extracting, listed from their local headers
// and, where those fail, from the central directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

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
  // What a central directory record says of its member.
  struct CentralRecord {
    std::int64_t LocalOffset = 0;  // in the file, the archive's shift applied
    std::int64_t Length = 0;       // of the record: 46 bytes, name, extra field, comment
    std::uint16_t VersionNeeded = 0;
    std::uint16_t Flags = 0;
    std::uint16_t Method = 0;
    std::uint32_t Stamp = 0;
    std::uint32_t Crc = 0;
    std::int64_t CompSize = 0;
    std::int64_t OrigSize = 0;
    std::uint16_t FirstExtraId = 0;  // 0 without an extra field
    std::string Name;
    std::string Utf8Name;  // as ArchiveEntry holds them
  };
  // Where the central directory lies, once its end record has been found
  // and every record it counts has been read.
  struct Directory {
    std::int64_t Start = 0;
    std::int64_t End = 0;    // the end record (or the ZIP64 end record)
    std::int64_t Shift = 0;  // from the offsets in the records to the file's
    std::uint64_t Count = 0;
  };

  void ReadRecord(bool first);
  void ReadMember(const ByteReader& header);
  void ReadCentralRecord(const ByteReader& header);
  // A step of the listing from the central directory: the record at
  // Position, unless the local walk has listed its member already.
  void ListCentral();
  void EndWithCentralFacts();
  bool HasUnlistedMembers();
  // The length of the data descriptor at at.
  std::int64_t DescriptorLength(std::int64_t at, bool zip64);
  // When the local walk meets what is no header, the central directory
  // lists the members it has not reached.
  void ContinueFromDirectory();
  std::optional<CentralRecord> ReadCentral(std::int64_t at, std::int64_t shift);
  std::optional<Directory> FindDirectory();
  const CentralRecord* FindCentral(std::int64_t localOffset);
  void LoadCentralDirectory();
  void FillEntry(const std::string& name, const std::string& utf8Name, std::uint16_t flags,
                 std::int64_t origSize, std::int64_t compSize, std::uint16_t method,
                 std::uint32_t crc, std::uint32_t stamp);

  std::uint16_t highestVersion_ = 0;
  bool centralLoaded_ = false;
  bool fromDirectory_ = false;     // the walk lists central records
  bool centralFactsRead_ = false;  // version text and authenticity record read
  std::optional<Directory> directory_;
  std::unordered_map<std::int64_t, CentralRecord> central_;  // by local header offset
  std::optional<CentralRecord> firstCentral_;
  std::unordered_set<std::int64_t> listed_;  // local header offsets listed
};

// The method text of a ZIP method code: the table, then the later methods by
// name, else "Unknown   ".
std::string_view ZipMethodText(std::uint16_t code);

}  // namespace sb
