#include "archive/rar_reader.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_routines.h"
#include "archive/archive_test.h"
#include "archive/reader_kind.h"
#include "common/byte_cursor.h"
#include "archive/volumes.h"
#include "common/byte_reader.h"
#include "common/cp437.h"
#include "common/helpers.h"
#include "decode/decoder.h"
#include "decode/rar_methods.h"

namespace sb {

namespace {

// The high half of a large member's packed size, as bytes to add to the low
// half: no file holds 2^62 bytes, so a larger high half is taken as that
// much, which no step moves past, and no sum with it overflows.
std::int64_t HighPackBytes(std::uint32_t high) {
  return std::int64_t{std::min<std::uint32_t>(high, 1u << 30)} << 32;
}

constexpr std::string_view Marker15("Rar!\x1A\x07\x00", 7);
constexpr std::string_view Marker50("Rar!\x1A\x07\x01\x00", 8);
constexpr std::string_view Marker14("RE~^", 4);
// The part of the marker that both later layouts share.
constexpr std::string_view MarkerStart("Rar!\x1A\x07", 6);
constexpr std::string_view ElfMagic("\177ELF", 4);

// What a self-extractor's archive is searched with past the last place it
// may start: room for a checked main header.
constexpr std::size_t HeaderSlack = 64;

// RAR 1.3 and 1.4: the main header ("RE~^", its size at 4, flags at 6) and
// the 21 fixed bytes of a file header.
constexpr std::size_t Main14Size = 7;
constexpr std::size_t File14Size = 21;
// These positions count from the start of the file header, not from the start of the archive.
constexpr std::size_t File14HeadSize = 10;
constexpr std::size_t File14Flags = 17;
constexpr std::size_t File14Version = 18;
constexpr std::size_t File14NameSize = 19;
constexpr std::size_t File14Method = 20;
constexpr std::uint8_t Attr14Directory = 0x10;

// RAR 1.5 to 4.x: every block starts with a CRC (the low 16 bits of the
// CRC-32 of the rest of the header), its type, flags and size; a long block
// has a 32-bit data size after them.
constexpr std::size_t BlockMinSize = 7;
constexpr std::size_t BlockType = 2;
constexpr std::size_t BlockFlags = 3;
constexpr std::size_t BlockSize = 5;
// In a file header this is the same field as FilePackSize: the packed data is the block's data, so
// one read serves both.
constexpr std::size_t BlockDataSize = 7;
constexpr std::uint16_t LongBlock = 0x8000;

constexpr std::uint8_t MainBlock = 0x73;
constexpr std::uint8_t FileBlock = 0x74;
constexpr std::uint8_t OldCommentBlock = 0x75;
constexpr std::uint8_t OldAuthenticityBlock = 0x76;
constexpr std::uint8_t AuthenticityBlock = 0x79;
constexpr std::uint8_t ServiceBlock = 0x7A;
constexpr std::uint8_t EndBlock = 0x7B;

// Main header flags (the first byte's also in RAR 1.4).
constexpr std::uint16_t MainVolume = 0x0001;
constexpr std::uint16_t MainComment = 0x0002;
constexpr std::uint16_t MainLocked = 0x0004;
constexpr std::uint16_t MainSolid = 0x0008;
constexpr std::uint16_t MainAuthenticity = 0x0020;
constexpr std::uint16_t MainEncryptedHeaders = 0x0080;
constexpr std::uint16_t MainFirstVolume = 0x0100;  // RAR 3 on: the first volume of a set
constexpr std::uint16_t EndNextVolume = 0x0001;

// A file header: the fields after the block's 7 bytes.
constexpr std::size_t FilePackSize = 7;
constexpr std::size_t FileUnpSize = 11;
constexpr std::size_t FileHostOs = 15;
constexpr std::size_t FileCrc = 16;
constexpr std::size_t FileTime = 20;
constexpr std::size_t FileVersion = 24;
constexpr std::size_t FileMethod = 25;
constexpr std::size_t FileNameSize = 26;
constexpr std::size_t FileAttributes = 28;  // a Unix host's: the st_mode
constexpr std::size_t FileFixedSize = 32;
constexpr std::size_t FileHighPackSize = 32;
constexpr std::size_t FileHighUnpSize = 36;
constexpr std::size_t FileLargeSize = 40;

// The first three of these flags also hold for the single flags byte of a RAR 1.4 file header.
constexpr std::uint16_t FileSplitBefore = 0x0001;
constexpr std::uint16_t FileSplitAfter = 0x0002;
constexpr std::uint16_t FileEncrypted = 0x0004;
constexpr std::uint16_t FileSolid = 0x0010;
constexpr std::uint16_t FileDictionaryBits = 0x00E0;  // all set: a directory
constexpr std::uint16_t FileLarge = 0x0100;
constexpr std::uint16_t FileUnicode = 0x0200;
constexpr std::uint8_t UnixHost = 3;

// RAR 5: a CRC-32, then the header's size, type and flags as variable-length
// numbers (7 bits a byte, the high bit set in every byte but the last).
constexpr std::size_t Rar50ReadSize = 4096;
constexpr std::uint64_t Rar50MaxHeader = 2 * 1024 * 1024;
constexpr std::uint64_t MainHeader50 = 1;
constexpr std::uint64_t FileHeader50 = 2;
constexpr std::uint64_t ServiceHeader50 = 3;
constexpr std::uint64_t EncryptionHeader50 = 4;
constexpr std::uint64_t EndHeader50 = 5;
constexpr std::uint64_t HasExtra50 = 0x01;
constexpr std::uint64_t HasData50 = 0x02;
constexpr std::uint64_t SplitBefore50 = 0x08;
constexpr std::uint64_t SplitAfter50 = 0x10;
constexpr std::uint64_t ArchiveVolume50 = 0x01;
constexpr std::uint64_t ArchiveVolumeNumber50 = 0x02;  // every volume's but the first's
constexpr std::uint64_t ArchiveSolid50 = 0x04;
constexpr std::uint64_t ArchiveLocked50 = 0x10;
constexpr std::uint64_t FileDirectory50 = 0x01;
constexpr std::uint64_t FileTime50 = 0x02;
constexpr std::uint64_t FileCrc50 = 0x04;
constexpr std::uint64_t CompressionSolid50 = 0x40;
constexpr std::uint64_t EncryptionRecord50 = 1;
constexpr std::uint64_t TimeRecord50 = 3;
constexpr std::uint64_t TimeUnix50 = 0x01;
constexpr std::uint64_t TimeModified50 = 0x02;
// The file system redirection record: a link, or a copy of another member.
constexpr std::uint64_t RedirectionRecord50 = 5;
constexpr std::uint64_t UnixSymlink50 = 1;
constexpr std::uint64_t FileCopy50 = 5;
constexpr std::uint64_t HardLink50 = 4;
constexpr std::uint64_t UnixHost50 = 1;  // the attributes are the st_mode
constexpr std::uint64_t EndNotLast50 = 0x01;
constexpr int MaxExtraRecords = 64;

constexpr std::string_view RarEntries[] = {"Stored    ", "Fastest   ", "Fast      ",
                                           "Normal    ", "Good      ", "Best      "};
const MethodTable RarMethods{0, RarEntries};

// The methods are '0' to '5' from RAR 1.5 on; RAR 1.3 and 1.4 kept 0 to 5.
std::string_view RarMethodText(unsigned code) {
  // From RAR 1.5 on the code is a character, so 0x33 becomes 3, "Normal"; the 3 of RAR 1.4 lies
  // below '0' and is used as it is.
  return MethodText(RarMethods, code >= '0' ? code - '0' : code);
}

// Cuts count to what the buffer still holds: at 4090 of 4096 bytes, a request for 100 gives 6. The
// position is tested before the subtraction, which would otherwise wrap for a position past the
// end.
std::string BytesOf(const ByteReader& bytes, std::size_t at, std::size_t count) {
  return bytes.Bytes(at, bytes.Has(at, 0) ? std::min(count, bytes.size() - at) : 0);
}

// The comment block of RAR 1.5 to 2.x, inside the main header after its 13
// bytes (or, seldom, a block of its own): the block's 7 bytes, then the
// unpacked size, the version to unpack, the method and the low 16 bits of
// the unpacked bytes' CRC-32; the packed bytes fill the rest of the block.
constexpr std::size_t Main15Size = 13;
constexpr std::size_t CommentUnpSize = 7;
constexpr std::size_t CommentVersion = 9;
constexpr std::size_t CommentMethod = 10;
constexpr std::size_t CommentCrc = 11;
constexpr std::size_t CommentHeaderSize = 13;
// RAR 1.4's main header flag: the comment after it is packed.
constexpr std::uint8_t Main14PackedComment = 0x10;
constexpr std::int64_t Main14CommentAt = 9;
// The most packed bytes of a comment read to unpack it: far more than any
// comment of the 64 KiB kept needs.
constexpr std::uint64_t MaxPackedComment = std::uint64_t{4} << 20;

// RAR 5's variable-length numbers are read through a ByteCursor over the
// header's buffer: one that runs past the buffer or over 10 bytes makes the
// cursor fail for good.

// The packed Unicode form of a RAR 1.5 to 4.x name, which follows the plain
// name and a zero byte: a high byte, then flag bytes whose 2-bit opcodes (the
// high bits first) say how each next character is made: 0 one byte under a
// high byte of 0, 1 one byte under the high byte, 2 two bytes little-endian,
// 3 a run of 2 or more characters taken from the plain name, with a
// correction added to each when the length byte's high bit is set. UTF-8, or
// none where the form runs past its bytes or the plain name, or gives no
// valid character.
constexpr std::size_t MaxUnicodeName = 1024;

// For example, the packed bytes 04h 40h 10h give a high byte of 04h and a first opcode of 1, so
// 10h becomes U+0410. The unused opcodes of the last flag byte are ignored, since the loop ends
// with the packed bytes.
std::optional<std::string> UnpackUnicodeName(std::string_view plain, std::string_view packed) {
  ByteReader bytes(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size());
  std::size_t at = 0;
  auto next = [&](std::uint8_t& value) {
    if (!bytes.Has(at, 1)) return false;
    value = bytes.U8(at++);
    return true;
  };
  std::uint8_t high = 0;
  if (!next(high)) return std::nullopt;
  std::u16string units;
  std::uint8_t flags = 0;
  unsigned flagBits = 0;
  while (at < packed.size() && units.size() < MaxUnicodeName) {
    if (flagBits == 0) {
      if (!next(flags)) return std::nullopt;
      flagBits = 8;
    }
    std::uint8_t low = 0, other = 0;
    switch (flags >> 6) {
      case 0:
        if (!next(low)) return std::nullopt;
        units += static_cast<char16_t>(low);
        break;
      case 1:
        if (!next(low)) return std::nullopt;
        units += static_cast<char16_t>(high << 8 | low);
        break;
      case 2:
        if (!next(low) || !next(other)) return std::nullopt;
        units += static_cast<char16_t>(other << 8 | low);
        break;
      default: {
        std::uint8_t length = 0, correction = 0;
        if (!next(length)) return std::nullopt;
        bool corrected = (length & 0x80) != 0;
        if (corrected && !next(correction)) return std::nullopt;
        // The run continues at the same index in the plain name as in the result: with 2
        // characters made, a length byte of 3 copies the plain characters 2 to 6. That is why a
        // result already as long as the plain name cannot take a run.
        for (unsigned count = (length & 0x7F) + 2u; count > 0 && units.size() < MaxUnicodeName;
             --count) {
          if (units.size() >= plain.size()) return std::nullopt;
          auto byte = static_cast<std::uint8_t>(plain[units.size()]);
          // The corrected sum is cut to 8 bits, so that a carry does not change the high byte.
          units += corrected ? static_cast<char16_t>(high << 8 | ((byte + correction) & 0xFF))
                             : static_cast<char16_t>(byte);
        }
        break;
      }
    }
    // Brings the next opcode into the top two bits, where the switch looks for it.
    flags = static_cast<std::uint8_t>(flags << 2);
    flagBits -= 2;
  }
  std::string utf8;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c == 0) break;  // the form may be padded with zeros
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair and steps over its second half: D83Dh DE00h gives 10000h + F400h +
      // 200h = 1F600h.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Half a pair has no UTF-8 form, so the whole name is given up and the caller falls back to
      // the plain one.
      return std::nullopt;
    }
    AppendUtf8(utf8, c);
  }
  if (utf8.empty()) return std::nullopt;
  return utf8;
}

