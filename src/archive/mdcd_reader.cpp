#include "archive/mdcd_reader.h"

#include <algorithm>

#include "archive/archive_routines.h"
#include "archive/reader_kind.h"
#include "common/byte_reader.h"
#include "common/helpers.h"
#include "decode/mdcd_methods.h"

namespace sb {

namespace {

constexpr std::size_t HeaderSize = 122;
// The fields of a member header (122 bytes).
constexpr std::size_t MdcdMethod = 24;
constexpr std::size_t MdcdOrigSize = 25;
constexpr std::size_t MdcdPackedSize = 29;
constexpr std::size_t MdcdTime = 35;
constexpr std::size_t MdcdDate = 37;
constexpr std::size_t MdcdCrc = 39;
constexpr std::size_t NameOffset = 41;
constexpr std::size_t NameRoom = 12;
constexpr std::size_t DirectoryOffset = 54;
constexpr std::size_t DirectoryRoom = 67;

// A length-prefixed text; a length byte larger than the field's room takes
// no characters from the field that follows.
std::string PrefixedText(const ByteReader& bytes, std::size_t offset, std::size_t room) {
  return bytes.Bytes(offset + 1, std::min<std::size_t>(bytes.U8(offset), room));
}

decode::Outcome DecodeMember(const ArchiveEntry& entry, decode::PackedInput& packed,
                             decode::Sink& sink, const decode::Limits& limits) {
  return decode::DecodeMdcdMember(entry.MethodCode, packed,
                                  static_cast<std::uint64_t>(entry.OrigSize),
                                  static_cast<std::uint64_t>(entry.PackedBytes),
                                  static_cast<std::uint16_t>(entry.Crc.Value), sink, limits);
}

}  // namespace

constexpr ReaderKind MdcdReader::Kind{
    .Name = "mdcd",
    .Words = "MDCD archive",
    .Title = "MDCD",
    .ShortName = "MD",
    .LongName = "MDCD",
    .UnpackerRow = 6,
    .MinHeaderSize = HeaderSize,
    .SmallestMember = HeaderSize,
    .Extensions = {"MD"},
    .Make = MakeReader<MdcdReader>,
    .MayBe = &MdcdReader::MayBe,
    .Decoding = &StatelessDecoding<DecodeMember>::Make,
    // XMODEM's CRC-16, not the ARC one that the Crc column's width names.
    .CrcOfDecodedBytes = false,
};

MdcdReader::MdcdReader() {
  SetKind(Kind);
}

bool MdcdReader::MayBe(DetectHead head, std::uint16_t) {
  return StartsWithSignature(head, "MDmd");
}

bool MdcdReader::Recognize(DetectHead head, std::uint16_t) {
  Position = 0;
  return StartsWithSignature(head, "MDmd");
}

void MdcdReader::FirstEntry() {
  StartWalk();
  NextEntry();
}

void MdcdReader::NextEntry() {
  std::size_t got = ReadHeader(Position, header_.data(), header_.size());
  // Nothing left, or a header that the end of the file cuts short.
  if (got < HeaderSize) {
    EndWalk();
    return;
  }
  ByteReader bytes(header_.data(), got);
  std::int32_t compSize = bytes.S32(MdcdPackedSize);
  if (!Quiet) {
    std::string directory = PrefixedText(bytes, DirectoryOffset, DirectoryRoom);
    Entry.SetPath(directory + PrefixedText(bytes, NameOffset, NameRoom));
    Entry.MethodCode = bytes.U8(MdcdMethod);
    Entry.Method = MethodText(MdcdMethods, bytes.U8(MdcdMethod));
    Entry.OrigSize = bytes.S32(MdcdOrigSize);
    Entry.CompSize = compSize;
    Entry.SetDosStamp(static_cast<std::uint32_t>(bytes.U16(MdcdDate)) << 16 | bytes.U16(MdcdTime));
    Entry.SetCrc16(bytes.U16(MdcdCrc));
    Entry.Security = SecurityMark::None;
    if (!directory.empty()) HasPaths = true;
    // The member's packed bytes follow its header.
    Entry.DataOffset = std::int64_t{Position} + static_cast<std::int64_t>(HeaderSize);
    Entry.PackedBytes = compSize;
  }
  MoveTo(std::int64_t{Position} + static_cast<std::int64_t>(HeaderSize) + compSize, HeaderSize);
}

// MDCD settles nothing archive-wide, so there is nothing to walk.
void MdcdReader::Summarize() {
  Quiet = false;
  AtEnd = false;
}

}  // namespace sb
