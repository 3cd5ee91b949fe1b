#include "archive/arc_reader.h"

#include "archive/archive_routines.h"
#include "archive/reader_kind.h"
#include "common/byte_reader.h"
#include "common/helpers.h"
#include "decode/arc_methods.h"

namespace sb {

namespace {

constexpr std::size_t HeaderSize = 29;
// The fields of a member header (29 bytes; 25 for an old stored member,
// which has no original size).
constexpr std::size_t ArcMark = 0;
constexpr std::size_t ArcMethod = 1;
constexpr std::size_t ArcName = 2;
constexpr std::size_t ArcNameSize = 13;
constexpr std::size_t ArcPackedSize = 15;
constexpr std::size_t ArcDate = 19;
constexpr std::size_t ArcTime = 21;
constexpr std::size_t ArcCrc = 23;
constexpr std::size_t ArcOrigSize = 25;
constexpr std::size_t EndMarkSize = 2;
constexpr std::uint8_t Mark = 0x1A;  // every header's first byte
// Methods above the last one that ARC and PAK name were written by ARC7.
constexpr unsigned LastKnownMethod = 11;
// The first ARC wrote its stored members (method 1) with a header that ends
// before the original size: the data starts there, as long as it is packed.
constexpr unsigned OldStored = 1;
constexpr std::size_t OldHeaderSize = 25;

// A member stands alone: its method byte and its CRC-16 are all that its
// decoding needs beside its packed bytes.
decode::Outcome DecodeMember(const ArchiveEntry& entry, decode::PackedInput& packed,
                             decode::Sink& sink, const decode::Limits& limits) {
  std::int64_t storedSize = entry.MethodCode == OldStored ? entry.PackedBytes : entry.OrigSize;
  return decode::DecodeArcMember(entry.MethodCode, packed, static_cast<std::uint64_t>(storedSize),
                                 static_cast<std::uint64_t>(entry.PackedBytes),
                                 static_cast<std::uint16_t>(entry.Crc.Value), sink, limits);
}

}  // namespace

constexpr ReaderKind ArcReader::Kind{
    .Name = "arc",
    .Words = "ARC or PAK archive",
    .Title = "ARC",
    .ShortName = "ARC",
    .LongName = "ARC/PAK/ARC7",
    .UnpackerRow = 1,
    .MinHeaderSize = HeaderSize,
    .SmallestMember = HeaderSize,
    .Extensions = {"ARC", "PAK"},
    .Make = MakeReader<ArcReader>,
    .MayBe = &ArcReader::MayBe,
    .Decoding = &StatelessDecoding<DecodeMember>::Make,
};

ArcReader::ArcReader() {
  SetKind(Kind);
  HasEndMark = true;
}

bool ArcReader::MayBe(DetectHead head, std::uint16_t) {
  return StartsWithMZ(head) || head[0] == 0x1A;
}

bool ArcReader::Recognize(DetectHead head, std::uint16_t) {
  if (StartsWithMZ(head)) {
    // The self-extractor's program part ends in "it?" and a zero byte; the
    // first member's 1Ah mark follows them.
    if (auto at = FindSignature(head, std::string_view("it?\0\x1A", 5), 8400, 9000)) {
      SelfExtracting = true;
      Position = static_cast<std::int32_t>(*at + 4);
      return true;
    }
  }
  Position = 0;
  if (head[0] != 0x1A) return false;
  // 1Ah "HP" and 1Ah "ST" start the headers of Hyper archives.
  bool hyper = (head[1] == 'H' && head[2] == 'P') || (head[1] == 'S' && head[2] == 'T');
  return !hyper;
}

void ArcReader::FirstEntry() {
  StartWalk();
  NextEntry();
}

void ArcReader::NextEntry() {
  std::size_t got = ReadHeader(Position, header_.data(), header_.size());
  ByteReader bytes(header_.data(), got);
  unsigned method = bytes.U8(ArcMethod);
  // The end mark is the two bytes 1Ah 0; a member header that the end of the
  // file cuts short has no sizes to trust, so it ends the walk as well.
  if (method == 0 || got < HeaderSize) {
    if (method == 0 && got >= EndMarkSize) {
      EndWalk(bytes.U8(ArcMark) == Mark ? WalkEnd::Complete : WalkEnd::DamagedHeader);
    } else {
      EndWalk();
    }
    return;
  }
  std::int32_t compSize = bytes.S32(ArcPackedSize);
  if (!Quiet) {
    Entry.SetPath(ZeroTerminatedText(std::span(header_).subspan(ArcName, ArcNameSize)));
    Entry.CompSize = compSize;
    Entry.OrigSize = bytes.S32(ArcOrigSize);
    Entry.SetDosStamp(static_cast<std::uint32_t>(bytes.U16(ArcDate)) << 16 | bytes.U16(ArcTime));
    Entry.SetCrc16(bytes.U16(ArcCrc));
    Entry.MethodCode = method;
    Entry.Method = MethodText(ArcMethods, method);
    Entry.Security = SecurityMark::None;
    // The header has no flag for a password (arc -g, PAK's garbling): the
    // decoder tells a garbled member where it can, its CRC otherwise.
    Entry.Encrypted = false;
    Entry.Deleted = false;
    std::size_t headerLength = method == OldStored ? OldHeaderSize : HeaderSize;
    Entry.DataOffset = std::int64_t{Position} + static_cast<std::int64_t>(headerLength);
    Entry.PackedBytes = compSize;
    Entry.MethodFlags = 0;
    Entry.Directory = false;
    Entry.ContinuedFrom = false;
    Entry.ContinuedInto = false;
    Entry.Solid = false;
  }
  if (method > LastKnownMethod) LongName = "ARC7";
  MoveTo(std::int64_t{Position} + static_cast<std::int64_t>(HeaderSize) + compSize, HeaderSize);
}

void ArcReader::Summarize() {
  QuietWalk(WalkExtent::WholeArchive);
}

}  // namespace sb