// A RAR 1.5 to 4.x main header at at whose CRC is right.
bool Main15Checks(const ByteReader& bytes, std::size_t at) {
  // Here at is the first byte behind the marker. The size is tested before it is used below, where
  // size - 2 would wrap for a size of 0 or 1.
  std::size_t size = bytes.U16(at + BlockSize);
  if (bytes.U8(at + BlockType) != MainBlock || size < BlockMinSize || !bytes.Has(at, size))
    return false;
  // The CRC covers the header from its type byte on, without the two bytes that store the CRC
  // itself.
  std::string rest = bytes.Bytes(at + 2, size - 2);
  std::uint32_t crc =
      Crc32(std::span(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()));
  return (crc & 0xFFFF) == bytes.U16(at);
}

// A RAR 5 main header at at whose CRC is right.
bool Main50Checks(const ByteReader& bytes, std::size_t at) {
  ByteCursor fields(bytes, at + 4);
  std::uint64_t size = fields.RarNumber();
  std::size_t start = fields.At();
  if (!fields.Ok() || size == 0 || size > Rar50MaxHeader || !bytes.Has(start, size)) return false;
  if (fields.RarNumber() != MainHeader50 || !fields.Ok()) return false;
  std::string covered = bytes.Bytes(at + 4, start - (at + 4) + size);
  return Crc32(std::span(reinterpret_cast<const std::uint8_t*>(covered.data()), covered.size())) ==
         bytes.U32(at);
}

// A RAR 1.4 main header at at followed by a file header of sound sizes.
bool Main14Checks(const ByteReader& bytes, std::size_t at) {
  // This layout has its marker inside the main header, so at is the marker's own position. There
  // is no CRC test here; the sizes of two headers in a row have to agree instead.
  std::size_t size = bytes.U16(at + 4);
  if (size < Main14Size || size > 0x400) return false;
  std::size_t file = at + size;
  if (!bytes.Has(file, File14Size)) return false;
  std::size_t nameSize = bytes.U8(file + File14NameSize);
  // The header must have room for its name: with a name of 8 characters, at least 21 + 8 = 29
  // bytes.
  return nameSize > 0 && bytes.U16(file + File14HeadSize) >= File14Size + nameSize;
}

// Whether a RAR 5 extra area holds a file encryption record.
bool ExtraHasEncryption(const ByteReader& header, std::size_t record, std::size_t headerEnd) {
  for (int count = 0; count < MaxExtraRecords && record < headerEnd && header.Has(record, 1);
       ++count) {
    ByteCursor fields(header, record);
    std::uint64_t size = fields.RarNumber();
    std::size_t dataAt = fields.At();
    if (!fields.Ok() || size == 0 || dataAt > headerEnd || size > headerEnd - dataAt) return false;
    if (fields.RarNumber() == EncryptionRecord50) return true;
    record = dataAt + static_cast<std::size_t>(size);
  }
  return false;
}

