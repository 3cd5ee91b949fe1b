#include "archive/ha_reader.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_routines.h"
#include "archive/reader_kind.h"
#include "common/byte_reader.h"
#include "common/helpers.h"
#include "decode/ha_methods.h"

namespace sb {

namespace {

// The archive header: "HA" and the number of members.
constexpr std::size_t ArchiveHeaderSize = 4;
constexpr std::size_t MemberCount = 2;

// A member header: the type byte (the version in the high nibble, the
// method in the low one), the packed and original sizes, the CRC-32 and the
// time in Unix seconds; then the path and the name, each ending in a zero
// byte, and the length and bytes of the machine information.
constexpr std::size_t MemberType = 0;
constexpr std::size_t MemberPackedSize = 1;
constexpr std::size_t MemberOrigSize = 5;
constexpr std::size_t MemberCrcAt = 9;
constexpr std::size_t MemberTime = 13;
constexpr std::size_t MemberPath = 17;
// The fixed bytes, the two zero bytes and the machine information's length.
constexpr std::size_t MemberMinSize = MemberPath + 3;
// As much of a header as one step reads: the path and the name must end
// within it, as they do in every archive of a DOS or Unix path.
constexpr std::size_t MemberReadSize = MemberPath + 1024;

constexpr unsigned HighestVersion = 2;
constexpr std::uint8_t MethodCopy = 0;
constexpr std::uint8_t MethodAsc = 1;
constexpr std::uint8_t MethodHsc = 2;
constexpr std::uint8_t MethodDirectory = 14;
constexpr std::uint8_t MethodSpecial = 15;
// HA keeps paths apart from the machine's separators.
constexpr char PathSeparator = '\xFF';

std::string_view MethodName(std::uint8_t method) {
  switch (method) {
    case MethodCopy:
      return "Stored    ";
    case MethodAsc:
      return "ASC       ";
    case MethodHsc:
      return "HSC       ";
    case MethodDirectory:
      return "Directory ";
    case MethodSpecial:
      return "Special   ";
    default:
      return UnknownMethod;
  }
}

// A member header in bytes: its length, or none when the type byte names
// no version and method of HA or the path, the name or the machine
// information do not end within the bytes.
std::optional<std::size_t> MemberLength(const ByteReader& header) {
  std::uint8_t type = header.U8(MemberType);
  std::uint8_t method = type & 0x0F;
  if ((type >> 4) > HighestVersion) return std::nullopt;
  if (method > MethodHsc && method != MethodDirectory && method != MethodSpecial)
    return std::nullopt;
  std::size_t at = MemberPath;
  for (int field = 0; field < 2; ++field) {
    while (header.Has(at, 1) && header.U8(at) != 0) ++at;
    if (!header.Has(at, 1)) return std::nullopt;
    ++at;
  }
  if (!header.Has(at, 1)) return std::nullopt;
  std::size_t end = at + 1 + header.U8(at);
  return end;
}

// A member stands alone: its method and its CRC-32 are all that its
// decoding needs beside its packed bytes.
decode::Outcome DecodeMember(const ArchiveEntry& entry, decode::PackedInput& packed,
                             decode::Sink& sink, const decode::Limits& limits) {
  return decode::DecodeHaMember(static_cast<std::uint8_t>(entry.MethodCode), packed,
                                static_cast<std::uint64_t>(entry.OrigSize),
                                static_cast<std::uint64_t>(entry.PackedBytes), entry.Crc.Value,
                                sink, limits);
}

}  // namespace

constexpr ReaderKind HaReader::Kind{
    .Name = "ha",
    .Words = "HA archive",
    .Title = "HA",
    .ShortName = "HA",
    .LongName = "HA",
    .UnpackerRow = 13,
    .MinHeaderSize = ArchiveHeaderSize,
    .SmallestMember = MemberMinSize,
    .Extensions = {"HA"},
    .Make = MakeReader<HaReader>,
    .MayBe = &HaReader::MayBe,
    .Decoding = &StatelessDecoding<DecodeMember>::Make,
};

HaReader::HaReader() {
  SetKind(Kind);
}

bool HaReader::MayBe(DetectHead head, std::uint16_t) {
  return head[0] == 'H' && head[1] == 'A';
}

bool HaReader::Recognize(DetectHead head, std::uint16_t) {
  Position = 0;
  ByteReader bytes(head);
  if (bytes.U8(0) != 'H' || bytes.U8(1) != 'A') return false;
  // "HA" is too short a mark to go on alone: an empty archive is those
  // four bytes, any other starts with a sound member header whose data
  // lies within the file.
  std::int64_t fileSize = FileSize();
  if (bytes.U16(MemberCount) == 0) return fileSize == static_cast<std::int64_t>(ArchiveHeaderSize);
  ByteReader first(head.subspan(ArchiveHeaderSize));
  std::optional<std::size_t> length = MemberLength(first);
  if (!length) return false;
  std::int64_t end = std::int64_t{ArchiveHeaderSize} + static_cast<std::int64_t>(*length) +
                     first.U32(MemberPackedSize);
  return end <= fileSize;
}

void HaReader::FirstEntry() {
  StartWalk();
  std::array<std::uint8_t, ArchiveHeaderSize> archive{};
  if (ReadHeader(Position, archive.data(), archive.size()) < ArchiveHeaderSize) return EndWalk();
  remaining_ = ByteReader(archive.data(), archive.size()).U16(MemberCount);
  PromiseMembers(remaining_);
  MoveTo(std::int64_t{Position} + static_cast<std::int64_t>(ArchiveHeaderSize), ArchiveHeaderSize);
  NextEntry();
}

void HaReader::NextEntry() {
  if (remaining_ == 0) return EndWalk();
  --remaining_;
  std::vector<std::uint8_t> buffer(MemberReadSize, 0);
  std::size_t got = ReadHeader(Position, buffer.data(), buffer.size());
  if (got < MemberMinSize) return EndWalk();
  ByteReader header(buffer.data(), got);
  std::optional<std::size_t> length = MemberLength(header);
  if (!length) return EndWalk();
  std::uint8_t method = header.U8(MemberType) & 0x0F;
  std::int64_t packedSize = header.U32(MemberPackedSize);
  std::int64_t headerLength = static_cast<std::int64_t>(*length);
  if (!Quiet) {
    std::string path = header.Bytes(MemberPath, got - MemberPath);
    path = path.substr(0, path.find('\0'));
    std::size_t nameAt = MemberPath + path.size() + 1;
    std::string name = header.Bytes(nameAt, got - nameAt);
    name = name.substr(0, name.find('\0'));
    std::string full = path + name;
    for (char& c : full)
      if (c == PathSeparator) c = '\\';
    if (method == MethodDirectory && !full.empty() && full.back() != '\\') full += '\\';
    Entry.SetPath(full);
    Entry.OrigSize = header.U32(MemberOrigSize);
    Entry.CompSize = packedSize;
    Entry.MethodCode = method;
    Entry.Method = MethodName(method);
    Entry.SetCrc32(header.U32(MemberCrcAt));
    Entry.SetHostTime(header.U32(MemberTime));
    Entry.Encrypted = false;
    Entry.Security = SecurityMark::None;
    Entry.Deleted = false;
    Entry.DataOffset = std::int64_t{Position} + headerLength;
    Entry.PackedBytes = packedSize;
    Entry.MethodFlags = 0;
    Entry.Directory = method == MethodDirectory;
    Entry.ContinuedFrom = false;
    Entry.ContinuedInto = false;
    Entry.Solid = false;
    if (HasPathSeparator(Entry.Name)) HasPaths = true;
  }
  MoveTo(std::int64_t{Position} + headerLength + packedSize, headerLength);
}

void HaReader::Summarize() {
  QuietWalk(WalkExtent::WholeArchive);
}

}  // namespace sb
