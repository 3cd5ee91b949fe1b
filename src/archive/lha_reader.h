// LHarc, LHA and LArc archives, plain or self-extracting: level 0 and 1
// member headers, the level 2 headers of today's archivers and the level 3
// headers of OS/2 LHA.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/archive_reader.h"
#include "common/byte_reader.h"

namespace sb {

class LhaReader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  LhaReader();
  void FirstEntry() override;
  void NextEntry() override;
  void Summarize() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);

 private:
  // What the extended headers of one member say.
  struct Extended {
    std::string Name;       // a type 1 header's name, if any
    std::string Directory;  // a type 2 header's directory, '/' after each part
    bool HasName = false;
    // A Unix permission header's st_mode (the archivers of Unix write one).
    std::optional<std::uint16_t> UnixMode;
    std::int64_t Length = 0;  // the bytes of every extended header walked
  };

  void ReadLevel0Or1(const ByteReader& fixed);
  void ReadLevel2Or3(const ByteReader& fixed);
  // Where the member's packed bytes lie, once Entry holds its method.
  void SetPlace(std::int64_t dataAt, std::int64_t packedBytes);
  // Walks the chain of extended headers from at, the first of firstSize
  // bytes, up to end. Each header is a type byte, its data and the size of
  // the next one in sizeWidth (2 or 4) bytes.
  Extended ReadExtended(std::int64_t at, std::int64_t end, std::uint32_t firstSize,
                        unsigned sizeWidth);
};

}  // namespace sb