// What a member's MethodFlags keep for its decoding: the layout in the top
// byte; below it RAR 1.3 to 4.x's file flags (the low byte) and version to
// unpack, or RAR 5's compression information (20 bits), its split flags and
// whether the header keeps a CRC-32.
constexpr unsigned LayoutShift = 24;
constexpr std::uint32_t Layout14 = 1;
constexpr std::uint32_t Layout15 = 2;
constexpr std::uint32_t Layout50 = 3;
constexpr unsigned VersionShift15 = 8;
constexpr std::uint64_t CompressionBits50 = 0xFFFFF;
constexpr std::uint32_t SplitBeforeBit50 = 1u << 20;
constexpr std::uint32_t SplitAfterBit50 = 1u << 21;
constexpr std::uint32_t CrcBit50 = 1u << 22;

std::uint32_t MethodFlags14(std::uint8_t flags) {
  return Layout14 << LayoutShift | flags;
}

std::uint32_t MethodFlags15(std::uint16_t flags, std::uint8_t version) {
  return Layout15 << LayoutShift | std::uint32_t{version} << VersionShift15 | (flags & 0xFFu);
}

std::uint32_t MethodFlags50(std::uint64_t compression, std::uint64_t headerFlags,
                            std::uint64_t fileFlags) {
  std::uint32_t value =
      Layout50 << LayoutShift | static_cast<std::uint32_t>(compression & CompressionBits50);
  if (headerFlags & SplitBefore50) value |= SplitBeforeBit50;
  if (headerFlags & SplitAfter50) value |= SplitAfterBit50;
  if (fileFlags & FileCrc50) value |= CrcBit50;
  return value;
}

// The decoder's fields of a member from its MethodFlags and method byte.
// RAR 1.3 and 1.4 keep their methods as 0 to 5, which the decoder reads as
// none of its own.
decode::RarMethodFields FieldsOf(std::uint32_t methodFlags, unsigned method, bool encrypted) {
  std::uint32_t layout = methodFlags >> LayoutShift;
  if (layout == Layout50) {
    std::uint64_t headerFlags = 0;
    if (methodFlags & SplitBeforeBit50) headerFlags |= SplitBefore50;
    if (methodFlags & SplitAfterBit50) headerFlags |= SplitAfter50;
    return decode::RarFieldsOf50(methodFlags & CompressionBits50, headerFlags,
                                 (methodFlags & CrcBit50) ? FileCrc50 : 0, encrypted);
  }
  auto flags = static_cast<std::uint16_t>(methodFlags & 0xFF);
  unsigned version = layout == Layout15 ? (methodFlags >> VersionShift15) & 0xFF : 13;
  decode::RarMethodFields fields = decode::RarFieldsOf15(flags, version, method);
  fields.encrypted = fields.encrypted || encrypted;
  return fields;
}

// A header as the decoding walks the blocks: where the next one starts and,
// for a member, what its decoding needs.
struct MemberHeader {
  std::int64_t Next = 0;
  bool IsFile = false;
  bool Last = false;  // the archive's end, or headers that cannot be read
  std::int64_t DataAt = 0;
  std::int64_t PackedSize = 0;
  std::uint64_t OrigSize = 0;
  std::uint32_t Crc = 0;
  bool Empty = false;  // a directory, or no bytes
  decode::RarMethodFields Fields;
};

std::optional<MemberHeader> ReadHeader15At(ArchiveBytes& bytes, std::int64_t at) {
  std::array<std::uint8_t, FileLargeSize> fixed{};
  std::size_t got = bytes.ReadAt(at, fixed.data(), fixed.size());
  if (got < BlockMinSize) return std::nullopt;
  ByteReader header(fixed.data(), got);
  std::uint8_t type = header.U8(BlockType);
  std::uint16_t flags = header.U16(BlockFlags);
  std::uint16_t size = header.U16(BlockSize);
  if (size < BlockMinSize) return std::nullopt;
  std::int64_t dataSize = (flags & LongBlock) ? std::int64_t{header.U32(BlockDataSize)} : 0;
  bool fileLike = type == FileBlock || type == ServiceBlock;
  if (fileLike) {
    if (got < FileFixedSize) return std::nullopt;
    if (flags & FileLarge) {
      // No file holds a member of 2^62 bytes: a larger high size is no size.
      if (got < FileLargeSize || header.U32(FileHighPackSize) >= (1u << 30)) return std::nullopt;
      dataSize += HighPackBytes(header.U32(FileHighPackSize));
    }
  }
  MemberHeader member;
  member.Next = at + size + dataSize;
  member.Last = type == EndBlock || (type == MainBlock && (flags & MainEncryptedHeaders));
  if (type != FileBlock) return member;
  member.IsFile = true;
  member.DataAt = at + size;
  member.PackedSize = dataSize;
  std::uint64_t high = (flags & FileLarge) ? std::uint64_t{header.U32(FileHighUnpSize)} << 32 : 0;
  member.OrigSize = high | header.U32(FileUnpSize);
  member.Crc = header.U32(FileCrc);
  member.Empty = (flags & FileDictionaryBits) == FileDictionaryBits || member.OrigSize == 0;
  member.Fields = decode::RarFieldsOf15(flags, header.U8(FileVersion), header.U8(FileMethod));
  return member;
}

std::optional<MemberHeader> ReadHeader50At(ArchiveBytes& bytes, std::int64_t at) {
  std::vector<std::uint8_t> block(Rar50ReadSize, 0);
  std::size_t got = bytes.ReadAt(at, block.data(), block.size());
  if (got < BlockMinSize) return std::nullopt;
  std::uint64_t size = 0;
  std::size_t start = 0;
  {
    ByteReader first(block.data(), got);
    ByteCursor fields(first, 4);
    size = fields.RarNumber();
    start = fields.At();
    if (!fields.Ok() || size == 0 || size > Rar50MaxHeader) return std::nullopt;
  }
  // A header longer than the first read (a long extra area) is read whole.
  if (start + size > got && got == block.size()) {
    block.assign(start + static_cast<std::size_t>(size), 0);
    got = bytes.ReadAt(at, block.data(), block.size());
  }
  if (start + size > got) return std::nullopt;
  ByteReader header(block.data(), got);
  ByteCursor fields(header, start);
  std::uint64_t type = fields.RarNumber();
  std::uint64_t flags = fields.RarNumber();
  std::uint64_t extraSize = (flags & HasExtra50) ? fields.RarNumber() : 0;
  std::uint64_t dataSize = (flags & HasData50) ? fields.RarNumber() : 0;
  if (!fields.Ok() || extraSize > size || dataSize > (std::uint64_t{1} << 62)) return std::nullopt;
  std::int64_t headerLength = static_cast<std::int64_t>(start + size);
  MemberHeader member;
  member.Next = at + headerLength + static_cast<std::int64_t>(dataSize);
  member.Last = type == EndHeader50 || type == EncryptionHeader50;
  if (type != FileHeader50) return member;
  std::size_t headerEnd = start + static_cast<std::size_t>(size);
  std::size_t extraStart = headerEnd - static_cast<std::size_t>(extraSize);
  std::uint64_t fileFlags = fields.RarNumber();
  std::uint64_t unpackedSize = fields.RarNumber();
  fields.RarNumber();  // attributes
  if (fileFlags & FileTime50) fields.U32();
  std::uint32_t crc = (fileFlags & FileCrc50) ? fields.U32() : 0;
  std::uint64_t compression = fields.RarNumber();
  if (!fields.Ok()) return std::nullopt;
  member.IsFile = true;
  member.DataAt = at + headerLength;
  member.PackedSize = static_cast<std::int64_t>(dataSize);
  member.OrigSize = unpackedSize;
  member.Crc = crc;
  member.Empty = (fileFlags & FileDirectory50) != 0 || unpackedSize == 0;
  member.Fields = decode::RarFieldsOf50(compression, flags, fileFlags,
                                        ExtraHasEncryption(header, extraStart, headerEnd));
  decode::RarBlake2Of50(std::span(block.data() + extraStart, headerEnd - extraStart),
                        member.Fields);
  return member;
}

