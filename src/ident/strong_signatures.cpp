/*
 * Names a file's kind from magics in its first bytes. StrongSignature switches on the first byte
 * and returns at once when a magic there matches; a case without a match goes on to ByLaterBytes,
 * which looks for the S3M, ACE and tar marks that sit further in. MzFarHeader is a question rather
 * than an answer: the caller reads four bytes of the file at NewHeaderOffset and passes them to
 * IsNewHeaderSignature. StrongKindName and IsArchiveSignature then give the kind its public name
 * and tell which kinds belong to the archive readers.
 */
#include "ident/strong_signatures.h"

#include <string_view>

#include "common/archive_signatures.h"
#include "common/byte_reader.h"

namespace sb {

namespace {

using namespace std::string_view_literals;

// False when the magic would run past the bytes held. The cast matters where char is signed: 0x89
// of the PNG magic would be -119 there and never equal the byte 137.
bool At(const ByteReader& head, std::size_t offset, std::string_view magic) {
  if (!head.Has(offset, magic.size())) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (head.U8(offset + i) != static_cast<std::uint8_t>(magic[i])) return false;
  }
  return true;
}

// MZ: the offset of the new-style header.
constexpr std::size_t MzNewHeader = 60;
// The offset field at 60 is four bytes long, so 64 bytes hold it whole.
constexpr std::size_t MzHeaderSize = 64;

// Trackers.
constexpr std::string_view ItMagic = "IMPM";
constexpr std::string_view UltMagic = "MAS_UTrack_V00";
constexpr std::size_t UltVersion = 14;
constexpr std::string_view XmMagic = "Extended Module: ";
constexpr std::size_t S3mMagicAt = 44;
constexpr std::size_t S3mType = 29;
constexpr std::uint8_t S3mModuleType = 16;
constexpr std::string_view MtmMagic = "MTM";
constexpr std::size_t MtmVersion = 3;

// An icon's or a cursor's header: a zero word, the type 1 or 2, the count
// of images; the directory of 16 bytes an image behind it.
constexpr std::size_t IconType = 2;
constexpr std::size_t IconCount = 4;
constexpr std::size_t IconDirectory = 6;
constexpr std::size_t IconEntry = 16;
constexpr std::size_t IconEntryReserved = 3;
constexpr std::size_t IconEntryBytes = 8;
constexpr std::size_t IconEntryOffset = 12;
constexpr unsigned IconMostImages = 256;

// A tar header: the checksum field and the magic.
constexpr std::size_t TarChecksum = 148;
constexpr std::size_t TarMagic = 257;
constexpr std::size_t TarBlock = 512;

constexpr std::string_view PngMagic = "\x89PNG\r\n\x1A\n"sv;
constexpr std::uint8_t GzipDeflate = 8;
constexpr std::uint8_t GzipReservedFlags = 0xE0;
constexpr std::string_view Bzip2Block = "\x31\x41\x59\x26\x53\x59"sv;
constexpr std::string_view Bzip2End = "\x17\x72\x45\x38\x50\x90"sv;

// An icon has no magic, so the directory's structure stands in for one. With two images the
// directory ends at 6 + 2 * 16 = 38, and an entry whose image starts before 38 or has no bytes is
// refused.
bool IconDirectoryHolds(const ByteReader& head, std::size_t count) {
  std::uint16_t type = head.U16(IconType);
  unsigned images = head.U16(IconCount);
  if (head.U16(0) != 0 || (type != 1 && type != 2) || images == 0 || images > IconMostImages) {
    return false;
  }
  // The entries that the head holds: a reserved zero and the image after
  // the whole directory.
  std::size_t directoryEnd = IconDirectory + images * IconEntry;
  for (unsigned i = 0; i < images; ++i) {
    std::size_t entry = IconDirectory + i * IconEntry;
    if (entry + IconEntry > count) break;
    if (head.U8(entry + IconEntryReserved) != 0 || head.U32(entry + IconEntryBytes) == 0 ||
        head.U32(entry + IconEntryOffset) < directoryEnd) {
      return false;
    }
  }
  // The loop stops at the first entry that the head cuts off, so this asks for 22 bytes: without
  // it a bare six-byte header would pass with no entry tested.
  return count >= IconDirectory + IconEntry;
}

// A checksum field of octal digits (after blanks), as every tar writes it.
bool TarChecksumShaped(const ByteReader& head) {
  // A cheap look at the first byte after the blanks, made before the 512 bytes are summed.
  std::size_t i = 0;
  while (i < 6 && head.U8(TarChecksum + i) == ' ') ++i;
  std::uint8_t c = head.U8(TarChecksum + i);
  return c >= '0' && c <= '7';
}

// Compares the stored octal sum with the header's own, taking the digits up to the first byte that
// is not one: "012345" is 5349. The field itself counts as eight blanks, since the sum cannot
// include itself. A byte of 0xE9 adds 233 to the unsigned sum and -23 to the signed one; either
// may match.
bool TarChecksumHolds(const ByteReader& head) {
  std::uint64_t stored = 0;
  std::size_t i = 0;
  while (i < 8 && head.U8(TarChecksum + i) == ' ') ++i;
  for (; i < 8; ++i) {
    std::uint8_t c = head.U8(TarChecksum + i);
    if (c < '0' || c > '7') break;
    stored = stored * 8 + (c - '0');
  }
  std::int64_t unsignedSum = 0;
  std::int64_t signedSum = 0;
  for (std::size_t at = 0; at < TarBlock; ++at) {
    std::uint8_t byte = at >= TarChecksum && at < TarChecksum + 8 ? ' ' : head.U8(at);
    unsignedSum += byte;
    signedSum += static_cast<std::int8_t>(byte);
  }
  return static_cast<std::int64_t>(stored) == unsignedSum ||
         static_cast<std::int64_t>(stored) == signedSum;
}

// The signatures that stand away from the first byte.
StrongKind ByLaterBytes(std::span<const std::uint8_t> bytes, const ByteReader& head,
                        std::size_t count) {
  if (At(head, S3mMagicAt, "SCRM") && head.U8(S3mType) == S3mModuleType) return StrongKind::S3m;
  if (IsAceSignature(bytes, count)) return StrongKind::Ace;
  // Both the magic and the sum need the full block. The magic is asked first and spares the
  // summing; the old layout has no magic and must pass the checksum.
  if (count >= TarBlock && head.U8(0) != 0 && TarChecksumShaped(head) &&
      (At(head, TarMagic, "ustar") || TarChecksumHolds(head))) {
    return StrongKind::Tar;
  }
  return StrongKind::None;
}

}  // namespace

