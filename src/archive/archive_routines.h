// Routines, tables and texts that the reader kinds share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sb {

// The column heading of every member listing and the double rule under it
// (code page 437 character 205, one run under each column).
inline constexpr std::string_view HeaderLineText =
    "Orig   Methode    Comp   Time     Date        CRC      Name             Sec";
extern const std::string RuleLineText;

inline constexpr std::array<std::string_view, 13> MonthNames = {
    "???", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A kind's method names, indexed by the code in its member headers from
// FirstCode on.
struct MethodTable {
  unsigned FirstCode;
  std::span<const std::string_view> Entries;
  // The code's entry; none for a code outside the table.
  std::optional<std::string_view> Find(unsigned code) const;
};

// The text for a method code that no table names.
inline constexpr std::string_view UnknownMethod = "Unknown   ";

extern const MethodTable ZooMethods;
extern const MethodTable MdcdMethods;
extern const MethodTable DwcMethods;
extern const MethodTable ArcMethods;
extern const MethodTable SqzMethods;
extern const MethodTable ArjMethods;
extern const MethodTable ZipMethods;

// The table's entry for code, UnknownMethod outside it.
std::string_view MethodText(const MethodTable& table, unsigned code);

inline bool StartsWithMZ(std::span<const std::uint8_t> head) {
  return head.size() >= 2 && head[0] == 'M' && head[1] == 'Z';
}

// Where the bytes after an "MZ" program's image start (what a self-extractor
// of today carries there): the end of the last section of a PE program whose
// headers lie in head, else the size that the DOS header gives. None when
// head is no "MZ" program or the size is 0.
std::optional<std::int64_t> ProgramImageEnd(std::span<const std::uint8_t> head);

// The CRC-32 of ZIP and ARJ (reflected polynomial EDB88320h, all bits
// preset and inverted at the end).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

// A Windows file time (100-nanosecond ticks since 1601) as seconds since
// 1970, as 7z and RAR 5 store their times.
std::int64_t FileTimeUnixSeconds(std::uint64_t ticks);

// The bytes before the first zero byte among the first 254 (of at most 255).
std::string ZeroTerminatedText(std::span<const std::uint8_t> bytes);

// Four upper-case hexadecimal digits.
std::string HexWord(std::uint16_t value);

// The Crc field of a member: a 32-bit CRC as eight digits, a 16-bit one as
// four digits and four blanks.
inline constexpr std::size_t CrcTextLength = 8;
std::string CrcText32(std::uint32_t crc);
std::string CrcText16(std::uint16_t crc);

// A packed DOS date and time as "hh:mm:ss dd Mon yyyy" (20 characters).
inline constexpr std::size_t StampLength = 20;
std::string FormatStamp(std::uint32_t packed);

// The same texts written at to: a listing line is built in one buffer, its
// columns written in place.
void PutCrcText32(char* to, std::uint32_t crc);
void PutCrcText16(char* to, std::uint16_t crc);
void PutStamp(char* to, std::uint32_t packed);

// The last component of a member name (at most 79 characters); a separator
// in the last position stays, so A/B/ gives B/.
std::string EntryFileName(std::string_view name);
// Where in name the component that EntryFileName shows starts.
std::size_t EntryFileNameStart(std::string_view name);

// Whether a member name names a directory before it ("\\" or "/").
bool HasPathSeparator(std::string_view name);

// The member name in a DOS 8.3 form: "...\" or four blanks, then the
// base name (8 at most) and extension (4 at most), padded to 15.
std::string ListingName(std::string_view name);

}  // namespace sb