// The first block of the archive (after its marker) in the file: its marker
// at the start, or the first one whose main header checks in the part of
// the file where a self-extractor's archive may start.
std::optional<std::pair<std::int64_t, RarReader::Format>> FindArchive(ArchiveBytes& bytes) {
  std::int64_t reach = std::min<std::int64_t>(
      bytes.Size(), ProgramSearchLimit + static_cast<std::int64_t>(HeaderSlack));
  if (reach <= 0) return std::nullopt;
  std::vector<std::uint8_t> head(static_cast<std::size_t>(reach));
  head.resize(bytes.ReadAt(0, head.data(), head.size()));
  ByteReader reader(head.data(), head.size());
  std::span<const std::uint8_t> all(head);
  for (std::size_t from = 0; from < head.size();) {
    std::optional<std::size_t> found = FindSignature(all, MarkerStart, from, head.size());
    if (!found) break;
    std::size_t at = *found;
    auto is = [&](std::string_view marker) {
      return reader.Has(at, marker.size()) && reader.Bytes(at, marker.size()) == marker;
    };
    // At the file's start the marker alone tells, as it does the reader
    // (an old main header's CRC need not cover its comment).
    if (is(Marker15) && (at == 0 || Main15Checks(reader, at + Marker15.size())))
      return std::pair{static_cast<std::int64_t>(at + Marker15.size()), RarReader::Format::Rar15};
    if (is(Marker50) && (at == 0 || Main50Checks(reader, at + Marker50.size())))
      return std::pair{static_cast<std::int64_t>(at + Marker50.size()), RarReader::Format::Rar50};
    from = at + 1;
  }
  return std::nullopt;
}

// The members of one archive in the walk's order, through one window that a
// solid run shares. The decoding walks the headers itself from the last
// member it decoded: the members the caller passes (a directory, an
// encrypted one) are decoded on the way where a solid member after them
// needs them, and a member asked again, or before the last one decoded, is
// reached by a walk from the archive's start, its run decoded again. RAR
// 5's hash lies in the header's extra area, which only this walk reads.
class RarDecoding final : public MemberDecoding {
 public:
  decode::Outcome Decode(const ArchiveEntry& entry, ArchiveBytes& bytes, decode::Sink& sink,
                         const decode::Limits& limits) override {
    if (entry.DataOffset < 0) return Refused("the member's data is not located");
    std::uint32_t layout = entry.MethodFlags >> LayoutShift;
    decode::RarMethodFields fields = FieldsOf(entry.MethodFlags, entry.MethodCode, entry.Encrypted);
    // A part of a member alone says nothing of it: one that begins in an
    // earlier volume is not decoded, one that goes on into the next volumes
    // is read across them.
    if (entry.ContinuedFrom) return Decoded(fields, bytes, entry, sink, limits);
    std::optional<MemberParts> parts;
    if (entry.ContinuedInto) {
      parts = FindParts(RarReader::Kind, entry, bytes, true);
      if (parts->Refusal) return *parts->Refusal;
    }
    if (layout == Layout14) return Decoded(fields, bytes, entry, sink, limits, parts);
    bool needsHeader = entry.Solid || layout == Layout50;
    if (needsHeader) {
      std::optional<MemberHeader> header;
      if (std::optional<std::string> reason = Reach(entry, bytes, limits, header)) {
        if (entry.Solid) return Refused(*reason);
      } else if (header && !parts) {
        fields.hasBlake2 = header->Fields.hasBlake2;
        fields.blake2 = header->Fields.blake2;
      }
    }
    bool broken = state_.Broken();
    decode::Outcome outcome = Decoded(fields, bytes, entry, sink, limits, parts);
    if (entry.Solid && broken && outcome.result != decode::Result::Ok)
      outcome.detail += " (an earlier member of the solid run did not decode)";
    return outcome;
  }

  static std::unique_ptr<MemberDecoding> Make() { return std::make_unique<RarDecoding>(); }

 private:
  static decode::Outcome Refused(std::string reason) {
    return {decode::Result::Unsupported, std::move(reason), 0};
  }

  decode::Outcome Decoded(const decode::RarMethodFields& fields, ArchiveBytes& bytes,
                          const ArchiveEntry& entry, decode::Sink& sink,
                          const decode::Limits& limits,
                          const std::optional<MemberParts>& parts = std::nullopt) {
    decode::Outcome outcome;
    if (parts) {
      outcome = DecodeParts(fields, bytes, *parts, sink, limits);
    } else {
      outcome =
          DecodeOne(fields, bytes, entry.DataOffset, entry.PackedBytes,
                    static_cast<std::uint64_t>(entry.OrigSize), entry.Crc.Value, sink, limits);
    }
    // The sizes are the header's: the next header lies within the file.
    std::int64_t room = bytes.Size() - entry.DataOffset;
    next_ = entry.PackedBytes >= 0 && entry.PackedBytes <= room
                ? entry.DataOffset + entry.PackedBytes
                : bytes.Size();
    return outcome;
  }

  // A member read across volumes: the parts' packed bytes one stream,
  // checked against the last part's header, which holds the whole member's
  // CRC (the others' CRC is of their packed bytes) and RAR 5's hash.
  decode::Outcome DecodeParts(decode::RarMethodFields fields, ArchiveBytes& bytes,
                              const MemberParts& parts, decode::Sink& sink,
                              const decode::Limits& limits) {
    const ArchiveEntry& last = parts.Last();
    fields.partsChained = true;
    fields.hasCrc = FieldsOf(last.MethodFlags, last.MethodCode, last.Encrypted).hasCrc;
    fields.hasBlake2 = false;
    if ((last.MethodFlags >> LayoutShift) == Layout50) {
      if (std::optional<MemberHeader> header = LastPartHeader(bytes, parts)) {
        fields.hasBlake2 = header->Fields.hasBlake2;
        fields.blake2 = header->Fields.blake2;
      }
    }
    PartsInput packed(parts, bytes);
    const std::int64_t packedSize = parts.PackedBytes();
    return decode::DecodeRarMember(
        state_, fields, packed, static_cast<std::uint64_t>(parts.Parts.front().Entry.OrigSize),
        static_cast<std::uint64_t>(packedSize), last.Crc.Value, sink, limits);
  }

  // The RAR 5 header of the last part, read in its volume for the hash in
  // its extra area; none where the headers do not lead to it.
  static std::optional<MemberHeader> LastPartHeader(ArchiveBytes& bytes, const MemberParts& parts) {
    VolumeSource* source = bytes.Volumes();
    const host::FileHead* file =
        source != nullptr ? source->Open(parts.Parts.back().Volume) : nullptr;
    if (file == nullptr) return std::nullopt;
    FileHeadBytes volume(*file);
    std::optional<std::pair<std::int64_t, RarReader::Format>> start = FindArchive(volume);
    if (!start || start->second != RarReader::Format::Rar50) return std::nullopt;
    const std::int64_t dataAt = parts.Last().DataOffset;
    std::int64_t at = start->first;
    for (std::int64_t left = volume.Size() / static_cast<std::int64_t>(BlockMinSize) + 1;
         left > 0 && at < dataAt; --left) {
      std::optional<MemberHeader> header = ReadHeader50At(volume, at);
      if (!header || header->Next <= at || header->Last) return std::nullopt;
      if (header->IsFile && header->DataAt == dataAt) return header;
      at = header->Next;
    }
    return std::nullopt;
  }