std::uint32_t NewHeaderOffset(std::span<const std::uint8_t> head) {
  return ByteReader(head).U32(MzNewHeader);
}

bool IsNewHeaderSignature(std::span<const std::uint8_t> bytes) {
  ByteReader header(bytes);
  // The sv suffix keeps the two zero bytes in the magic; as a plain literal it would end after
  // "PE". The two-letter signatures below pass whatever the next two bytes are.
  if (At(header, 0, "PE\0\0"sv)) return true;
  return At(header, 0, "NE") || At(header, 0, "LE") || At(header, 0, "LX");
}

StrongKind StrongSignature(std::span<const std::uint8_t> bytes, std::size_t count) {
  if (count == 0) return StrongKind::Empty;
  // Cut to count, so that whatever the buffer holds behind a short file's end cannot match.
  ByteReader head(bytes.first(std::min(count, bytes.size())));
  StrongKind found = StrongKind::None;
  switch (head.U8(0)) {
    case 'M':
      if (head.U8(1) == 'Z' && count >= MzHeaderSize) {
        std::uint32_t offset = NewHeaderOffset(bytes);
        // With 512 bytes in the head, an offset up to 508 has its four bytes here and is settled
        // at once, while 600 yields MzFarHeader. An offset of 0 or 1 would lie on "MZ" itself and
        // takes neither branch. The size test above keeps count - 4 from wrapping.
        if (offset >= 2 && offset <= count - 4) {
          if (IsNewHeaderSignature(bytes.subspan(offset, 4))) return StrongKind::NewExecutable;
        } else if (offset > count - 4) {
          return StrongKind::MzFarHeader;
        }
      } else if (At(head, 0, UltMagic)) {
        std::uint8_t version = head.U8(UltVersion);
        if (version >= '1' && version <= '4') return StrongKind::Ult;
      } else if (At(head, 0, MtmMagic) && head.U8(MtmVersion) >= 0x10 &&
                 head.U8(MtmVersion) < 0x20) {
        // Three letters could open a text too, but a version byte from 0x10 to 0x1F is no
        // printable character: "MTM " with its blank (0x20) fails.
        return StrongKind::Mtm;
      } else if (IsCabSignature(bytes, count)) {
        return StrongKind::Cab;
      }
      break;
    case 'I':
      if (At(head, 0, ItMagic)) return StrongKind::It;
      break;
    case 'E':
      if (At(head, 0, XmMagic)) return StrongKind::Xm;
      break;
    case 0:
      if (IconDirectoryHolds(head, count)) return StrongKind::Icon;
      break;
    case 'R':
      if (At(head, 0, "RIFF") || At(head, 0, "RF64")) return StrongKind::Riff;
      if (IsRarSignature(bytes, count)) return StrongKind::Rar;
      break;
    case 0x89:
      if (At(head, 0, PngMagic)) return StrongKind::Png;
      break;
    case 0x1F:
      // Byte 2 is the method, byte 3 the flags, whose top three bits are reserved and must be
      // clear.
      if (head.U8(1) == 0x8B && head.U8(2) == GzipDeflate && (head.U8(3) & GzipReservedFlags) == 0)
        return StrongKind::Gzip;
      break;
    case 'B':
      // After the level digit comes the mark of a first block or, in a stream of empty input, the
      // end mark directly.
      if (At(head, 0, "BZh") && head.U8(3) >= '1' && head.U8(3) <= '9' &&
          (At(head, 4, Bzip2Block) || At(head, 4, Bzip2End))) {
        return StrongKind::Bzip2;
      }
      break;
    case '%':
      if (At(head, 0, "%PDF-")) return StrongKind::Pdf;
      break;
    case '7':
      if (IsSevenZipSignature(bytes, count)) return StrongKind::SevenZip;
      break;
    default:
      break;
  }
  // Reached from each case that did not match, because an S3M opens with its title and a tar with
  // a member name: one starting with "README" passes through case 'R' and is still found here.
  found = ByLaterBytes(bytes, head, count);
  return found;
}

