#include "common/archive_signatures.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/byte_reader.h"

namespace sb {

namespace {

using namespace std::string_view_literals;

// 7z: the signature, the format's major version, then the start header:
// its CRC-32 over the 20 bytes after it.
constexpr std::string_view SevenZipMagic = "7z\xBC\xAF\x27\x1C"sv;
constexpr std::size_t SevenZipMajor = 6;
constexpr std::size_t SevenZipStartCrc = 8;
constexpr std::size_t SevenZipStartHeader = 12;
constexpr std::size_t SevenZipStartHeaderSize = 20;
// RAR 1.5 to 4.x and RAR 5 (a zero or one and a zero after the bytes), and
// RAR 1.3/1.4.
constexpr std::string_view RarMagic = "Rar!\x1A\x07"sv;
constexpr std::string_view OldRarMagic = "RE~^"sv;
// ACE: the main header's type 0 and "**ACE**" at 7.
constexpr std::size_t AceHeaderType = 4;
constexpr std::string_view AceMagic = "**ACE**";
constexpr std::size_t AceMagicAt = 7;
// CAB: "MSCF", a reserved zero, the cabinet's size; the format 1.3.
constexpr std::string_view CabMagic = "MSCF\0\0\0\0"sv;
constexpr std::size_t CabMinor = 24;
constexpr std::size_t CabMajor = 25;
// ARJ: 60h EAh, the basic header's size (at most 2600) and its CRC-32 after
// it.
constexpr std::size_t ArjBasicSizeAt = 2;
constexpr std::size_t ArjBasicAt = 4;
constexpr std::size_t ArjMaxBasicSize = 2600;
// LHA: the method "-l?-" at 2 and the header level at 20. A level 0 or 1
// header's size byte at 0 counts the bytes after the first two, which the
// byte at 1 sums; level 3 starts with its word size 4.
constexpr std::size_t LhaMethodAt = 2;
constexpr std::size_t LhaLevelAt = 20;
constexpr std::size_t LhaFixedSize = 22;
constexpr std::size_t LhaLevel2FixedSize = 26;

bool At(const ByteReader& head, std::size_t offset, std::string_view magic) {
  if (!head.Has(offset, magic.size())) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (head.U8(offset + i) != static_cast<std::uint8_t>(magic[i])) return false;
  }
  return true;
}

constexpr std::array<std::uint32_t, 256> CrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

std::uint32_t Crc32(const ByteReader& bytes, std::size_t offset, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i)
    crc = CrcTable[(crc ^ bytes.U8(offset + i)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

ByteReader Head(std::span<const std::uint8_t> head, std::size_t count) {
  return ByteReader(head.first(std::min(count, head.size())));
}

bool SevenZip(const ByteReader& head) {
  return At(head, 0, SevenZipMagic) && head.U8(SevenZipMajor) == 0 &&
         head.Has(SevenZipStartHeader, SevenZipStartHeaderSize) &&
         head.U32(SevenZipStartCrc) == Crc32(head, SevenZipStartHeader, SevenZipStartHeaderSize);
}

bool Rar(const ByteReader& head) {
  if (At(head, 0, RarMagic) && (head.U8(6) == 0 || (head.U8(6) == 1 && head.U8(7) == 0)))
    return true;
  return At(head, 0, OldRarMagic);
}

bool Ace(const ByteReader& head) {
  return head.U8(AceHeaderType) == 0 && At(head, AceMagicAt, AceMagic);
}

bool Cab(const ByteReader& head) {
  return At(head, 0, CabMagic) && head.U8(CabMajor) == 1 && head.U8(CabMinor) == 3;
}

bool Arj(const ByteReader& head) {
  if (head.U8(0) != 0x60 || head.U8(1) != 0xEA) return false;
  std::size_t basicSize = head.U16(ArjBasicSizeAt);
  if (basicSize == 0 || basicSize > ArjMaxBasicSize || !head.Has(ArjBasicAt, basicSize + 4))
    return false;
  return Crc32(head, ArjBasicAt, basicSize) == head.U32(ArjBasicAt + basicSize);
}

bool Lha(const ByteReader& head) {
  if (head.U8(LhaMethodAt) != '-' || head.U8(LhaMethodAt + 1) != 'l' ||
      head.U8(LhaMethodAt + 4) != '-' || !head.Has(0, LhaFixedSize)) {
    return false;
  }
  std::uint8_t family = head.U8(LhaMethodAt + 2);
  if (family != 'h' && family != 'z') return false;
  switch (head.U8(LhaLevelAt)) {
    case 0:
    case 1: {
      std::size_t size = head.U8(0);
      if (size < LhaFixedSize - 2 || !head.Has(2, size)) return false;
      unsigned sum = 0;
      for (std::size_t i = 0; i < size; ++i) sum += head.U8(2 + i);
      return (sum & 0xFF) == head.U8(1);
    }
    case 2:
      return head.U16(0) >= LhaLevel2FixedSize;
    case 3:
      return head.U16(0) == 4;
    default:
      return false;
  }
}

}  // namespace

bool IsSevenZipSignature(std::span<const std::uint8_t> head, std::size_t count) {
  return SevenZip(Head(head, count));
}
bool IsRarSignature(std::span<const std::uint8_t> head, std::size_t count) {
  return Rar(Head(head, count));
}
bool IsAceSignature(std::span<const std::uint8_t> head, std::size_t count) {
  return Ace(Head(head, count));
}
bool IsCabSignature(std::span<const std::uint8_t> head, std::size_t count) {
  return Cab(Head(head, count));
}
bool IsArjSignature(std::span<const std::uint8_t> head, std::size_t count) {
  return Arj(Head(head, count));
}
bool IsLhaSignature(std::span<const std::uint8_t> head, std::size_t count) {
  return Lha(Head(head, count));
}

ArchiveSignature ArchiveSignatureOf(std::span<const std::uint8_t> bytes, std::size_t count) {
  ByteReader head = Head(bytes, count);
  switch (head.U8(0)) {
    case '7':
      if (SevenZip(head)) return ArchiveSignature::SevenZip;
      break;
    case 'R':
      if (Rar(head)) return ArchiveSignature::Rar;
      break;
    case 'M':
      if (Cab(head)) return ArchiveSignature::Cab;
      break;
    case 0x60:
      if (Arj(head)) return ArchiveSignature::Arj;
      break;
    default:
      break;
  }
  // The two whose signature stands after a header's first bytes.
  if (head.U8(LhaMethodAt) == '-' && Lha(head)) return ArchiveSignature::Lha;
  if (head.U8(AceMagicAt) == '*' && Ace(head)) return ArchiveSignature::Ace;
  return ArchiveSignature::None;
}

}  // namespace sb
