#include "archive/cpm_headers.h"

#include <cctype>
#include <vector>

namespace sb {

namespace {

constexpr std::uint8_t SignatureFirst = 0x76;
constexpr std::uint8_t SqueezedMark = 0xFF;
constexpr std::uint8_t CrunchedMark = 0xFE;
constexpr std::uint8_t CrLzhMark = 0xFD;
// SQ2: FA FF, the name, its date in text and a remark, each ended by a NUL,
// then the ^Z that ends a TYPE of the file; after it the checksum, the DOS
// date and time, and SQ's tree.
constexpr std::uint8_t Sq2First = 0xFA;
constexpr std::size_t Sq2Name = 2;
constexpr std::uint8_t TextEnd = 0x1A;
constexpr std::size_t Sq2Checksum = 1;
constexpr std::size_t Sq2Date = 3;
constexpr std::size_t Sq2Time = 5;
constexpr std::size_t Sq2Nodes = 7;

// SQ: the signature, the checksum at 2, the name from 4.
constexpr std::size_t SqChecksum = 2;
constexpr std::size_t SqName = 4;
// CRUNCH and CrLZH: the name right after the signature.
constexpr std::size_t CrunchName = 2;
// After the name's NUL: reference revision, significant revision, error
// detection, a spare byte; then the codes.
constexpr std::size_t CrunchInfoSize = 4;

// The name field with its remark; a longer one is no file of these
// programs but text.
constexpr std::size_t NameFieldMax = 128;
// The tree of 257 leaves (256 bytes and the end mark) has at most 256 inner
// nodes, each two 16-bit links: a leaf is -(byte + 1), the end mark -257.
constexpr std::size_t MaxNodes = 256;
constexpr int EndLeaf = -257;
constexpr std::size_t NodeSize = 4;

// The characters that CP/M and DOS allow in a name, besides letters and
// digits. CP/M's own file system takes '/' too, which the crunchers kept
// ("ZEX/SAGE.DOC", a name of eight and three).
bool IsNameCharacter(char c, bool slash) {
  auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x80) return false;
  if (std::isalnum(byte)) return true;
  if (slash && c == '/') return true;
  return std::string_view("!#$%&'()-@^_`{}~+").find(c) != std::string_view::npos;
}

// The length of the 8.3 name at the start of field (1 to 8 characters, a dot
// and 0 to 3), or 0 when field does not start with one. What follows it must
// not continue it.
std::size_t NameLength(std::string_view field, bool slash) {
  auto isName = [slash](char c) { return IsNameCharacter(c, slash); };
  std::size_t at = 0;
  while (at < field.size() && at < 9 && isName(field[at])) ++at;
  if (at == 0 || at > 8) return 0;
  if (at < field.size() && field[at] == '.') {
    std::size_t dot = at++;
    while (at < field.size() && at - dot <= 4 && isName(field[at])) ++at;
    if (at - dot > 4) return 0;
  }
  if (at < field.size() && (isName(field[at]) || field[at] == '.')) return 0;
  return at;
}

// The name field from at: text up to a NUL within the bound, an 8.3 name
// first and printable text after it. Sets the header's name and remark and
// answers where the NUL is. Crunched: the name as CRUNCH and CrLZH keep it,
// whose characters may carry CP/M's attribute bits (bit 7 of a letter:
// read-only, system, archived) and may hold a '/'.
std::optional<std::size_t> ReadNameField(const ByteReader& bytes, std::size_t at,
                                         CpmPackedHeader& header, bool crunched) {
  std::string field;
  for (std::size_t i = at; i < at + NameFieldMax + 1; ++i) {
    if (!bytes.Has(i, 1)) return std::nullopt;
    std::uint8_t value = bytes.U8(i);
    if (crunched) value &= 0x7F;
    char c = static_cast<char>(value);
    if (c == '\0') {
      std::size_t length = NameLength(field, crunched);
      if (length == 0) return std::nullopt;
      header.Name = field.substr(0, length);
      header.Remark = field.substr(length);
      return i;
    }
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return std::nullopt;
    field += c;
  }
  return std::nullopt;
}

bool TreeHolds(const ByteReader& bytes, std::size_t at, std::size_t count) {
  if (count > MaxNodes || !bytes.Has(at, count * NodeSize)) return false;
  for (std::size_t i = 0; i < count * 2; ++i) {
    int link = static_cast<std::int16_t>(bytes.U16(at + i * 2));
    if (link < EndLeaf || link >= static_cast<int>(count)) return false;
  }
  return true;
}

bool IsRevision(std::uint8_t revision) {
  return revision >= 0x10 && revision <= 0x2F;
}

}  // namespace