  decode::Outcome DecodeOne(const decode::RarMethodFields& fields, ArchiveBytes& bytes,
                            std::int64_t dataAt, std::int64_t packedSize, std::uint64_t origSize,
                            std::uint32_t crc, decode::Sink& sink, const decode::Limits& limits) {
    RangeInput packed(bytes, dataAt, packedSize);
    return decode::DecodeRarMember(state_, fields, packed, origSize,
                                   static_cast<std::uint64_t>(packedSize), crc, sink, limits);
  }

  // Walks the headers to the member's own, decoding the members on the way
  // where the member is solid; the reason where the walk cannot reach it.
  std::optional<std::string> Reach(const ArchiveEntry& entry, ArchiveBytes& bytes,
                                   const decode::Limits& limits,
                                   std::optional<MemberHeader>& found) {
    if (next_ < 0 || entry.DataOffset < next_) {
      // Looked for once: a damaged archive is not searched again for each
      // of its members.
      if (!searched_) start_ = FindArchive(bytes);
      searched_ = true;
      if (!start_) return "a solid member: the archive's main header is not found";
      if (entry.Solid) state_ = decode::RarSolidState();
      next_ = start_->first;
    }
    const bool rar5 = start_ ? start_->second == RarReader::Format::Rar50
                             : (entry.MethodFlags >> LayoutShift) == Layout50;
    // Every header lies after the one before, and no more of them than the
    // file could hold are read.
    std::int64_t fileSize = bytes.Size();
    for (std::int64_t left = fileSize / static_cast<std::int64_t>(BlockMinSize) + 1;
         left > 0 && next_ < entry.DataOffset; --left) {
      std::optional<MemberHeader> header =
          rar5 ? ReadHeader50At(bytes, next_) : ReadHeader15At(bytes, next_);
      if (!header || header->Next <= next_)
        return "a solid member: a header before it cannot be read";
      if (header->IsFile && header->DataAt == entry.DataOffset) {
        found = header;
        return std::nullopt;
      }
      if (header->Last) break;
      if (entry.Solid && header->IsFile && !header->Empty) {
        decode::NullSink nothing;
        DecodeOne(header->Fields, bytes, header->DataAt, header->PackedSize, header->OrigSize,
                  header->Crc, nothing, limits);
      }
      next_ = header->Next;
    }
    return "a solid member: the headers before it do not lead to it";
  }

  decode::RarSolidState state_;
  std::optional<std::pair<std::int64_t, RarReader::Format>> start_;
  bool searched_ = false;
  std::int64_t next_ = -1;  // the header after the last member decoded
};

}  // namespace

constexpr ReaderKind RarReader::Kind{
    .Name = "rar",
    .Words = "RAR archive",
    .Title = "RAR",
    .ShortName = "RAR",
    .LongName = "RAR",
    .UnpackerRow = 11,
    .MinHeaderSize = BlockMinSize,
    .SmallestMember = BlockMinSize,
    .Extensions = {"RAR"},
    .Make = MakeReader<RarReader>,
    .MayBe = &RarReader::MayBe,
    .Decoding = &RarDecoding::Make,
    .Volumes = VolumeNaming::Rar,
};

RarReader::RarReader() {
  SetKind(Kind);
}

// Tests for a marker at one place and sets format_ on a match only; a failed test leaves it alone.
// With checked set, the marker must also be backed by a main header that passes its layout's test.
bool RarReader::FindAt(std::span<const std::uint8_t> bytes, std::size_t at, bool checked) {
  ByteReader reader(bytes);
  // Byte by byte, without a copy: every file is asked at its start.
  auto is = [&](std::string_view marker) {
    for (std::size_t i = 0; i < marker.size(); ++i) {
      if (reader.U8(at + i) != static_cast<std::uint8_t>(marker[i])) return false;
    }
    return true;
  };
  if (is(Marker15) && (!checked || Main15Checks(reader, at + Marker15.size()))) {
    format_ = Format::Rar15;
    return true;
  }
  if (is(Marker50) && (!checked || Main50Checks(reader, at + Marker50.size()))) {
    format_ = Format::Rar50;
    return true;
  }
  if (is(Marker14) && (!checked || Main14Checks(reader, at))) {
    format_ = Format::Rar14;
    return true;
  }
  return false;
}

std::optional<std::size_t> RarReader::SearchIn(std::span<const std::uint8_t> bytes,
                                               std::size_t limit) {
  // After a program image the archive may start at the window's first byte.
  if (FindAt(bytes, 0, true)) return 0;
  // The shared start finds both later layouts in one pass, and FindAt tells them apart. RAR 1.4 is
  // searched for afterwards, so a checked archive of a later layout wins even when a 1.4 marker
  // stands before it.
  for (std::string_view marker : {MarkerStart, Marker14}) {
    for (std::size_t from = 1; from < limit;) {
      auto found = FindSignature(bytes, marker, from, limit);
      if (!found) break;
      if (FindAt(bytes, *found, true)) return *found;
      // A marker that fails its check may be text in the extractor's program, so the search goes
      // on one byte further.
      from = *found + 1;
    }
  }
  return std::nullopt;
}

bool RarReader::MayBe(DetectHead head, std::uint16_t) {
  return StartsWithMZ(head) || StartsWithSignature(head, ElfMagic) ||
         StartsWithSignature(head, Marker15) || StartsWithSignature(head, Marker50) ||
         StartsWithSignature(head, Marker14);
}

bool RarReader::Recognize(DetectHead head, std::uint16_t count) {
  Position = 0;
  if (FindAt(head, 0, false)) return true;
  auto search = [this](std::span<const std::uint8_t> bytes, std::size_t limit) {
    return SearchIn(bytes, limit);
  };
  if (FindInSelfExtractor(head, count, HeaderSlack, search)) return true;
  // Further in: a program's head was searched already, an ELF's was not.
  std::int64_t from =
      StartsWithMZ(head) ? static_cast<std::int64_t>(DetectBufferSize - HeaderSlack) : 0;
  return FindInProgram(head, from, HeaderSlack, search);
}

void RarReader::FirstEntry() {
  StartWalk();
  authenticity_ = false;
  std::array<std::uint8_t, Main14Size> marker{};
  std::size_t got = ReadHeader(Position, marker.data(), marker.size());
  ByteReader bytes(marker.data(), got);
  switch (format_) {
    case Format::Rar14: {
      if (got < Main14Size) return EndWalk();
      std::uint8_t flags = bytes.U8(6);
      if (flags & MainVolume) Traits.MultiVolume = true;
      if (flags & MainComment) Traits.HasComment = true;
      if (flags & MainSolid) Traits.Solid = true;
      if (flags & MainLocked) Secured = true;
      std::int64_t size = std::max<std::int64_t>(bytes.U16(4), Main14Size);
      if ((flags & MainComment) && !Quiet && size >= Main14CommentAt) {
        // The comment's length, then its bytes, after the 7 bytes and
        // within the main header's size.
        std::array<std::uint8_t, 2> length{};
        ReadBytes(std::int64_t{Position} + Main14Size, length.data(), length.size());
        std::uint16_t count = ByteReader(length.data(), length.size()).U16(0);
        if (flags & Main14PackedComment) {
          Comment.emplace().Unread = "packed by RAR 1.4, not unpacked";
        } else {
          KeepComment(
              std::int64_t{Position} + Main14CommentAt,
              std::min<std::uint64_t>(count, static_cast<std::uint64_t>(size) - Main14CommentAt));
        }
      }
      MoveTo(std::int64_t{Position} + size, Main14Size);
      break;
    }
    case Format::Rar15:
      if (got < Marker15.size()) return EndWalk();
      MoveTo(std::int64_t{Position} + static_cast<std::int64_t>(Marker15.size()), Marker15.size());
      // RAR 3 keeps the authenticity record in a service block after the
      // members it signs, with no flag in the main header: a listing learns
      // of it before its first member.
      if (!Quiet) authenticity_ = ServiceAuthenticityFrom(Position);
      break;
    case Format::Rar50:
      if (got < Main14Size) return EndWalk();
      MoveTo(std::int64_t{Position} + static_cast<std::int64_t>(Marker50.size()), Marker50.size());
      break;
  }
  NextEntry();
}

