#include "archive/archive_routines.h"

#include <algorithm>
#include <cstring>

#include "common/byte_reader.h"
#include "decode/decoder.h"
#include "common/helpers.h"

namespace sb {

namespace {

// The runs add up to 68 characters and the seven blanks between them make 75, the length of
// HeaderLineText; a change to one needs the same change to the other.
std::string RuleRuns() {
  static constexpr unsigned Runs[] = {6, 10, 6, 8, 11, 8, 16, 3};
  std::string rule;
  for (unsigned run : Runs) {
    if (!rule.empty()) rule += ' ';
    rule.append(run, '\xCD');
  }
  return rule;
}

constexpr std::string_view ZooEntries[] = {"Stored", "LZW-compr."};
constexpr std::string_view MdcdEntries[] = {"Stored    ", "LZW13     "};
constexpr std::string_view DwcEntries[] = {"Meth. 1   ", "Meth. 2   ", "Meth. 3   "};
constexpr std::string_view ArcEntries[] = {"Stored    ", "Stored    ", "Packed    ", "Squeezed  ",
                                           "Crunched  ", "Crunched  ", "Crunched  ", "Crunched  ",
                                           "Squased   ", "Crushed   ", "Distill   "};
constexpr std::string_view SqzEntries[] = {"Stored    ", "Meth. 1   ", "Meth. 2   ", "Meth. 3   ",
                                           "Meth. 4   "};
constexpr std::string_view ArjEntries[] = {"Stored    ", "ARJ 1     ", "ARJ 2     ", "ARJ 3     ",
                                           "ARJ 4     "};
constexpr std::string_view ZipEntries[] = {"Stored    ", "Shrunk    ", "Reduced 1 ",
                                           "Reduced 2 ", "Reduced 3 ", "Reduced 4 ",
                                           "Imploded  ", "Tokenized ", "DeflateN  "};

bool IsSeparator(char c) {
  return c == '/' || c == ':' || c == '\\';
}

}  // namespace

// Filled at program start, so static initializers in other source files cannot rely on it.
const std::string RuleLineText = RuleRuns();

const MethodTable ZooMethods{0, ZooEntries};
const MethodTable MdcdMethods{0, MdcdEntries};
const MethodTable DwcMethods{1, DwcEntries};
const MethodTable ArcMethods{1, ArcEntries};
const MethodTable SqzMethods{0, SqzEntries};
const MethodTable ArjMethods{0, ArjEntries};
const MethodTable ZipMethods{0, ZipEntries};

std::optional<std::string_view> MethodTable::Find(unsigned code) const {
  // ArcMethods has 11 entries from code 1 on: code 1 reads entry 0, code 11 reads entry 10, and
  // codes 0 and 12 give none.
  if (code < FirstCode || code - FirstCode >= Entries.size()) return std::nullopt;
  return Entries[code - FirstCode];
}

std::string_view MethodText(const MethodTable& table, unsigned code) {
  return table.Find(code).value_or(UnknownMethod);
}

// Tries the PE section table first and falls back to the DOS page count when the PE headers do not
// lie wholly in head or give no end.
std::optional<std::int64_t> ProgramImageEnd(std::span<const std::uint8_t> head) {
  if (!StartsWithMZ(head)) return std::nullopt;
  // The DOS header: bytes in the last 512-byte page (0 for a full one) and
  // the number of pages; at 3Ch the offset of a new-style header.
  constexpr std::size_t LastPageBytes = 2;
  constexpr std::size_t Pages = 4;
  constexpr std::size_t NewHeaderOffset = 0x3C;
  // A PE header: "PE\0\0", the number of sections at 6, the size of the
  // optional header at 20, the section table after it; each section entry
  // of 40 bytes holds its size in the file at 16 and its offset at 20.
  constexpr std::size_t SectionCountAt = 6;
  constexpr std::size_t OptionalSizeAt = 20;
  constexpr std::size_t SectionTableAt = 24;
  constexpr std::size_t SectionSize = 40;
  constexpr unsigned MaxSections = 96;
  ByteReader bytes(head);
  std::size_t pe = bytes.U32(NewHeaderOffset);
  // An offset below 40h would point into the DOS header itself, whose last field ends there. The
  // number is "PE\0\0" read as a little-endian value.
  if (pe >= 0x40 && bytes.Has(pe, SectionTableAt) && bytes.U32(pe) == 0x00004550) {
    unsigned sections = bytes.U16(pe + SectionCountAt);
    // The optional header varies in size, so the table's place is computed: with pe at 128 and an
    // optional header of 224 bytes it starts at 128 + 24 + 224 = 376.
    std::size_t table = pe + SectionTableAt + bytes.U16(pe + OptionalSizeAt);
    std::int64_t end = 0;
    if (sections > 0 && sections <= MaxSections && bytes.Has(table, sections * SectionSize)) {
      for (unsigned i = 0; i < sections; ++i) {
        std::size_t entry = table + i * SectionSize;
        // Added in 64 bits, because the sum of two 32-bit fields can pass 4 GB.
        std::int64_t rawEnd = std::int64_t{bytes.U32(entry + 20)} + bytes.U32(entry + 16);
        // Sections need not be stored in table order, so the furthest end counts, not the last
        // entry's.
        end = std::max(end, rawEnd);
      }
      if (end > 0) return end;
    }
  }
  unsigned pages = bytes.U16(Pages);
  unsigned last = bytes.U16(LastPageBytes);
  if (pages == 0) return std::nullopt;
  std::int64_t size = std::int64_t{pages} * 512;
  // Three pages with 100 bytes in the last give 1536 - 412 = 1124. A value of 0, or of 512 and
  // more, counts the last page as full.
  if (last != 0 && last < 512) size -= 512 - last;
  return size;
}

std::int64_t FileTimeUnixSeconds(std::uint64_t ticks) {
  constexpr std::uint64_t TicksPerSecond = 10000000;
  constexpr std::int64_t SecondsFrom1601To1970 = 11644473600LL;
  // Dividing first brings the unsigned ticks well into the signed range, so times before 1970 come
  // out negative. Fractions of a second are dropped.
  return static_cast<std::int64_t>(ticks / TicksPerSecond) - SecondsFrom1601To1970;
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) { return decode::Crc32Of(bytes); }

std::string ZeroTerminatedText(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && i < 254 && bytes[i] != 0; ++i)
    text += static_cast<char>(bytes[i]);
  return text;
}

