// 7z archives, plain or behind a self-extractor's program: the signature
// header at the start and the header it points to at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/archive_reader.h"
#include "common/short_string.h"
#include "decode/sevenz_coders.h"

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
    // For the decoding: where the packed streams start in the file (-1:
    // beyond what a file holds), the unpacked size and its CRC-32, and the
    // coders from the output down to the packed stream. A folder whose
    // coders are no single chain (BCJ2's four streams) keeps them as a
    // graph instead, with the sizes of its packed streams, which follow
    // one another from DataOffset on.
    std::int64_t DataOffset = -1;
    std::uint64_t UnpackSize = 0;
    std::optional<std::uint32_t> Crc;
    std::vector<decode::sevenz::Coder> Chain;
    decode::sevenz::FolderGraph Graph;
    std::vector<std::uint64_t> PackSizes;
    std::string_view NoChainBecause;
  };
  // One member, with its name kept as a place in the header's bytes.
  struct Member {
    std::uint32_t NameAt = 0;
    std::uint32_t NameBytes = 0;
    std::int64_t OrigSize = 0;
    std::int64_t CompSize = 0;
    std::optional<std::uint32_t> Crc;
    std::optional<std::int64_t> ModifiedTime;
    std::int32_t FolderIndex = -1;     // -1: the member has no stream
    std::uint64_t OffsetInFolder = 0;  // where its bytes start in the folder's output
    std::uint32_t IndexInFolder = 0;
    bool Directory = false;
    EntryType Type = EntryType::File;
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