void RarReader::NextEntry() {
  switch (format_) {
    case Format::Rar14:
      return NextRar14();
    case Format::Rar15:
      return NextRar15();
    case Format::Rar50:
      return NextRar50();
  }
}

void RarReader::NextRar14() {
  std::array<std::uint8_t, File14Size> fixed{};
  if (ReadHeader(Position, fixed.data(), fixed.size()) < File14Size) return EndWalk();
  ByteReader header(fixed.data(), fixed.size());
  std::int64_t packSize = header.U32(0);
  std::int64_t headerLength = std::max<std::int64_t>(header.U16(File14HeadSize), File14Size);
  std::uint8_t flags = header.U8(File14Flags);
  // Version byte 2: the packing of RAR 1.3 and later.
  NoteVersion("RAR", header.U8(File14Version) == 2 ? 13 : 10);
  if (flags & (FileSplitBefore | FileSplitAfter)) Traits.MultiVolume = true;
  if (flags & FileEncrypted) Traits.EncryptedMembers = true;
  if (!Quiet) {
    std::array<std::uint8_t, 255> name{};
    std::size_t nameSize = header.U8(File14NameSize);
    ReadBytes(std::int64_t{Position} + File14Size, name.data(), nameSize);
    std::string path = BytesText(name.data(), nameSize);
    path = path.substr(0, path.find('\0'));
    if (header.U8(16) & Attr14Directory) path += '\\';
    Entry.SetPath(path);
    // RAR 1.4 keeps no Unix mode: every member is a file (the entry is the
    // reader's own, and may hold a later layout's link from the file before).
    Entry.Type = EntryType::File;
    Entry.OrigSize = header.U32(4);
    Entry.CompSize = packSize;
    Entry.MethodCode = header.U8(File14Method);
    Entry.Method = RarMethodText(header.U8(File14Method));
    Entry.SetCrc16(header.U16(8));
    Entry.SetDosStamp(header.U32(12));
    Entry.Encrypted = (flags & FileEncrypted) != 0;
    Entry.Security = SecurityMark::None;
    Entry.DataOffset = std::int64_t{Position} + headerLength;
    Entry.PackedBytes = packSize;
    Entry.MethodFlags = MethodFlags14(flags);
    Entry.Directory = (header.U8(16) & Attr14Directory) != 0;
    Entry.ContinuedFrom = (flags & FileSplitBefore) != 0;
    Entry.ContinuedInto = (flags & FileSplitAfter) != 0;
    // The main header marks a solid archive, its members nothing; no
    // decoder reads them.
    Entry.Solid = false;
    if (HasPathSeparator(Entry.Name)) HasPaths = true;
  }
  MoveTo(std::int64_t{Position} + headerLength + packSize, headerLength);
}

void RarReader::NextRar15() {
  // Blocks before the next file header (comments, authenticity records,
  // recovery records) are passed; each is a step of the walk.
  for (;;) {
    std::array<std::uint8_t, FileLargeSize> fixed{};
    std::size_t got = ReadHeader(Position, fixed.data(), fixed.size());
    if (got < BlockMinSize) return EndWalk();
    ByteReader header(fixed.data(), got);
    std::uint8_t type = header.U8(BlockType);
    std::uint16_t flags = header.U16(BlockFlags);
    std::uint16_t size = header.U16(BlockSize);
    if (size < BlockMinSize) return EndWalk();
    std::int64_t dataSize = (flags & LongBlock) ? std::int64_t{header.U32(BlockDataSize)} : 0;
    bool large = (flags & FileLarge) != 0;
    if (type == FileBlock || type == ServiceBlock) {
      if (got < FileFixedSize) return EndWalk();
      if (large) dataSize += HighPackBytes(header.U32(FileHighPackSize));
    }
    switch (type) {
      case MainBlock:
        if (flags & MainVolume) Traits.MultiVolume = true;
        if ((flags & MainVolume) && (flags & MainFirstVolume)) Traits.VolumeNumber = 0;
        if (flags & MainComment) Traits.HasComment = true;
        if ((flags & MainComment) && !Quiet && size > Main15Size)
          ReadOldComment(std::int64_t{Position} + Main15Size,
                         static_cast<std::uint16_t>(size - Main15Size));
        if (flags & MainSolid) Traits.Solid = true;
        if (flags & (MainLocked | MainAuthenticity)) Secured = true;
        if (flags & MainAuthenticity) authenticity_ = true;
        if (flags & MainEncryptedHeaders) {
          Traits.EncryptedHeaders = true;
          return EndWalk();
        }
        break;
      case FileBlock:
        NoteVersion("RAR", header.U8(FileVersion));
        if (flags & (FileSplitBefore | FileSplitAfter)) Traits.MultiVolume = true;
        if (flags & FileSolid) Traits.Solid = true;
        if (flags & FileEncrypted) Traits.EncryptedMembers = true;
        if (!Quiet) FillRar15(header, flags, size);
        MoveTo(std::int64_t{Position} + size + dataSize, size);
        return;
      case OldCommentBlock:
        Traits.HasComment = true;
        if (!Quiet && !Comment) ReadOldComment(Position, size);
        break;
      case OldAuthenticityBlock:
      case AuthenticityBlock:
        Secured = true;
        authenticity_ = true;
        break;
      case ServiceBlock: {
        std::string name = ServiceName(header, Position);
        if (name == "CMT") {
          Traits.HasComment = true;
          if (!Quiet && !Comment && got >= FileFixedSize) {
            std::uint64_t unpacked = header.U32(FileUnpSize);
            if (large)
              unpacked += static_cast<std::uint64_t>(HighPackBytes(header.U32(FileHighUnpSize)));
            KeepRarComment(
                std::int64_t{Position} + size, static_cast<std::uint64_t>(dataSize), unpacked,
                decode::RarFieldsOf15(flags, header.U8(FileVersion), header.U8(FileMethod)),
                header.U32(FileCrc), 32);
          }
        }
        if (name == "AV") {
          Secured = true;
          authenticity_ = true;
        }
        break;
      }
      case EndBlock:
        if (flags & EndNextVolume) Traits.MultiVolume = true;
        return EndWalk();
      default:
        break;
    }
    MoveTo(std::int64_t{Position} + size + dataSize, size);
  }
}

std::string RarReader::ServiceName(const ByteReader& header, std::int64_t at) {
  // The names that tell something are of three letters at most.
  std::array<std::uint8_t, 3> name{};
  std::size_t nameSize = std::min<std::size_t>(header.U16(FileNameSize), name.size());
  bool large = (header.U16(BlockFlags) & FileLarge) != 0;
  ReadBytes(at + static_cast<std::int64_t>(large ? FileLargeSize : FileFixedSize), name.data(),
            nameSize);
  return std::string(reinterpret_cast<const char*>(name.data()), nameSize);
}