namespace {

// SQ2's header from the name on. Its name is what the program kept, which
// need not be an 8.3 name (".LIC" of a LICENSE without an extension), so any
// printable text is taken; the date text, the remark, the ^Z and the tree
// still have to be sound.
std::optional<CpmPackedHeader> ReadSq2Header(const ByteReader& bytes, CpmPackedHeader header) {
  header.Sq2 = true;
  // The fields up to the ^Z: printable text and the NULs that end them.
  std::vector<std::string> fields(1);
  std::size_t end = Sq2Name;
  for (;; ++end) {
    if (end > Sq2Name + 2 * NameFieldMax || !bytes.Has(end, 1)) return std::nullopt;
    const std::uint8_t byte = bytes.U8(end);
    if (byte == TextEnd) break;
    if (byte == 0) {
      fields.emplace_back();
    } else if (byte < 0x20 || byte > 0x7E) {
      return std::nullopt;
    } else {
      fields.back() += static_cast<char>(byte);
    }
  }
  // At least the name's and the date's NULs; a name of 8.3 at most.
  if (fields.size() < 3 || fields[0].empty() || fields[0].size() > 12) return std::nullopt;
  header.Name = fields[0];
  header.Remark = fields[1];
  if (!bytes.Has(end + Sq2Nodes, 2)) return std::nullopt;
  header.Checksum = bytes.U16(end + Sq2Checksum);
  header.DosStamp =
      static_cast<std::uint32_t>(bytes.U16(end + Sq2Date)) << 16 | bytes.U16(end + Sq2Time);
  header.NodeCount = bytes.U16(end + Sq2Nodes);
  if (!TreeHolds(bytes, end + Sq2Nodes + 2, header.NodeCount)) return std::nullopt;
  return header;
}

}  // namespace

std::optional<CpmPacking> CpmPackingMark(std::uint8_t first, std::uint8_t second) {
  if (first == Sq2First && second == SqueezedMark) return CpmPacking::Squeezed;
  if (first != SignatureFirst) return std::nullopt;
  switch (second) {
    case SqueezedMark:
      return CpmPacking::Squeezed;
    case CrunchedMark:
      return CpmPacking::Crunched;
    case CrLzhMark:
      return CpmPacking::CrLzh;
    default:
      return std::nullopt;
  }
}

std::optional<CpmPackedHeader> ReadCpmPackedHeader(const ByteReader& bytes) {
  if (!bytes.Has(0, 2)) return std::nullopt;
  CpmPackedHeader header;
  if (bytes.U8(0) == Sq2First && bytes.U8(1) == SqueezedMark) return ReadSq2Header(bytes, header);
  if (bytes.U8(0) != SignatureFirst) return std::nullopt;
  switch (bytes.U8(1)) {
    case SqueezedMark: {
      header.Packing = CpmPacking::Squeezed;
      header.Checksum = bytes.U16(SqChecksum);
      std::optional<std::size_t> end = ReadNameField(bytes, SqName, header, false);
      if (!end || !bytes.Has(*end + 1, 2)) return std::nullopt;
      header.NodeCount = bytes.U16(*end + 1);
      if (!TreeHolds(bytes, *end + 3, header.NodeCount)) return std::nullopt;
      return header;
    }
    case CrunchedMark:
    case CrLzhMark: {
      header.Packing = bytes.U8(1) == CrunchedMark ? CpmPacking::Crunched : CpmPacking::CrLzh;
      std::optional<std::size_t> end = ReadNameField(bytes, CrunchName, header, true);
      if (!end || !bytes.Has(*end + 1, CrunchInfoSize)) return std::nullopt;
      header.Reference = bytes.U8(*end + 1);
      header.Significant = bytes.U8(*end + 2);
      header.ErrorDetection = bytes.U8(*end + 3);
      if (!IsRevision(header.Reference) || !IsRevision(header.Significant)) return std::nullopt;
      return header;
    }
    default:
      return std::nullopt;
  }
}

std::string_view CpmMethodText(CpmPacking packing) {
  switch (packing) {
    case CpmPacking::Squeezed:
      return "Squeezed  ";
    case CpmPacking::Crunched:
      return "Crunched  ";
    case CpmPacking::CrLzh:
      break;
  }
  return "CrLZH     ";
}

std::uint16_t CpmMethodCode(CpmPacking packing) {
  switch (packing) {
    case CpmPacking::Squeezed:
      return SqueezedMark;
    case CpmPacking::Crunched:
      return CrunchedMark;
    case CpmPacking::CrLzh:
      break;
  }
  return CrLzhMark;
}

std::string CpmCompressorName(const CpmPackedHeader& header) {
  if (header.Packing == CpmPacking::Squeezed) return header.Sq2 ? "SQ2" : "SQ";
  std::string version =
      std::to_string(header.Reference >> 4) + "." + std::to_string(header.Reference & 0x0F);
  return (header.Packing == CpmPacking::Crunched ? "Crunch " : "CrLZH ") + version;
}

bool CpmNameMarksPacking(std::string_view name, CpmPacking packing) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 2 >= name.size()) return false;
  char middle = static_cast<char>(std::toupper(static_cast<unsigned char>(name[dot + 2])));
  switch (packing) {
    case CpmPacking::Squeezed:
      return middle == 'Q';
    case CpmPacking::Crunched:
      return middle == 'Z';
    case CpmPacking::CrLzh:
      break;
  }
  return middle == 'Y';
}

void FillCpmFileEntry(ArchiveEntry& entry, const CpmPackedHeader& header, std::int64_t fileSize) {
  entry.SetPath(header.Name);
  entry.OrigSize = -1;
  entry.OrigSizeUnknown = true;
  entry.CompSize = fileSize < 0 ? 0 : fileSize;
  entry.MethodCode = CpmMethodCode(header.Packing);
  entry.Method = CpmMethodText(header.Packing);
  if (header.DosStamp) {
    entry.SetDosStamp(*header.DosStamp);
  } else {
    entry.DosStamp.reset();
    entry.HostTime.reset();
  }
  // SQ keeps the sum of the original bytes, its only check; the others keep
  // theirs after the codes.
  entry.Crc = {};
  if (header.Packing == CpmPacking::Squeezed) entry.SetCrc16(header.Checksum);
  entry.Security = SecurityMark::None;
  entry.Encrypted = false;
  entry.Deleted = false;
}

}  // namespace sb
