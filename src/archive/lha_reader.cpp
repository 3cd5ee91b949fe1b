#include "archive/lha_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "archive/archive_routines.h"
#include "archive/reader_kind.h"
#include "common/helpers.h"
#include "decode/lha_methods.h"
#include "host/local_time.h"

namespace sb {

namespace {

constexpr std::size_t FixedSize = 22;
// A level 2 header: a 16-bit header size, the fields up to the header level
// at 20, its CRC, an OS byte and the size of the first extended header.
constexpr std::size_t Level2FixedSize = 26;
// A level 3 header: the word size 4, the fields up to the header level at
// 20, its CRC, an OS byte, then the header size and the size of the first
// extended header in 32 bits each.
constexpr std::size_t Level3FixedSize = 32;
// A walk step reads the largest fixed part.
constexpr std::size_t ReadSize = Level3FixedSize;
// Beyond these the chain of a damaged header is not followed.
constexpr std::uint32_t MaxExtendedSize = 0xFFFF;
constexpr int MaxExtendedHeaders = 1024;

constexpr std::uint8_t NameType = 1;
constexpr std::uint8_t DirectoryType = 2;
constexpr std::uint8_t UnixModeType = 0x50;

// A level 2 or 3 header is never shorter than its fixed part.
std::int64_t HeaderLength(std::int64_t headerSize, std::size_t fixedSize) {
  return std::max<std::int64_t>(headerSize, static_cast<std::int64_t>(fixedSize));
}

// A member stands alone: its method bytes and its CRC-16 are all that its
// decoding needs beside its packed bytes.
decode::Outcome DecodeMember(const ArchiveEntry& entry, decode::PackedInput& packed,
                             decode::Sink& sink, const decode::Limits& limits) {
  return decode::DecodeLhaMember(entry.Method.view(), packed,
                                 static_cast<std::uint64_t>(entry.OrigSize),
                                 static_cast<std::uint64_t>(entry.PackedBytes),
                                 static_cast<std::uint16_t>(entry.Crc.Value), sink, limits);
}

}  // namespace

void LhaReader::SetPlace(std::int64_t dataAt, std::int64_t packedBytes) {
  Entry.DataOffset = dataAt;
  Entry.PackedBytes = packedBytes;
  Entry.MethodFlags = 0;
  // The archivers of Unix store a symbolic link as "-lhd-" too, with its
  // mode in a permission header and "name|target" as its name.
  Entry.Directory = Entry.Method.view() == "-lhd-" && Entry.Type == EntryType::File;
  Entry.ContinuedFrom = false;
  Entry.ContinuedInto = false;
  Entry.Solid = false;
}

constexpr ReaderKind LhaReader::Kind{
    .Name = "lha",
    .Words = "LHA or LArc archive",
    .Title = "LHA",
    .ShortName = "LHA",
    .LongName = "LHArc/LA",
    .UnpackerRow = 5,
    .MinHeaderSize = FixedSize,
    .SmallestMember = FixedSize,
    .Extensions = {"LZH", "LHA", "LZS"},
    .Make = MakeReader<LhaReader>,
    .MayBe = &LhaReader::MayBe,
    .Decoding = &StatelessDecoding<DecodeMember>::Make,
};

LhaReader::LhaReader() {
  SetKind(Kind);
  // LArc and some LHA writers end an archive with the file, without the
  // zero byte: an end there is no cut.
}

namespace {

// LHarc's self-extractor of the COM kind (SFX.COM of LHarc 1.13): a jump
// over its name.
bool IsComSelfExtractor(DetectHead head) {
  return (head[0] == 0xEB || head[0] == 0xE9) && FindSignature(head, "LHarc's SFX", 0, 64);
}

// The first "-lh" below limit that a method letter and the closing '-'
// follow: a program's text and code hold the three bytes too.
std::optional<std::size_t> FindLhMethod(DetectHead head, std::size_t limit) {
  for (std::size_t from = 0; from < limit;) {
    std::optional<std::size_t> found = FindSignature(head, "-lh", from, limit);
    if (!found) break;
    std::uint8_t letter = head[*found + 3];
    if (((letter >= '0' && letter <= '9') || letter == 'd') && head[*found + 4] == '-')
      return found;
    from = *found + 1;
  }
  return std::nullopt;
}

}  // namespace

bool LhaReader::MayBe(DetectHead head, std::uint16_t) {
  return StartsWithMZ(head) || (head[2] == '-' && head[3] == 'l' && head[6] == '-') ||
         FindSignature(head, "LARC V", 0, 1000).has_value() || IsComSelfExtractor(head);
}

bool LhaReader::Recognize(DetectHead head, std::uint16_t) {
  if (StartsWithMZ(head) || FindSignature(head, "LARC V", 0, 1000) || IsComSelfExtractor(head)) {
    SelfExtracting = true;
    auto found = FindSignature(head, "-lz", 0, 1000);
    if (!found) found = FindLhMethod(head, 2000);
    if (found) {
      Position = static_cast<std::int32_t>(*found) - 2;
      return true;
    }
  }
  Position = 0;
  return head[2] == '-' && head[3] == 'l' && head[6] == '-';
}

void LhaReader::FirstEntry() {
  StartWalk();
  NextEntry();
}

void LhaReader::NextEntry() {
  std::array<std::uint8_t, ReadSize> bytes{};
  std::size_t got = ReadHeader(Position, bytes.data(), bytes.size());
  // The end mark is one zero byte, which a file may end with.
  if (got < FixedSize) return got > 0 && bytes[0] == 0 ? EndWalk(WalkEnd::Complete) : EndWalk();
  ByteReader fixed(bytes.data(), bytes.size());
  std::uint8_t level = fixed.U8(20);
  // A level 2 header's size is 16 bits, so its first byte may be 0; the
  // method identifier around it tells it from the end mark. Level 3 starts
  // with the word size 4.
  bool method = fixed.U8(2) == '-' && fixed.U8(6) == '-';
  if (method && (level == 2 || (level == 3 && fixed.U16(0) == 4))) return ReadLevel2Or3(fixed);
  if (fixed.U8(0) == 0) return EndWalk(WalkEnd::Complete);
  ReadLevel0Or1(fixed);
}

LhaReader::Extended LhaReader::ReadExtended(std::int64_t at, std::int64_t end,
                                            std::uint32_t firstSize, unsigned sizeWidth) {
  Extended extended;
  std::uint32_t size = firstSize;
  for (int count = 0; count < MaxExtendedHeaders && size >= 1 + sizeWidth &&
                      size <= MaxExtendedSize && at + size <= end;
       ++count) {
    std::string data(size, '\0');
    ReadBytes(at, reinterpret_cast<std::uint8_t*>(data.data()), size);
    ByteReader header(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    std::uint8_t type = header.U8(0);
    std::string text = data.substr(1, size - 1 - sizeWidth);
    if (type == NameType) {
      extended.Name = text;
      extended.HasName = true;
    }
    if (type == DirectoryType) {
      // The parts of a directory are separated by FFh.
      std::replace(text.begin(), text.end(), '\xFF', '/');
      if (!text.empty() && text.back() != '/') text += '/';
      extended.Directory = text;
    }
    if (type == UnixModeType && text.size() >= 2) extended.UnixMode = header.U16(1);
    at += size;
    extended.Length += size;
    size = sizeWidth == 4 ? header.U32(size - 4) : header.U16(size - 2);
  }
  return extended;
}

void LhaReader::ReadLevel0Or1(const ByteReader& fixed) {
  std::uint8_t level = fixed.U8(20);
  std::uint8_t nameLength = fixed.U8(21);
  std::array<std::uint8_t, 255 + 2> nameAndCrc{};
  ReadBytes(std::int64_t{Position} + FixedSize, nameAndCrc.data(), nameLength + 2u);
  ByteReader tail(nameAndCrc.data(), nameAndCrc.size());
  // The header size byte counts the bytes after the first two. Behind the
  // name and CRC a level 0 header may carry an extended area (the archivers
  // of Unix, OS-9, OSK and the Macintosh write one), a level 1 header has
  // the OS byte and the size of the first extended header.
  std::int64_t headerLength = std::max<std::int64_t>(fixed.U8(0) + 2, 24 + nameLength);
  if (level > 0) {
    LongName = "LHA";
    headerLength = std::max<std::int64_t>(headerLength, 27 + nameLength);
  }
  std::int32_t compSize = fixed.S32(7);
  if (!Quiet) {
    Entry.Type = EntryType::File;
    // Amiga archivers keep the file's comment after a zero byte in the name.
    std::string name = BytesText(nameAndCrc.data(), nameLength);
    name = name.substr(0, name.find('\0'));
    std::int64_t dataSize = compSize;
    std::int64_t dataAt = std::int64_t{Position} + headerLength;
    if (level == 1) {
      // The extended headers lie between this header and the data, and the
      // compressed size counts them; the directory is among them.
      std::array<std::uint8_t, 2> first{};
      ReadBytes(std::int64_t{Position} + headerLength - 2, first.data(), first.size());
      std::int64_t start = std::int64_t{Position} + headerLength;
      Extended extended = ReadExtended(start, start + std::max(compSize, 0),
                                       ByteReader(first.data(), first.size()).U16(0), 2);
      if (extended.HasName) name = extended.Name;
      name = extended.Directory + name;
      if (extended.UnixMode) Entry.Type = EntryTypeOfMode(*extended.UnixMode);
      dataSize -= extended.Length;
      dataAt += extended.Length;
    }
    Entry.SetPath(name);
    Entry.CompSize = dataSize;
    Entry.OrigSize = fixed.S32(11);
    Entry.SetDosStamp(fixed.U32(15));
    Entry.MethodCode = 0;
    Entry.Method = fixed.Bytes(2, 5);
    Entry.SetCrc16(tail.U16(nameLength));
    Entry.Security = SecurityMark::None;
    SetPlace(dataAt, dataSize);
    Secured = false;
    if (HasPathSeparator(Entry.Name)) HasPaths = true;
  }
  MoveTo(std::int64_t{Position} + headerLength + compSize, headerLength);
}

void LhaReader::ReadLevel2Or3(const ByteReader& fixed) {
  bool level3 = fixed.U8(20) == 3;
  std::int64_t headerSize = level3 ? std::int64_t{fixed.U32(24)} : std::int64_t{fixed.U16(0)};
  std::size_t fixedSize = level3 ? Level3FixedSize : Level2FixedSize;
  LongName = "LHA";
  if (!Quiet) {
    // The name and its directory are extended headers.
    std::int64_t start = std::int64_t{Position} + static_cast<std::int64_t>(fixedSize);
    Extended extended =
        level3 ? ReadExtended(start, std::int64_t{Position} + headerSize, fixed.U32(28), 4)
               : ReadExtended(start, std::int64_t{Position} + headerSize, fixed.U16(24), 2);
    Entry.SetPath(extended.Directory + extended.Name);
    Entry.Type = extended.UnixMode ? EntryTypeOfMode(*extended.UnixMode) : EntryType::File;
    Entry.CompSize = fixed.S32(7);
    Entry.OrigSize = fixed.S32(11);
    // Levels 2 and 3 hold a Unix time.
    Entry.SetHostTime(fixed.U32(15));
    Entry.MethodCode = 0;
    Entry.Method = fixed.Bytes(2, 5);
    Entry.SetCrc16(fixed.U16(21));
    Entry.Security = SecurityMark::None;
    SetPlace(std::int64_t{Position} + HeaderLength(headerSize, fixedSize), fixed.S32(7));
    Secured = false;
    if (HasPathSeparator(Entry.Name)) HasPaths = true;
  }
  std::int64_t headerLength = HeaderLength(headerSize, fixedSize);
  MoveTo(std::int64_t{Position} + headerLength + fixed.S32(7), headerLength);
}

void LhaReader::Summarize() {
  QuietWalk(WalkExtent::WholeArchive);
}

}  // namespace sb
