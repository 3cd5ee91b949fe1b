// 7z archives, plain or behind a self-extractor's program: the signature
// header at the start and the header it points to at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/archive_reader.h"
#include "common/short_string.h"

namespace sb {

class SevenZipReader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  SevenZipReader();
  void FirstEntry() override;
  void NextEntry() override;
  void Summarize() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);

  // What the header's folders say of the members packed in each.
  struct Folder {
    ShortString<20> Method;
    std::uint16_t MethodCode = 0;
    bool Encrypted = false;
    std::int64_t PackedBytes = 0;
  };
  // One member, with its name kept as a place in the header's bytes.
  struct Member {
    std::uint32_t NameAt = 0;
    std::uint32_t NameBytes = 0;
    std::int64_t OrigSize = 0;
    std::int64_t CompSize = 0;
    std::optional<std::uint32_t> Crc;
    std::optional<std::int64_t> ModifiedTime;
    std::int32_t FolderIndex = -1;  // -1: the member has no stream
    bool Directory = false;
  };

 private:
  // Reads the header that the signature header points to and parses it
  // into folders_ and members_.
  void ReadArchiveHeader();
  void FillEntry(const Member& member);

  std::vector<std::uint8_t> header_;
  std::vector<Folder> folders_;
  std::vector<Member> members_;
  std::size_t next_ = 0;
};

}  // namespace sb
