#include "archive/kwaj_reader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "archive/reader_kind.h"
#include "common/byte_reader.h"
#include "decode/ms_compress.h"

namespace sb {

namespace {

constexpr std::array<std::uint8_t, 8> Signature = {'K', 'W', 'A', 'J', 0x88, 0xF0, 0x27, 0xD1};
constexpr std::size_t MethodOffset = 8;
constexpr std::size_t DataOffsetOffset = 10;
constexpr std::size_t FlagsOffset = 12;
constexpr unsigned HasSize = 0x01;
constexpr unsigned HasUnknownWord = 0x02;
constexpr unsigned HasCountedField = 0x04;
constexpr unsigned HasName = 0x08;
constexpr unsigned HasExtension = 0x10;
// A name of up to 8 characters and an extension of up to 3, each ended by
// a NUL.
constexpr std::size_t NameField = 9;
constexpr std::size_t ExtensionField = 4;
// The listing's method texts, 10 wide, by method number.
constexpr std::string_view MethodNames[] = {"KWAJ store", "KWAJ XOR  ", "KWAJ LZSS ", "KWAJ LZH  ",
                                            "KWAJ MSZIP"};
// A size that the header does not keep.
constexpr std::uint32_t SizeNotKept = 1;

bool HasSignature(const ByteReader& bytes) {
  for (std::size_t i = 0; i < Signature.size(); ++i)
    if (bytes.U8(i) != Signature[i]) return false;
  return true;
}

bool Sound(const ByteReader& bytes) {
  return HasSignature(bytes) && bytes.U16(MethodOffset) < std::size(MethodNames) &&
         bytes.U16(DataOffsetOffset) >= KwajReader::FixedSize;
}

// What the optional fields say: the size, and the name with its extension.
struct Fields {
  std::optional<std::uint32_t> size;
  std::string name;
  bool whole = true;  // each field the flags name lies before the data
};

// The text of a NUL-ended field of at most width bytes at at; false where
// the NUL is missing.
bool TextField(const ByteReader& bytes, std::size_t& at, std::size_t width, std::size_t end,
               std::string& text) {
  for (std::size_t i = 0; i < width && at + i < end; ++i) {
    if (bytes.U8(at + i) == 0) {
      text = bytes.Bytes(at, i);
      at += i + 1;
      return true;
    }
  }
  return false;
}

Fields ReadFields(const ByteReader& bytes, std::size_t end) {
  Fields fields;
  unsigned flags = bytes.U16(FlagsOffset);
  std::size_t at = KwajReader::FixedSize;
  if (flags & HasSize) {
    if (at + 4 > end) return {fields.size, fields.name, false};
    fields.size = bytes.U32(at);
    at += 4;
  }
  if (flags & HasUnknownWord) at += 2;
  if (flags & HasCountedField) {
    if (at + 2 > end) return {fields.size, fields.name, false};
    at += 2 + std::size_t{bytes.U16(at)};
  }
  if (at > end) return {fields.size, fields.name, false};
  std::string base;
  std::string extension;
  if ((flags & HasName) && !TextField(bytes, at, NameField, end, base))
    return {fields.size, fields.name, false};
  if ((flags & HasExtension) && !TextField(bytes, at, ExtensionField, end, extension))
    return {fields.size, fields.name, false};
  fields.name = base;
  if (!extension.empty()) fields.name += "." + extension;
  return fields;
}

std::string OwnName(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

decode::Outcome DecodeMember(const ArchiveEntry& entry, decode::PackedInput& packed,
                             decode::Sink& sink, const decode::Limits& limits) {
  bool sizeKnown = (entry.MethodFlags & SizeNotKept) == 0;
  return decode::DecodeMsCompressed(
      entry.MethodCode, packed, sizeKnown ? static_cast<std::uint64_t>(entry.OrigSize) : 0,
      sizeKnown, static_cast<std::uint64_t>(entry.PackedBytes), sink, limits);
}

}  // namespace

constexpr ReaderKind KwajReader::Kind{
    .Name = "kwaj",
    .Words = "MS-DOS COMPRESS file (KWAJ)",
    .Title = "KWAJ",
    .ShortName = "KWAJ",
    .LongName = "MS-DOS COMPRESS",
    .UnpackerRow = 0,
    .MinHeaderSize = FixedSize,
    .SmallestMember = FixedSize,
    .Extensions = {"??_", "?_", "_"},
    .Make = MakeReader<KwajReader>,
    .MayBe = &KwajReader::MayBe,
    .Decoding = &StatelessDecoding<DecodeMember>::Make,
    .CrcOfDecodedBytes = false,
};

KwajReader::KwajReader() {
  SetKind(Kind);
}

bool KwajReader::MayBe(DetectHead head, std::uint16_t) {
  return head[0] == 'K' && head[1] == 'W' && head[2] == 'A' && head[3] == 'J';
}

bool KwajReader::Recognize(DetectHead head, std::uint16_t count) {
  Position = 0;
  ByteReader bytes(head.data(), std::min<std::size_t>(count, head.size()));
  return count >= FixedSize && Sound(bytes);
}

// The file is its one member; the walk reads its header once.
void KwajReader::FirstEntry() {
  StartWalk();
  std::size_t got = ReadHeader(Position, header_.data(), header_.size());
  ByteReader bytes(header_.data(), got);
  dataMissing_ = false;
  if (got < FixedSize || !Sound(bytes)) return EndWalk();
  if (Quiet) return;
  std::int64_t fileSize = FileSize();
  std::int64_t dataOffset = std::int64_t{Position} + bytes.U16(DataOffsetOffset);
  // The optional fields lie between the fixed part and the data.
  Fields fields = ReadFields(bytes, std::min<std::size_t>(got, bytes.U16(DataOffsetOffset)));
  unsigned method = bytes.U16(MethodOffset);
  Entry.SetPath(fields.name.empty() ? OwnName(FileName) : fields.name);
  Entry.Method = MethodNames[method];
  Entry.MethodCode = static_cast<std::uint16_t>(method);
  Entry.MethodFlags = fields.size ? 0 : SizeNotKept;
  Entry.OrigSize = fields.size ? std::int64_t{*fields.size} : -1;
  Entry.OrigSizeUnknown = !fields.size;
  std::int64_t packed = std::max<std::int64_t>(fileSize - dataOffset, 0);
  Entry.CompSize = packed;
  Entry.DosStamp.reset();
  Entry.HostTime.reset();
  Entry.SetNoCrc();
  Entry.Security = SecurityMark::None;
  Entry.Encrypted = false;
  Entry.Deleted = false;
  Entry.DataOffset = dataOffset;
  Entry.PackedBytes = packed;
  Entry.Directory = false;
  Entry.ContinuedFrom = false;
  Entry.ContinuedInto = false;
  Entry.Solid = false;
  if (!fields.whole) NoteDamage();
  dataMissing_ = dataOffset > fileSize;
}

// The member is listed whole or not; a file that ends before its data ends
// the walk cut short.
void KwajReader::NextEntry() {
  if (dataMissing_) return EndWalk(WalkEnd::CutShort);
  EndWalk();
}

}  // namespace sb
