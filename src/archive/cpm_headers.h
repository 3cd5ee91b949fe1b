// The headers that CP/M's squeezers (76 FF), crunchers (76 FE) and CrLZH
// (76 FD) put before their codes, and DOS's SQ2 (FA FF, a squeezed file
// under a header of its own): shared by the single-file kinds and by the LBR
// reader, whose members are often such files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "archive/archive_reader.h"
#include "common/byte_reader.h"

namespace sb {

enum class CpmPacking : std::uint8_t { Squeezed, Crunched, CrLzh };

struct CpmPackedHeader {
  CpmPacking Packing = CpmPacking::Squeezed;
  // The original 8.3 name, and what its field holds after it (a [comment]
  // or a date stamp in text).
  std::string Name;
  std::string Remark;
  // SQ: the sum of the original bytes and the number of tree nodes.
  std::uint16_t Checksum = 0;
  std::uint16_t NodeCount = 0;
  // SQ2's header, which also keeps the file's DOS date and time (date in
  // the high word).
  bool Sq2 = false;
  std::optional<std::uint32_t> DosStamp;
  // CRUNCH and CrLZH: the revision of the program that made the file and
  // the one needed to unpack it (high nibble the major version).
  std::uint8_t Reference = 0;
  std::uint8_t Significant = 0;
  std::uint8_t ErrorDetection = 0;
};

// Enough bytes for any header this accepts, SQ2's the longest: the
// signature, its text fields (two of the longest name field) and their ^Z,
// the checksum, date, time and node count, and a full SQ tree.
constexpr std::size_t CpmHeaderReadSize = 2 + 2 * 128 + 1 + 8 + 256 * 4;

// The header at the start of bytes when it is a sound one: a plausible
// name ended within its bound, and the structure after it (an SQ tree whose
// every link stays inside it; CRUNCH's revision bytes). None otherwise, so
// that text or other files that happen to start with the signature are not
// taken.
std::optional<CpmPackedHeader> ReadCpmPackedHeader(const ByteReader& bytes);
// The packing that a file's first two bytes announce, before any of the
// header is checked.
std::optional<CpmPacking> CpmPackingMark(std::uint8_t first, std::uint8_t second);

// The listing's method for the packing: "Squeezed", "Crunched", "CrLZH".
std::string_view CpmMethodText(CpmPacking packing);
// The second signature byte, which the JSON record keeps as the method code.
std::uint16_t CpmMethodCode(CpmPacking packing);

// "Crunch 2.0", "CrLZH 2.0" from the reference revision; "SQ" for a
// squeezed file, "SQ2" for one of SQ2.
std::string CpmCompressorName(const CpmPackedHeader& header);

// Whether an 8.3 name's extension has the middle letter that the packing
// gives a file's name (.DQC squeezed, .DZC crunched, .DYC CrLZH).
bool CpmNameMarksPacking(std::string_view name, CpmPacking packing);

// The one member of a squeezed or crunched file of fileSize bytes: the
// original name, its size unknown (-1: the header does not keep it), the
// whole file as the packed size (and as the bytes a decoder reads, header
// and all), no time but SQ2's; SQ's checksum as the 16-bit check.
void FillCpmFileEntry(ArchiveEntry& entry, const CpmPackedHeader& header, std::int64_t fileSize);

}  // namespace sb
