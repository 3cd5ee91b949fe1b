#include "archive/arj_reader.h"

#include <algorithm>
#include <array>

#include "archive/archive_routines.h"
#include "archive/reader_kind.h"
#include "archive/volumes.h"
#include "common/byte_reader.h"
#include "common/helpers.h"
#include "decode/arj_methods.h"
#include "host/local_time.h"

namespace sb {

namespace {

constexpr std::size_t FixedSize = 34;
// The fields of a header, counted from its ID (34 bytes fixed): the ID and
// the basic header's size, then the basic header, which starts with the size
// of its first part; the name follows that first part, a CRC-32 the basic
// header, and each extended header is preceded by its size.
constexpr std::size_t ArjId = 0;
constexpr std::size_t ArjBasicSize = 2;
constexpr std::int64_t ArjBasicHeader = 4;
constexpr std::size_t ArjFirstSize = 4;
constexpr std::size_t ArjHost = 7;
constexpr std::size_t ArjFlags = 8;
constexpr std::size_t ArjMethod = 9;
constexpr std::size_t ArjFileType = 10;
constexpr std::size_t ArjStamp = 12;
constexpr std::size_t ArjPackedSize = 16;
constexpr std::size_t ArjOrigSize = 20;
constexpr std::size_t ArjCrc = 24;
constexpr std::int64_t ArjCrcSize = 4;
constexpr std::int64_t ArjExtendedSizeSize = 2;
constexpr std::size_t NameArea = 255;
constexpr std::string_view HeaderId("\x60\xEA", 2);
constexpr std::uint8_t UnixHost = 2;
// The published limit of a basic header; the archivers write no larger one.
constexpr std::size_t MaxBasicSize = 2600;
// The end mark: a header ID and a basic header size of 0.
constexpr std::size_t EndMarkSize = 4;
// A member header's flags: garbled (encrypted), goes on in the next volume,
// begins in the volume before. Each volume's part is packed on its own.
constexpr std::uint8_t GarbledFlag = 0x01;
constexpr std::uint8_t VolumeFlag = 0x04;
constexpr std::uint8_t ExtFileFlag = 0x08;
// The file type of a directory.
constexpr std::uint8_t DirectoryType = 3;
// The file type of a Unix special entry (ARJ 3 for Unix, with -a1): its
// first extended header, of type 'U', names it in the top 3 bits of its
// third byte (0 a FIFO, 1 a hard link, 2 a symbolic link, 3 and 4 a block
// and a character device); the target or the device number follows.
constexpr std::uint8_t UnixSpecialFile = 6;
constexpr std::uint8_t UnixSpecialHeader = 'U';
constexpr std::uint8_t HardLinkSpecial = 1;
constexpr std::uint8_t SymbolicLinkSpecial = 2;

decode::Outcome DecodeMember(const ArchiveEntry& entry, decode::PackedInput& packed,
                             decode::Sink& sink, const decode::Limits& limits) {
  return decode::DecodeArjMember(static_cast<std::uint8_t>(entry.MethodCode), packed,
                                 static_cast<std::uint64_t>(entry.OrigSize),
                                 static_cast<std::uint64_t>(entry.PackedBytes), entry.Crc.Value,
                                 sink, limits);
}

// A header ID, a basic header size of 1 to 2600 and, after the basic header,
// its CRC-32: the bytes 60h EAh alone turn up in many programs.
bool HeaderChecksAt(DetectHead head, std::size_t at) {
  ByteReader bytes(head);
  if (bytes.U8(at) != 0x60 || bytes.U8(at + 1) != 0xEA) return false;
  std::size_t basicSize = bytes.U16(at + 2);
  if (basicSize == 0 || basicSize > MaxBasicSize || !bytes.Has(at + 4, basicSize + 4)) return false;
  return Crc32(head.subspan(at + 4, basicSize)) == bytes.U32(at + 4 + basicSize);
}

// A member that goes on into the next volumes is read across them, each
// part decoded on its own and checked by its own CRC; one begun in an
// earlier volume is its own part alone, as its header tells it.
class ArjDecoding final : public MemberDecoding {
 public:
  decode::Outcome Decode(const ArchiveEntry& entry, ArchiveBytes& bytes, decode::Sink& sink,
                         const decode::Limits& limits) override {
    if (entry.DataOffset < 0)
      return {decode::Result::Unsupported, "the member's data is not located", 0};
    if (entry.ContinuedInto && !entry.ContinuedFrom) {
      MemberParts parts = FindParts(ArjReader::Kind, entry, bytes, false);
      if (parts.Refusal) return *parts.Refusal;
      return DecodePartsApart(parts, bytes, DecodeMember, sink, limits);
    }
    RangeInput packed(bytes, entry.DataOffset, entry.PackedBytes);
    return DecodeMember(entry, packed, sink, limits);
  }
  static std::unique_ptr<MemberDecoding> Make() { return std::make_unique<ArjDecoding>(); }
};

}  // namespace

constexpr ReaderKind ArjReader::Kind{
    .Name = "arj",
    .Words = "ARJ archive",
    .Title = "ARJ",
    .ShortName = "ARJ",
    .LongName = "ARJ",
    .UnpackerRow = 2,
    .MinHeaderSize = FixedSize,
    .SmallestMember = FixedSize,
    .Extensions = {"ARJ"},
    .Make = MakeReader<ArjReader>,
    .MayBe = &ArjReader::MayBe,
    .Decoding = &ArjDecoding::Make,
    .Volumes = VolumeNaming::Arj,
};

ArjReader::ArjReader() {
  SetKind(Kind);
  HasEndMark = true;
}

bool ArjReader::MayBe(DetectHead head, std::uint16_t) {
  return StartsWithMZ(head) || (head[0] == 0x60 && head[1] == 0xEA);
}

bool ArjReader::Recognize(DetectHead head, std::uint16_t) {
  if (StartsWithMZ(head)) {
    static constexpr std::pair<std::size_t, std::size_t> Windows[] = {
        {6000, 6300}, {14000, 15000}, {10950, 17000}};
    for (auto [start, limit] : Windows) {
      for (std::size_t from = start; from < limit;) {
        auto found = FindSignature(head, HeaderId, from, limit);
        if (!found) break;
        if (HeaderChecksAt(head, *found)) {
          SelfExtracting = true;
          Position = static_cast<std::int32_t>(*found);
          return true;
        }
        from = *found + 1;
      }
    }
  }
  Position = 0;
  return HeaderChecksAt(head, 0);
}

std::int64_t ArjReader::HeaderEnd(std::int64_t start, std::uint16_t basicSize) {
  // After the basic header come its CRC (4 bytes) and the size of the first
  // extended header; each extended header is followed by its CRC and the
  // next one's size, and a size of 0 ends them.
  std::int64_t at = start + ArjBasicHeader + basicSize + ArjCrcSize;
  for (;;) {
    std::array<std::uint8_t, 2> bytes{};
    ReadBytes(at, bytes.data(), bytes.size());
    std::uint16_t extendedSize = ByteReader(bytes.data(), bytes.size()).U16(0);
    at += ArjExtendedSizeSize;
    if (extendedSize == 0) return at;
    at += extendedSize + ArjCrcSize;
  }
}

EntryType ArjReader::UnixSpecialType(std::int64_t start, std::uint16_t basicSize) {
  std::array<std::uint8_t, 5> bytes{};
  ReadBytes(start + ArjBasicHeader + basicSize + ArjCrcSize, bytes.data(), bytes.size());
  ByteReader extended(bytes.data(), bytes.size());
  if (extended.U16(0) < 3 || extended.U8(2) != UnixSpecialHeader) return EntryType::Special;
  switch (extended.U8(4) >> 5) {
    case HardLinkSpecial:
      return EntryType::HardLink;
    case SymbolicLinkSpecial:
      return EntryType::Link;
    default:
      return EntryType::Special;
  }
}

void ArjReader::FirstEntry() {
  StartWalk();
  std::array<std::uint8_t, FixedSize> bytes{};
  if (ReadHeader(Position, bytes.data(), bytes.size()) < FixedSize) return EndWalk();
  ByteReader header(bytes.data(), bytes.size());
  Secured = (header.U8(ArjFlags) & (2 | 64)) != 0;
  if (!Quiet) ReadMainComment(header);
  std::int64_t end = HeaderEnd(Position, header.U16(ArjBasicSize));
  MoveTo(end, end - Position);
  NextEntry();
}

void ArjReader::ReadMainComment(const ByteReader& header) {
  // The archive's name and its comment follow the first part of the main
  // header, each ending in a zero byte, within the basic header.
  std::size_t basicSize = std::min<std::size_t>(header.U16(ArjBasicSize), MaxBasicSize);
  std::size_t firstSize = header.U8(ArjFirstSize);
  if (basicSize <= firstSize) return;
  std::string area(basicSize - firstSize, '\0');
  area.resize(ReadBytes(std::int64_t{Position} + ArjBasicHeader + firstSize,
                        reinterpret_cast<std::uint8_t*>(area.data()), area.size()));
  std::size_t nameEnd = area.find('\0');
  if (nameEnd == std::string::npos) return;
  std::string_view comment = std::string_view(area).substr(nameEnd + 1);
  comment = comment.substr(0, comment.find('\0'));
  KeepComment(comment, comment.size());
}

void ArjReader::NextEntry() {
  std::array<std::uint8_t, FixedSize> bytes{};
  std::size_t got = ReadHeader(Position, bytes.data(), bytes.size());
  ByteReader header(bytes.data(), bytes.size());
  std::uint16_t basicSize = header.U16(ArjBasicSize);
  bool identified = header.U8(ArjId) == 0x60 && header.U8(ArjId + 1) == 0xEA;
  if (got >= EndMarkSize && basicSize == 0)
    return EndWalk(identified ? WalkEnd::Complete : WalkEnd::DamagedHeader);
  if (got < FixedSize) return EndWalk();
  // The rules list a member from any header; one without its ID or with a
  // size no archiver writes is damage all the same.
  if (!identified || basicSize > MaxBasicSize) NoteDamage();
  std::int64_t end = HeaderEnd(Position, basicSize);
  if (!Quiet) {
    // The name follows the first header, whose size today's archivers have
    // raised from the 30 bytes of the early ones.
    std::uint8_t firstSize = header.U8(ArjFirstSize);
    std::array<std::uint8_t, NameArea> area{};
    std::size_t nameBytes = basicSize > firstSize ? basicSize - firstSize : 0;
    ReadBytes(std::int64_t{Position} + ArjBasicHeader + firstSize, area.data(),
              std::min(nameBytes, NameArea));
    Entry.SetPath(ZeroTerminatedText(area));
    if (Entry.Name.view().find('/') != std::string_view::npos) HasPaths = true;
    Entry.OrigSize = header.S32(ArjOrigSize);
    Entry.CompSize = header.S32(ArjPackedSize);
    Entry.MethodCode = header.U8(ArjMethod);
    Entry.Method = MethodText(ArjMethods, header.U8(ArjMethod));
    Entry.SetCrc32(header.U32(ArjCrc));
    // An archive made on Unix (host 2) holds a Unix time instead.
    std::uint32_t stamp = header.U32(ArjStamp);
    if (header.U8(ArjHost) == UnixHost) {
      Entry.SetHostTime(stamp);
    } else {
      Entry.SetDosStamp(stamp);
    }
    Entry.Security = Secured ? SecurityMark::Envelope : SecurityMark::None;
    std::uint8_t flags = header.U8(ArjFlags);
    Entry.Encrypted = (flags & GarbledFlag) != 0;
    Entry.DataOffset = end;
    Entry.PackedBytes = header.S32(ArjPackedSize);
    Entry.MethodFlags = flags;
    Entry.Directory = header.U8(ArjFileType) == DirectoryType;
    Entry.Type = header.U8(ArjFileType) == UnixSpecialFile ? UnixSpecialType(Position, basicSize)
                                                           : EntryType::File;
    Entry.ContinuedInto = (flags & VolumeFlag) != 0;
    Entry.ContinuedFrom = (flags & ExtFileFlag) != 0;
    Entry.Solid = false;
  }
  MoveTo(end + header.S32(ArjPackedSize), end - Position);
}

void ArjReader::Summarize() {
  QuietWalk(WalkExtent::FirstEntryOnly);
}

}  // namespace sb