std::string_view StrongKindName(StrongKind kind) {
  switch (kind) {
    case StrongKind::None:
    case StrongKind::MzFarHeader:
      return {};
    case StrongKind::Empty:
      return "empty";
    case StrongKind::NewExecutable:
      return "exe";
    case StrongKind::It:
      return "it";
    case StrongKind::Ult:
      return "ult";
    case StrongKind::Xm:
      return "xm";
    case StrongKind::S3m:
      return "s3m";
    case StrongKind::Mtm:
      return "mtm";
    case StrongKind::Icon:
      return "icon";
    case StrongKind::Tar:
      return "tar";
    case StrongKind::Riff:
      return "riff";
    case StrongKind::Png:
      return "png";
    case StrongKind::Gzip:
      return "gzip";
    case StrongKind::Bzip2:
      return "bzip2";
    case StrongKind::Pdf:
      return "pdf";
    case StrongKind::SevenZip:
      return "7z";
    case StrongKind::Rar:
      return "rar";
    case StrongKind::Ace:
      return "ace";
    case StrongKind::Cab:
      return "cab";
  }
  // The switch has no default, so a compiler can warn of a StrongKind without a name; this return
  // serves values outside the enum.
  return {};
}

// Tar, gzip and bzip2 give false: their names are those of identification rows.
bool IsArchiveSignature(StrongKind kind) {
  return kind == StrongKind::SevenZip || kind == StrongKind::Rar || kind == StrongKind::Ace ||
         kind == StrongKind::Cab;
}

bool EmptyKind::MayBe(const HeadBytes&, std::uint16_t count, std::string_view) {
  return count == 0;
}

bool EmptyKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void EmptyKind::Describe() {
  Lines[1] = "Empty file.";
}

}  // namespace sb
