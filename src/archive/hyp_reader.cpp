#include "archive/hyp_reader.h"

#include "archive/archive_routines.h"
#include "archive/reader_kind.h"
#include "common/byte_reader.h"
#include "common/helpers.h"
#include "decode/hyp_methods.h"

namespace sb {

namespace {

constexpr std::size_t FixedPart = 22;
// The fields of a member header (22 bytes and the name): the mark 1Ah,
// "ST" (stored) or "HP" (compressed), the version, sizes, stamp and CRC.
constexpr std::size_t HypMark = 0;
constexpr std::size_t HypKind = 1;
constexpr std::size_t HypPackedSize = 4;
constexpr std::size_t HypOrigSize = 8;
constexpr std::size_t HypTime = 12;
constexpr std::size_t HypDate = 14;
constexpr std::size_t HypCrc = 16;
constexpr std::size_t NameLengthOffset = 21;
constexpr std::size_t VersionOffset = 3;
constexpr std::size_t AttributesOffset = 20;
constexpr std::uint8_t DirectoryAttribute = 0x10;
// The method and the header's version byte, as MethodFlags keeps them: the
// listing names the method by its text alone.
constexpr unsigned VersionShift = 8;

bool IsStored(const ByteReader& bytes) {
  return bytes.U8(HypKind) == 'S' && bytes.U8(HypKind + 1) == 'T';
}

bool IsCompressed(const ByteReader& bytes) {
  return bytes.U8(HypKind) == 'H' && bytes.U8(HypKind + 1) == 'P';
}

// A member stands alone: its sum is over its own packed bytes.
decode::Outcome DecodeMember(const ArchiveEntry& entry, decode::PackedInput& packed,
                             decode::Sink& sink, const decode::Limits& limits) {
  return decode::DecodeHypMember(
      entry.MethodFlags & 0xFF, (entry.MethodFlags >> VersionShift) & 0xFF, packed,
      static_cast<std::uint64_t>(entry.OrigSize), static_cast<std::uint64_t>(entry.PackedBytes),
      entry.Crc.Value, sink, limits);
}

}  // namespace

constexpr ReaderKind HypReader::Kind{
    .Name = "hyp",
    .Words = "Hyper archive",
    .Title = "HYP",
    .ShortName = "HYP",
    .LongName = "Hyper",
    .UnpackerRow = 4,
    .MinHeaderSize = FixedPart,
    .SmallestMember = FixedPart,
    .Extensions = {"HYP"},
    .Make = MakeReader<HypReader>,
    .MayBe = &HypReader::MayBe,
    .Decoding = &StatelessDecoding<DecodeMember>::Make,
    .CrcOfDecodedBytes = false,
};

HypReader::HypReader() {
  SetKind(Kind);
}

bool HypReader::MayBe(DetectHead head, std::uint16_t) {
  return head[0] == 0x1A;
}

bool HypReader::Recognize(DetectHead head, std::uint16_t) {
  Position = 0;
  ByteReader bytes(head.data(), head.size());
  return bytes.U8(HypMark) == 0x1A && (IsStored(bytes) || IsCompressed(bytes));
}

void HypReader::FirstEntry() {
  StartWalk();
  if (!ReadMember()) return;
  // The version byte holds the packer's version as two hexadecimal digits.
  unsigned version = header_[VersionOffset];
  std::string name = "Hyper ";
  AppendHex(name, version >> 4, 1);
  name += '.';
  AppendHex(name, version, 1);
  LongName = name;
}

void HypReader::NextEntry() {
  ReadMember();
}

bool HypReader::ReadMember() {
  std::size_t got = ReadHeader(Position, header_.data(), header_.size());
  ByteReader bytes(header_.data(), got);
  std::size_t headerLength = FixedPart + bytes.U8(NameLengthOffset);
  // Nothing left, or a header that the end of the file cuts short.
  if (got < headerLength) {
    EndWalk();
    return false;
  }
  std::int32_t compSize = bytes.S32(HypPackedSize);
  if (!Quiet) {
    Entry.SetPath(bytes.Bytes(FixedPart, headerLength - FixedPart));
    Entry.Method = IsStored(bytes) ? "Stored    " : "Compressed";
    Entry.CompSize = compSize;
    Entry.OrigSize = bytes.S32(HypOrigSize);
    Entry.SetDosStamp(static_cast<std::uint32_t>(bytes.U16(HypDate)) << 16 | bytes.U16(HypTime));
    Entry.SetCrc32(bytes.U32(HypCrc));
    Entry.Security = SecurityMark::None;
    if (Entry.Name.view().find('\\') != std::string_view::npos) HasPaths = true;
    Entry.Encrypted = false;
    Entry.Deleted = false;
    Entry.DataOffset = std::int64_t{Position} + static_cast<std::int64_t>(headerLength);
    Entry.PackedBytes = compSize;
    unsigned method = IsStored(bytes) ? decode::HypStored : decode::HypCompressed;
    Entry.MethodFlags = method | unsigned{bytes.U8(VersionOffset)} << VersionShift;
    Entry.Directory = (bytes.U8(AttributesOffset) & DirectoryAttribute) != 0;
    Entry.ContinuedFrom = false;
    Entry.ContinuedInto = false;
    Entry.Solid = false;
  }
  MoveTo(std::int64_t{Position} + static_cast<std::int64_t>(headerLength) + compSize,
         static_cast<std::int64_t>(headerLength));
  return true;
}

void HypReader::Summarize() {
  QuietWalk(WalkExtent::FirstEntryOnly);
}

}  // namespace sb