bool RarReader::ServiceAuthenticityFrom(std::int64_t at) {
  // The blocks' headers alone, each at a later offset than the one before
  // and no more of them than the file could hold; no walk step is spent.
  std::int64_t fileSize = FileSize();
  for (std::int64_t left = fileSize / static_cast<std::int64_t>(BlockMinSize) + 1;
       left > 0 && at < fileSize; --left) {
    std::array<std::uint8_t, FileLargeSize> fixed{};
    std::size_t got = ReadBytes(at, fixed.data(), fixed.size());
    if (got < BlockMinSize) return false;
    ByteReader header(fixed.data(), got);
    std::uint8_t type = header.U8(BlockType);
    std::uint16_t flags = header.U16(BlockFlags);
    std::uint16_t size = header.U16(BlockSize);
    if (size < BlockMinSize || type == EndBlock) return false;
    if (type == MainBlock && (flags & MainEncryptedHeaders)) return false;
    std::int64_t dataSize = (flags & LongBlock) ? std::int64_t{header.U32(BlockDataSize)} : 0;
    if (type == FileBlock || type == ServiceBlock) {
      if (got < FileFixedSize) return false;
      if (flags & FileLarge) dataSize += HighPackBytes(header.U32(FileHighPackSize));
    }
    if (type == ServiceBlock && ServiceName(header, at) == "AV") return true;
    // Data that runs past the end of the file ends the blocks.
    if (dataSize < 0 || dataSize > fileSize - at) return false;
    at += size + dataSize;
  }
  return false;
}

void RarReader::FillRar15(const ByteReader& header, std::uint16_t flags, std::uint16_t size) {
  bool large = (flags & FileLarge) != 0;
  std::size_t nameAt = large ? FileLargeSize : FileFixedSize;
  std::size_t nameSize =
      std::min<std::size_t>(header.U16(FileNameSize), size > nameAt ? size - nameAt : 0);
  std::vector<std::uint8_t> field(std::min<std::size_t>(nameSize, 1024));
  ReadBytes(std::int64_t{Position} + static_cast<std::int64_t>(nameAt), field.data(), field.size());
  std::string name = BytesText(field.data(), field.size());
  bool directory = (flags & FileDictionaryBits) == FileDictionaryBits;
  char separator = header.U8(FileHostOs) == UnixHost ? '/' : '\\';
  // A Unicode name follows the plain one after a zero byte, packed; without
  // the zero byte the whole field is UTF-8. A packed form that does not
  // unpack leaves the plain name.
  std::size_t zero = name.find('\0');
  std::optional<std::string> unicode;
  if ((flags & FileUnicode) && zero != std::string::npos)
    unicode = UnpackUnicodeName(std::string_view(name).substr(0, zero),
                                std::string_view(name).substr(zero + 1));
  if ((flags & FileUnicode) && zero == std::string::npos) {
    Entry.SetUtf8Path(directory ? name + separator : name);
  } else if (unicode) {
    Entry.SetUtf8Path(directory ? *unicode + separator : *unicode);
  } else {
    name = name.substr(0, zero);
    Entry.SetPath(directory ? name + separator : name);
  }
  std::int64_t high = large ? std::int64_t{header.U32(FileHighUnpSize)} << 32 : 0;
  std::int64_t highPack = large ? std::int64_t{header.U32(FileHighPackSize)} << 32 : 0;
  Entry.OrigSize = high + header.U32(FileUnpSize);
  Entry.CompSize = highPack + header.U32(FilePackSize);
  Entry.MethodCode = header.U8(FileMethod);
  Entry.Method = RarMethodText(header.U8(FileMethod));
  Entry.SetCrc32(header.U32(FileCrc));
  Entry.SetDosStamp(header.U32(FileTime));
  Entry.Encrypted = (flags & FileEncrypted) != 0;
  Entry.Security = authenticity_ ? SecurityMark::Authenticity : SecurityMark::None;
  Entry.Deleted = false;
  // The header's size covers the high sizes, the name and what follows it
  // (the salt, the extended times).
  Entry.DataOffset = std::int64_t{Position} + size;
  Entry.PackedBytes = Entry.CompSize;
  Entry.MethodFlags = MethodFlags15(flags, header.U8(FileVersion));
  Entry.Directory = directory;
  Entry.Type = header.U8(FileHostOs) == UnixHost ? EntryTypeOfMode(header.U32(FileAttributes))
                                                 : EntryType::File;
  Entry.ContinuedFrom = (flags & FileSplitBefore) != 0;
  Entry.ContinuedInto = (flags & FileSplitAfter) != 0;
  Entry.Solid = (flags & FileSolid) != 0;
  if (HasPathSeparator(Entry.Name)) HasPaths = true;
}

void RarReader::NextRar50() {
  for (;;) {
    std::vector<std::uint8_t> block(Rar50ReadSize, 0);
    std::size_t got = ReadHeader(Position, block.data(), block.size());
    if (got < BlockMinSize) return EndWalk();
    ByteReader header(block.data(), got);
    ByteCursor fields(header, 4);
    std::uint64_t size = fields.RarNumber();
    std::size_t start = fields.At();
    std::uint64_t type = fields.RarNumber();
    std::uint64_t flags = fields.RarNumber();
    std::uint64_t extraSize = (flags & HasExtra50) ? fields.RarNumber() : 0;
    std::uint64_t dataSize = (flags & HasData50) ? fields.RarNumber() : 0;
    if (!fields.Ok() || size == 0 || size > Rar50MaxHeader || extraSize > size ||
        dataSize > (std::uint64_t{1} << 62))
      return EndWalk();
    std::int64_t headerLength = static_cast<std::int64_t>(start + size);
    std::int64_t next = std::int64_t{Position} + headerLength + static_cast<std::int64_t>(dataSize);
    if (flags & (SplitBefore50 | SplitAfter50)) Traits.MultiVolume = true;
    switch (type) {
      case MainHeader50: {
        std::uint64_t archiveFlags = fields.RarNumber();
        if (archiveFlags & ArchiveVolume50) {
          Traits.MultiVolume = true;
          std::uint64_t number = (archiveFlags & ArchiveVolumeNumber50) ? fields.RarNumber() : 0;
          if (fields.Ok() && number <= MaxVolumes)
            Traits.VolumeNumber = static_cast<std::int32_t>(number);
        }
        if (archiveFlags & ArchiveSolid50) Traits.Solid = true;
        if (archiveFlags & ArchiveLocked50) Secured = true;
        break;
      }
      case FileHeader50:
      case ServiceHeader50: {
        std::size_t extraStart = start + static_cast<std::size_t>(size - extraSize);
        std::size_t headerEnd = start + static_cast<std::size_t>(size);
        if (type == ServiceHeader50) {
          ByteCursor service(header, fields.At());
          std::uint64_t fileFlags = service.RarNumber();
          std::uint64_t unpacked = service.RarNumber();
          service.RarNumber();  // attributes
          if (fileFlags & FileTime50) service.U32();
          std::uint32_t crc = (fileFlags & FileCrc50) ? service.U32() : 0;
          std::uint64_t compression = service.RarNumber();
          service.RarNumber();  // host system
          std::uint64_t nameLength = service.RarNumber();
          if (service.Ok() && nameLength == 3 && BytesOf(header, service.At(), 3) == "CMT") {
            Traits.HasComment = true;
            if (!Quiet && !Comment) {
              decode::RarMethodFields method = decode::RarFieldsOf50(
                  compression, flags, fileFlags, ExtraHasEncryption(header, extraStart, headerEnd));
              KeepRarComment(std::int64_t{Position} + headerLength, dataSize, unpacked, method, crc,
                             (fileFlags & FileCrc50) ? 32 : 0);
            }
          }
          break;
        }
        FillRar50(header, fields.At(), extraStart, headerEnd, dataSize);
        if (!Quiet) {
          Entry.DataOffset = std::int64_t{Position} + headerLength;
          Entry.ContinuedFrom = (flags & SplitBefore50) != 0;
          Entry.ContinuedInto = (flags & SplitAfter50) != 0;
          Entry.MethodFlags |= MethodFlags50(0, flags, 0);
        }
        MoveTo(next, headerLength);
        return;
      }
      case EncryptionHeader50:
        Traits.EncryptedHeaders = true;
        return EndWalk();
      case EndHeader50:
        if (fields.RarNumber() & EndNotLast50) Traits.MultiVolume = true;
        return EndWalk();
      default:
        break;
    }
    MoveTo(next, headerLength);
  }
}

