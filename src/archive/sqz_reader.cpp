#include "archive/sqz_reader.h"

#include <algorithm>

#include "archive/archive_routines.h"
#include "archive/reader_kind.h"
#include "common/byte_reader.h"
#include "common/helpers.h"
#include "decode/sqz_methods.h"

namespace sb {

namespace {

constexpr std::size_t ArchiveHeaderSize = 8;
// The archive header (8 bytes): "HLSQZ", the version, the OS and its flags.
constexpr std::size_t SqzArchiveFlags = 7;
// Every block starts with its type byte; a special block's size follows.
constexpr std::size_t SqzBlockType = 0;
constexpr std::size_t SqzSpecialSize = 1;
// The fields of a file header (type + 2 bytes).
constexpr std::size_t SqzMethod = 2;
constexpr std::size_t SqzPackedSize = 3;
constexpr std::size_t SqzOrigSize = 7;
constexpr std::size_t SqzTime = 11;
constexpr std::size_t SqzDate = 13;
constexpr std::size_t SqzCrc = 16;
constexpr unsigned SecuredFlag = 4;
// Block types 1 to 18 are special blocks; a larger first byte is the size of
// a file header.
constexpr unsigned LastSpecialBlock = 18;
constexpr unsigned VolumeLabelBlock = 5;
constexpr std::size_t SpecialBlockHead = 3;
// The label block holds 9 bytes of other data before its text at offset 12.
constexpr std::size_t LabelOtherData = 9;
constexpr std::size_t LabelOffset = 12;
constexpr std::size_t NameOffset = 20;
constexpr std::size_t AttributesOffset = 15;
constexpr std::uint8_t DirectoryAttribute = 0x10;

// A member stands alone: its method byte and its CRC-32 are all that its
// decoding needs beside its packed bytes.
decode::Outcome DecodeMember(const ArchiveEntry& entry, decode::PackedInput& packed,
                             decode::Sink& sink, const decode::Limits& limits) {
  return decode::DecodeSqzMember(static_cast<std::uint8_t>(entry.MethodCode), packed,
                                 static_cast<std::uint64_t>(entry.OrigSize),
                                 static_cast<std::uint64_t>(entry.PackedBytes), entry.Crc.Value,
                                 sink, limits);
}

}  // namespace

constexpr ReaderKind SqzReader::Kind{
    .Name = "sqz",
    .Words = "SQZ archive",
    .Title = "SQZ",
    .ShortName = "SQZ",
    .LongName = "Squeeze",
    .UnpackerRow = 8,
    .MinHeaderSize = SpecialBlockHead,
    .SmallestMember = 21,  // a file header: 2 bytes and a header size of at least 19
    .Extensions = {"SQZ"},
    .Make = MakeReader<SqzReader>,
    .MayBe = &SqzReader::MayBe,
    .Decoding = &StatelessDecoding<DecodeMember>::Make,
};

SqzReader::SqzReader() {
  SetKind(Kind);
  HasEndMark = true;
}

bool SqzReader::MayBe(DetectHead head, std::uint16_t) {
  return StartsWithMZ(head) || StartsWithSignature(head, "HLSQZ");
}

bool SqzReader::Recognize(DetectHead head, std::uint16_t) {
  if (StartsWithMZ(head)) {
    if (auto at = FindSignature(head, "HLSQZ", 20550, 25000)) {
      SelfExtracting = true;
      Position = static_cast<std::int32_t>(*at);
      return true;
    }
  }
  Position = 0;
  return StartsWithSignature(head, "HLSQZ");
}

void SqzReader::FirstEntry() {
  StartWalk();
  std::size_t got = ReadHeader(Position, block_.data(), ArchiveHeaderSize);
  if (got < ArchiveHeaderSize) {
    EndWalk();
    return;
  }
  Secured = (block_[SqzArchiveFlags] & SecuredFlag) != 0;
  if (MoveTo(std::int64_t{Position} + ArchiveHeaderSize, ArchiveHeaderSize)) {
    NextEntry();
  } else {
    EndWalk();
  }
}

void SqzReader::NextEntry() {
  for (;;) {
    std::size_t got = ReadHeader(Position, block_.data(), block_.size());
    ByteReader bytes(block_.data(), got);
    unsigned type = bytes.U8(SqzBlockType);
    if (got == 0 || type == 0) {
      // A zero type byte is the end mark.
      if (got > 0) {
        EndWalk(WalkEnd::Complete);
      } else {
        EndWalk();
      }
      return;
    }
    if (type <= LastSpecialBlock) {
      std::size_t size = bytes.U16(SqzSpecialSize);
      if (got < SpecialBlockHead) {
        EndWalk();
        return;
      }
      // A label block too short for its other data holds no label; it is
      // stepped over like any other special block.
      if (type == VolumeLabelBlock && size >= LabelOtherData) {
        std::size_t length = std::min(size - LabelOtherData, block_.size() - LabelOffset);
        if (got < LabelOffset + length) {
          // The file ends inside the label: the archive is cut short there.
          EndWalk();
          return;
        }
        HasVolumeLabel = true;
        VolumeLabel = bytes.Bytes(LabelOffset, length);
      }
      if (!MoveTo(std::int64_t{Position} + SpecialBlockHead + size, SpecialBlockHead)) {
        EndWalk();  // no member read in this step
        return;
      }
      continue;
    }
    // A file header of type + 2 bytes; only the first 256 of a longer one are
    // read, enough for a name cut to 127 characters.
    std::size_t headerLength = type + 2;
    if (got < std::min(headerLength, block_.size())) {
      EndWalk();
      return;
    }
    std::int32_t compSize = bytes.S32(SqzPackedSize);
    if (!Quiet) {
      Entry.SetPath(bytes.Bytes(NameOffset, type - LastSpecialBlock));
      Entry.MethodCode = bytes.U8(SqzMethod);
      Entry.Method = MethodText(SqzMethods, bytes.U8(SqzMethod));
      Entry.CompSize = compSize;
      Entry.OrigSize = bytes.S32(SqzOrigSize);
      Entry.SetDosStamp(static_cast<std::uint32_t>(bytes.U16(SqzDate)) << 16 | bytes.U16(SqzTime));
      Entry.SetCrc32(bytes.U32(SqzCrc));
      Entry.Security = Secured ? SecurityMark::Envelope : SecurityMark::None;
      if (Entry.Name.view().find('\\') != std::string_view::npos) HasPaths = true;
      Entry.Encrypted = false;
      Entry.Deleted = false;
      Entry.DataOffset = std::int64_t{Position} + static_cast<std::int64_t>(headerLength);
      Entry.PackedBytes = compSize;
      Entry.MethodFlags = 0;
      Entry.Directory = (bytes.U8(AttributesOffset) & DirectoryAttribute) != 0;
      Entry.ContinuedFrom = false;
      Entry.ContinuedInto = false;
      Entry.Solid = false;
    }
    MoveTo(std::int64_t{Position} + static_cast<std::int64_t>(headerLength) + compSize,
           static_cast<std::int64_t>(headerLength));
    return;
  }
}

void SqzReader::Summarize() {
  QuietWalk(WalkExtent::WholeArchive);
}

}  // namespace sb
