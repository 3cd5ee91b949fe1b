// Microsoft Cabinet files: the "MSCF" header, the folders (the compressed
// streams) and the file entries after them.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/archive_reader.h"
#include "common/short_string.h"

namespace sb {

class CabReader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  CabReader();
  void FirstEntry() override;
  void NextEntry() override;
  void Summarize() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);

  // What a folder's entry says of the members packed in it.
  struct Folder {
    ShortString<20> Method;
    std::uint16_t MethodCode = 0;
    std::int64_t PackedBytes = 0;
    bool Listed = false;           // a member of it was listed: its packed bytes are shown
    std::int64_t DataOffset = -1;  // its first data block
    std::int64_t DataBytes = 0;    // its data blocks with their headers
  };

 private:
  // Reads the folder entries from at: count of them, each of size bytes.
  void ReadFolders(std::int64_t at, std::uint16_t count, std::size_t size, std::size_t dataReserve,
                   std::int64_t cabinetEnd);

  std::vector<Folder> folders_;
  std::uint32_t filesLeft_ = 0;
};

}  // namespace sb