void RarReader::FillRar50(const ByteReader& header, std::size_t at, std::size_t extraStart,
                          std::size_t headerEnd, std::uint64_t dataSize) {
  ByteCursor fields(header, at);
  std::uint64_t fileFlags = fields.RarNumber();
  std::uint64_t unpackedSize = fields.RarNumber();
  std::uint64_t attributes = fields.RarNumber();
  std::optional<std::uint32_t> mtime;
  if (fileFlags & FileTime50) mtime = fields.U32();
  std::uint32_t crc = (fileFlags & FileCrc50) ? fields.U32() : 0;
  std::uint64_t compression = fields.RarNumber();
  std::uint64_t host = fields.RarNumber();
  std::uint64_t nameLength = fields.RarNumber();
  // Algorithm 0 is the packing of RAR 5.0, 1 that of RAR 7.0.
  NoteVersion("RAR", (compression & 0x3F) == 0 ? 50 : 70);
  if (compression & CompressionSolid50) Traits.Solid = true;
  if (ExtraHasEncryption(header, extraStart, headerEnd)) Traits.EncryptedMembers = true;
  if (Quiet) return;
  std::string name =
      fields.Ok() ? BytesOf(header, fields.At(), std::min<std::uint64_t>(nameLength, 2048)) : "";
  name = name.substr(0, name.find('\0'));
  if (fileFlags & FileDirectory50) name += '/';
  Entry.SetUtf8Path(name);
  bool encrypted = ExtraHasEncryption(header, extraStart, headerEnd);
  EntryType entryType = host == UnixHost50 ? EntryTypeOfMode(static_cast<std::uint32_t>(attributes))
                                           : EntryType::File;
  // The extra area: records of a size, a type and their data.
  ByteReader extra = header;
  std::size_t record = extraStart;
  for (int count = 0; count < MaxExtraRecords && record < headerEnd && extra.Has(record, 1);
       ++count) {
    ByteCursor fieldsOf(extra, record);
    std::uint64_t recordSize = fieldsOf.RarNumber();
    std::size_t dataAt = fieldsOf.At();
    if (!fieldsOf.Ok() || recordSize == 0 || dataAt > headerEnd || recordSize > headerEnd - dataAt)
      break;
    std::uint64_t recordType = fieldsOf.RarNumber();
    if (recordType == TimeRecord50) {
      std::uint64_t timeFlags = fieldsOf.RarNumber();
      if (timeFlags & TimeModified50) {
        if (timeFlags & TimeUnix50) {
          std::uint32_t seconds = fieldsOf.U32();
          if (fieldsOf.Ok()) mtime = seconds;
        } else {
          std::uint32_t low = fieldsOf.U32();
          std::uint32_t highPart = fieldsOf.U32();
          if (fieldsOf.Ok()) {
            std::uint64_t ticks = std::uint64_t{highPart} << 32 | low;
            std::int64_t unixTime = FileTimeUnixSeconds(ticks);
            if (unixTime >= 0 && unixTime <= 0xFFFFFFFFLL)
              mtime = static_cast<std::uint32_t>(unixTime);
          }
        }
      }
    }
    if (recordType == RedirectionRecord50) {
      // Symbolic links of Unix and Windows and junctions, then hard links
      // and copies of a member before.
      std::uint64_t redirection = fieldsOf.RarNumber();
      if (fieldsOf.Ok() && redirection >= UnixSymlink50 && redirection <= FileCopy50)
        entryType = redirection >= HardLink50 ? EntryType::HardLink : EntryType::Link;
    }
    record = dataAt + static_cast<std::size_t>(recordSize);
  }
  Entry.OrigSize =
      unpackedSize > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
          ? -1
          : static_cast<std::int64_t>(unpackedSize);
  Entry.CompSize = static_cast<std::int64_t>(dataSize);
  Entry.MethodCode = static_cast<std::uint16_t>((compression >> 7) & 7);
  Entry.Method = MethodText(RarMethods, (compression >> 7) & 7);
  Entry.SetCrc32(crc);
  if (mtime) {
    Entry.SetHostTime(*mtime);
  } else {
    Entry.DosStamp.reset();
    Entry.HostTime.reset();
  }
  Entry.Encrypted = encrypted;
  Entry.Security = SecurityMark::None;
  Entry.Deleted = false;
  // The place and the split flags are the walk's, which knows the header.
  Entry.DataOffset = -1;
  Entry.PackedBytes = static_cast<std::int64_t>(dataSize);
  Entry.MethodFlags = MethodFlags50(compression, 0, fileFlags);
  Entry.Directory = (fileFlags & FileDirectory50) != 0;
  Entry.Type = entryType;
  Entry.ContinuedFrom = false;
  Entry.ContinuedInto = false;
  Entry.Solid = (compression & CompressionSolid50) != 0;
  if (HasPathSeparator(Entry.Name)) HasPaths = true;
}

void RarReader::ReadOldComment(std::int64_t at, std::uint16_t size) {
  std::array<std::uint8_t, CommentHeaderSize> bytes{};
  if (size < CommentHeaderSize || ReadBytes(at, bytes.data(), bytes.size()) < CommentHeaderSize) {
    Comment.emplace().Unread = "its header is damaged";
    return;
  }
  ByteReader header(bytes.data(), bytes.size());
  KeepRarComment(at + static_cast<std::int64_t>(CommentHeaderSize), size - CommentHeaderSize,
                 header.U16(CommentUnpSize),
                 decode::RarFieldsOf15(0, header.U8(CommentVersion), header.U8(CommentMethod)),
                 header.U16(CommentCrc), 16);
}

void RarReader::KeepRarComment(std::int64_t at, std::uint64_t packedSize,
                               std::uint64_t unpackedSize, decode::RarMethodFields fields,
                               std::uint32_t crc, unsigned crcBits) {
  bool stored = fields.version >= 50 ? fields.method == 0 : fields.method == '0';
  if (stored && !fields.encrypted) {
    KeepComment(at, std::min(packedSize, unpackedSize));
    return;
  }
  if (packedSize > MaxPackedComment) {
    Comment.emplace().Unread = "packed, and too large to unpack";
    return;
  }
  std::vector<std::uint8_t> packed(static_cast<std::size_t>(packedSize));
  packed.resize(ReadBytes(at, packed.data(), packed.size()));
  decode::MemoryInput input(packed);
  decode::StringSink kept(ArchiveComment::MaxBytes);
  decode::CrcSink check(decode::CrcSink::Kind::Crc32, kept);
  decode::RarSolidState state;
  // The CRC is checked here: the block may keep only its low 16 bits.
  fields.hasCrc = false;
  fields.solid = false;
  decode::Outcome outcome = decode::DecodeRarMember(state, fields, input, unpackedSize,
                                                    packed.size(), 0, check, decode::Limits{});
  bool whole = kept.Bytes().size() == unpackedSize;
  if (outcome.result != decode::Result::Ok && outcome.result != decode::Result::BadCrc) {
    Comment.emplace().Unread = "packed, and did not unpack: " + outcome.detail;
    return;
  }
  std::uint32_t mask = crcBits == 16 ? 0xFFFF : 0xFFFFFFFF;
  if (whole && crcBits != 0 && (check.Value() & mask) != (crc & mask)) {
    Comment.emplace().Unread = "the CRC of the unpacked comment differs from the header's";
    return;
  }
  KeepComment(kept.Bytes(), unpackedSize);
}

void RarReader::Summarize() {
  // The whole archive has to be walked because members, comments and the end block can each add a
  // trait or mark it as secured.
  QuietWalk(WalkExtent::WholeArchive);
}

}  // namespace sb