std::string HexWord(std::uint16_t value) {
  std::string text;
  AppendHex(text, value, 4);
  return text;
}

namespace {

// Two decimal digits at text: every field of a packed stamp but the year
// (the largest, 63 minutes or 62 seconds, still two).
void PutTwoDigits(char* text, unsigned value) {
  text[0] = static_cast<char>('0' + value / 10);
  text[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string CrcText32(std::uint32_t crc) {
  std::string text(CrcTextLength, ' ');
  PutCrcText32(text.data(), crc);
  return text;
}

std::string CrcText16(std::uint16_t crc) {
  std::string text(CrcTextLength, ' ');
  PutCrcText16(text.data(), crc);
  return text;
}

void PutCrcText32(char* to, std::uint32_t crc) {
  PutHex(to, crc, 8);
}

void PutCrcText16(char* to, std::uint16_t crc) {
  PutHex(to, crc, 4);
  std::memset(to + 4, ' ', 4);
}

std::string FormatStamp(std::uint32_t packed) {
  std::string text(StampLength, ' ');
  PutStamp(text.data(), packed);
  return text;
}

void PutStamp(char* text, std::uint32_t packed) {
  // Seven bits of years from 1980: four digits up to 2107, so the text is
  // always 20 characters.
  unsigned year = 1980 + (packed >> 25);
  unsigned month = (packed >> 21) & 0x0F;
  unsigned day = (packed >> 16) & 0x1F;
  unsigned hour = (packed >> 11) & 0x1F;
  unsigned minute = (packed >> 5) & 0x3F;
  unsigned second = 2 * (packed & 0x1F);
  std::string_view monthName = month >= 1 && month <= 12 ? MonthNames[month] : MonthNames[0];
  std::memcpy(text, "hh:mm:ss dd Mon yyyy", StampLength);
  PutTwoDigits(text, hour);
  PutTwoDigits(text + 3, minute);
  PutTwoDigits(text + 6, second);
  PutTwoDigits(text + 9, day);
  monthName.copy(text + 12, 3);
  PutTwoDigits(text + 16, year / 100);
  PutTwoDigits(text + 18, year % 100);
}

std::string EntryFileName(std::string_view name) {
  // The start lies within the name, or is 0 for an empty one, so substr cannot throw.
  return std::string(name.substr(EntryFileNameStart(name), 79));
}

std::size_t EntryFileNameStart(std::string_view name) {
  // The decrement in the condition makes the second last character the first one tested. For A/B/
  // the indexes 2 and 1 are tested, and the separator at 1 gives 2. Names shorter than two
  // characters skip the loop.
  for (std::size_t i = name.size() >= 2 ? name.size() - 1 : 0; i-- > 0;) {
    if (IsSeparator(name[i])) return i + 1;
  }
  return 0;
}

bool HasPathSeparator(std::string_view name) {
  // A colon does not count here, although EntryFileNameStart splits at one.
  return name.find_first_of("\\/") != std::string_view::npos;
}

std::string ListingName(std::string_view name) {
  std::string path(name);
  for (char& c : path)
    if (c == '/') c = '\\';
  // Unlike EntryFileName, a separator in the last position splits here too and leaves the rest
  // empty.
  std::size_t split = path.find_last_of("\\:");
  std::string directory = split == std::string::npos ? "" : path.substr(0, split + 1);
  std::string rest = split == std::string::npos ? path : path.substr(split + 1);
  // The first dot splits, not the last: archive.tar.gz becomes archive.tar. Without a dot, the
  // whole rest is the base name.
  std::size_t dot = rest.find('.');
  std::string base = rest.substr(0, dot).substr(0, 8);
  // The four characters include the dot, so three letters of the extension remain.
  std::string extension = dot == std::string::npos ? "" : rest.substr(dot).substr(0, 4);
  // The directory's own text is not shown, only that there is one: docs/readme.markdown gives
  // ...\readme.mar.
  return PadRight((directory.empty() ? "    " : "...\\") + base + extension, 15);
}

}  // namespace sb
