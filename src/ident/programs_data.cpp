#include "ident/programs_data.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_reader.h"
#include "common/helpers.h"
#include "host/file.h"
#include "ident/new_executables.h"
#include "ident/text_documents.h"

namespace sb {
namespace {

// A length byte followed by at most room characters; a longer length is
// taken as the room.
std::string LengthPrefixed(const ByteReader& head, std::size_t offset, std::size_t room) {
  std::size_t length = std::min<std::size_t>(head.U8(offset), room);
  return head.Bytes(offset + 1, length);
}

// A Norton Guide text field without its leading tabs and blanks and its
// trailing line ends and blanks.
std::string Clean(std::string_view text) {
  while (!text.empty() && (text.front() == '\t' || text.front() == ' ')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

}  // namespace

// Norton Guide -------------------------------------------------------------

namespace {
constexpr std::size_t GuideMenus = 6;
constexpr std::size_t GuideTitle = 8;
constexpr std::size_t GuideTitleSize = 40;
constexpr std::size_t GuideCredits = 48;
constexpr std::size_t GuideCreditSize = 66;
}  // namespace

bool NortonGuideKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  return StartsWithSignature(head, "NG") &&
         IsPrintable(head.data() + GuideTitle, GuideTitleSize - 1);
}

bool NortonGuideKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void NortonGuideKind::Describe() {
  Facts.Number("menus", ByteReader(Head).U16(GuideMenus));
  Lines[1] =
      "Norton guide on " + Clean(TrimRight(BytesText(Head.data() + GuideTitle, GuideTitleSize)));
  for (std::size_t i = 1; i <= 5; ++i) {
    const std::uint8_t* credit = Head.data() + GuideCredits + (i - 1) * GuideCreditSize;
    Lines[i + 1] = Clean(TrimRight(BytesText(credit, GuideCreditSize)));
  }
}

// dBase ---------------------------------------------------------------------

namespace {
constexpr std::size_t DbfVersion = 0;
constexpr std::size_t DbfYear = 1;  // years since 1900
constexpr std::size_t DbfMonth = 2;
constexpr std::size_t DbfDay = 3;
constexpr std::size_t DbfRecords = 4;
constexpr std::size_t DbfHeaderLength = 8;
// The field descriptors follow the 32 bytes of the header, 32 bytes each,
// and a 0Dh byte ends them.
constexpr std::size_t DbfFirstField = 32;
constexpr std::size_t DbfFieldSize = 32;
constexpr std::uint8_t DbfFieldsEnd = 0x0D;
// dBase 7 (version 4) has descriptors of another size.
constexpr std::uint8_t DbfLevel7 = 4;
constexpr std::uint8_t DbfFirstYear = 70;
// The first year byte that dBase writes for the year 2000 on: 100 and more.
constexpr std::uint8_t DbfCenturyYear = 100;
}  // namespace

std::uint8_t DbfLatestYearByte() {
  using namespace std::chrono;
  // The date a day ahead, so that a table changed today counts wherever
  // "today" already is.
  year_month_day today{floor<days>(system_clock::now()) + days{1}};
  int years = static_cast<int>(today.year()) - 1900;
  return static_cast<std::uint8_t>(std::clamp(years, int{DbfCenturyYear} - 1, 255));
}

bool DbfKind::MayBe(const HeadBytes&, std::uint16_t, std::string_view path) {
  return HasExtension(path, "DBF");
}

bool DbfKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ByteReader header(Head);
  std::uint8_t year = header.U8(DbfYear);
  std::uint8_t month = header.U8(DbfMonth);
  std::uint8_t day = header.U8(DbfDay);
  // The extension first: most files that reach this row have another, and
  // the latest year asks the clock.
  return HasExtension(Path, "DBF") && year >= DbfFirstYear && year <= DbfLatestYearByte() &&
         month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

void DbfKind::Describe() {
  static const char* const MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  ByteReader header(Head);
  Lines[1] = "DBase DBF file version " + ZeroPadded(header.U8(DbfVersion) & 15, 0);
  std::uint16_t records = header.U16(DbfRecords);  // the low half of the 32-bit count
  // 16-bit arithmetic: a header shorter than 32 bytes wraps.
  std::uint16_t fields = static_cast<std::uint16_t>(header.U16(DbfHeaderLength) - 32) / 32;
  // Years of the 1900s keep their two digits; from 2000 on the year has four.
  std::uint8_t year = header.U8(DbfYear);
  std::string yearText = year < DbfCenturyYear ? ZeroPadded(year, 2) : ZeroPadded(1900u + year, 0);
  Facts.Number("records", header.U32(DbfRecords));
  if ((header.U8(DbfVersion) & 7) != DbfLevel7)
    Facts.Number("fields", CountFields(header.U16(DbfHeaderLength)));
  Facts.Text("last_update", ZeroPadded(1900u + year, 4) + "-" + ZeroPadded(header.U8(DbfMonth), 2) +
                                "-" + ZeroPadded(header.U8(DbfDay), 2));
  Lines[2] = "Last modified: " + ZeroPadded(header.U8(DbfDay), 2) + " " +
             MonthNames[header.U8(DbfMonth) - 1] + " " + yearText + " " + ZeroPadded(records, 0) +
             " Record of " + ZeroPadded(fields, 0) + " fields";
}

std::optional<std::uint32_t> DbfKind::CountFields(std::uint16_t headerLength) const {
  std::vector<std::uint8_t> header(headerLength);
  host::InputFile file;
  if (!OpenFile(file) || !file.Seek(0)) return std::nullopt;
  long got = file.Read(header.data(), header.size());
  if (got <= 0) return std::nullopt;
  header.resize(static_cast<std::size_t>(got));
  ByteReader fields(header);
  std::uint32_t count = 0;
  for (std::size_t at = DbfFirstField; at < header.size(); at += DbfFieldSize) {
    if (fields.U8(at) == DbfFieldsEnd) return count;
    ++count;
  }
  // No end within the header: a damaged table, whose count is not known.
  return std::nullopt;
}

// Turbo Pascal unit -----------------------------------------------------------

bool TpuKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  return StartsWithSignature(head, "TPU");
}

bool TpuKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void TpuKind::Describe() {
  std::string version;
  switch (Head[3]) {
    case '0':
      version = "4.0";
      break;
    case '5':
      version = "5.0";
      break;
    case '6':
      version = "5.5";
      break;
    case '9':
      version = "6.0";
      break;
    case 'Q':
      version = "7.0";
      break;
    default:
      break;
  }
  Facts.Text("version", version);
  Lines[1] = "Turbo Pascal v. " + (version.empty() ? "?.?" : version) + " unit.";
}

// BGI driver ----------------------------------------------------------------

bool BgiKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  constexpr std::size_t Searched = 50;
  std::span<const std::uint8_t> start(head.data(), Searched);
  return FindSignature(start, "BGI Device Driver", 0, Searched).has_value();
}

bool BgiKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void BgiKind::Describe() {
  Facts.Text("version", DriverVersion());
  if (StartsWithSignature(Head, "FBGD")) {
    Lines[1] = "Borland BGI file type 3.02";
  } else if (StartsWithSignature(Head, "pk")) {
    Lines[1] = "Borland BGI file type 2.02";
  }
}

std::string BgiKind::DriverVersion() const {
  // "BGI Device Driver (NAME) 3.00 - Aug 26 1993": the version follows the
  // name in the driver's first line.
  constexpr std::size_t Searched = 128;
  std::string text = ByteReader(Head).Bytes(0, Searched);
  std::size_t name = text.find("BGI Device Driver (");
  if (name == std::string::npos) return {};
  std::size_t at = text.find(") ", name);
  if (at == std::string::npos) return {};
  at += 2;
  auto digits = [&](std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return end - from;
  };
  std::size_t major = digits(at);
  if (major == 0 || at + major >= text.size() || text[at + major] != '.') return {};
  std::size_t minor = digits(at + major + 1);
  if (minor == 0) return {};
  return text.substr(at, major + 1 + minor);
}

// Executable ----------------------------------------------------------------

namespace {
constexpr std::size_t NewHeaderOffset = 60;
// PKLITE writes its version word behind the MZ header's fields: the minor
// version, then the major with the flags 10h (extra compression) and 20h
// (large model); "PK" follows it, the start of its copyright text, which
// PKWARE's own programs leave out.
constexpr std::size_t PkliteVersion = 28;
constexpr std::size_t PkliteMark = 30;
constexpr std::uint8_t PkliteMajorMask = 0x0F;
constexpr std::uint8_t PkliteFlags = 0x30;
constexpr std::uint8_t PkliteMinorMax = 99;

bool HasPkliteVersion(const ByteReader& header) {
  std::uint8_t minor = header.U8(PkliteVersion);
  std::uint8_t major = header.U8(PkliteVersion + 1);
  unsigned majorVersion = major & PkliteMajorMask;
  return header.U8(PkliteMark) == 'P' && header.U8(PkliteMark + 1) == 'K' &&
         minor <= PkliteMinorMax && (major & ~(PkliteMajorMask | PkliteFlags)) == 0 &&
         majorVersion >= 1 && majorVersion <= 2;
}
}  // namespace

bool ExeKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  return StartsWithSignature(head, "MZ");
}

bool ExeKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void ExeKind::Describe() {
  DescribeDosHeader();
  // The line of a Windows or OS/2 program comes after the old one, which
  // stays as it always was.
  host::InputFile file;
  if (OpenFile(file)) Lines[2] = NewStyleExecutableLine(file);
}

void ExeKind::DescribeDosHeader() {
  ByteReader header(Head);
  std::uint16_t newHeader = header.U16(NewHeaderOffset);
  // Only a new-style header inside the head counts.
  if (newHeader <= 510 && header.U8(newHeader) == 'N' && header.U8(newHeader + 1) == 'E') {
    Lines[1] = "Windows executable";
    return;
  }

  // A packer is known by a signature whose first occurrence in the head is
  // at a given offset, or by a second such signature where it has one.
  struct Signature {
    std::string_view bytes;
    std::size_t at;
  };
  struct Packer {
    Signature signature;
    const char* suffix;
    Signature alternative = {};
  };
  using namespace std::string_view_literals;
  static const Packer Packers[] = {
      // PKLITE's loader start varies with its version and options; what
      // every program that it compressed holds is its copyright text right
      // after the MZ header's fields.
      {{"\x00\x00\x00\x01\xF0\xFF\x52"sv, 18}, ", PKlite compressed", {"PKLITE Copr."sv, 0x1E}},
      {{"\x07\xF9\xCB"
        "Copyright"sv,
        78},
       ", COMPACK compressed file"},
      {{"\xFC\x06\x1E\x0E"sv, 35}, ", DIET Compressed file"},
      {{"\x1C\x00\x00\x00"
        "LZ91"sv,
        24},
       ", LZEXE Compressed file"},
      {{"\x74\x7A\xC3\x00\xE9\x01\x00\x1A"sv, 28}, ", TinyProg compressed file"},
  };
  auto firstAt = [this](const Signature& signature) {
    if (signature.bytes.empty()) return false;
    // The first occurrence is at signature.at exactly when none starts
    // before it and one starts there: the search need not go further.
    auto found = FindSignature(Head, signature.bytes, 0, signature.at + 1);
    return found && *found == signature.at;
  };
  // Only the first occurrence of a signature counts, and a later packer
  // that matches overrides an earlier one.
  const char* suffix = ".";
  if (HasPkliteVersion(header)) suffix = Packers[0].suffix;
  for (const Packer& packer : Packers) {
    if (firstAt(packer.signature) || firstAt(packer.alternative)) suffix = packer.suffix;
  }
  Lines[1] = "Dos EXEcutable file";
  Lines[1] += suffix;
}

// Text art and plain text -----------------------------------------------------

namespace {

// 1 for the bytes that text holds: 32 and above, BEL, TAB, LF, FF and CR.
constexpr std::array<std::uint8_t, 256> TextBytes = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t b = 32; b < 256; ++b) table[b] = 1;
  for (std::size_t b : {7, 9, 10, 12, 13}) table[b] = 1;
  return table;
}();

// The printable bytes of text (as TextBytes counts them) and the ESC and SYN
// bytes among the first count of bytes: sixteen at a time, in the vector
// registers every x86-64 and ARM64 processor has.
struct ByteCounts {
  unsigned printable = 0;
  unsigned marks = 0;
};

ByteCounts CountTextBytes(const std::uint8_t* bytes, std::size_t count) {
  using Block = std::uint8_t __attribute__((vector_size(16)));
  using Flags = std::int8_t __attribute__((vector_size(16)));  // a comparison's lanes, 0 or -1
  ByteCounts counts;
  constexpr std::size_t Width = sizeof(Block);
  Flags text{};   // per lane, minus the printable bytes seen (at most 32 blocks: no overflow)
  Flags marks{};  // per lane, -1 once an ESC or SYN was seen
  std::size_t i = 0;
  static_assert(HeadSize / Width < 128);
  for (; i + Width <= count; i += Width) {
    Block b;
    std::memcpy(&b, bytes + i, Width);
    text += (b >= 32) | (b == 7) | (b == 9) | (b == 10) | (b == 12) | (b == 13);
    marks |= (b == 27) | (b == 22);
  }
  for (std::size_t lane = 0; lane < Width; ++lane) {
    counts.printable += static_cast<unsigned>(-text[lane]);
    counts.marks |= static_cast<unsigned>(marks[lane] != 0);
  }
  for (; i < count; ++i) {
    counts.printable += TextBytes[bytes[i]];
    counts.marks |= static_cast<unsigned>(bytes[i] == 27 || bytes[i] == 22);
  }
  return counts;
}

}  // namespace

bool TextArtKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  // In 16-bit arithmetic a head of fewer than 5 bytes asks for more printable
  // bytes than it has.
  const auto needed = static_cast<std::uint16_t>(HeadCount - 5);
  // Most files that come this far hold neither ESC nor SYN: only the count
  // of their printable bytes decides.
  ByteCounts counts = CountTextBytes(Head.data(), std::min<std::size_t>(HeadCount, HeadSize));
  if (counts.marks == 0) {
    SubKind = counts.printable > needed ? AsciiText : NoTextArt;
    return SubKind != NoTextArt;
  }
  ByteReader bytes(Head);  // the byte after the last one read is 0
  unsigned escapes = 0;
  unsigned avatarCodes = 0;
  unsigned printable = 0;
  // Only ESC and SYN look at the byte after them. An ESC not followed by '['
  // or a SYN not followed by an AVATAR code ends the count: such a file is
  // no text art whatever the rest holds.
  for (std::size_t i = 0; i < HeadCount; ++i) {
    std::uint8_t b = bytes.U8(i);
    printable += TextBytes[b];
    if (b == 27 || b == 22) {
      std::uint8_t c = bytes.U8(i + 1);
      if (b == 27 && c == '[') {
        ++escapes;
      } else if (b == 22 && c >= 1 && c <= 8) {
        ++avatarCodes;
      } else {
        return false;
      }
    }
  }
  if (avatarCodes > 0) {
    SubKind = AvatarText;
  } else if (escapes > 0) {
    SubKind = AnsiText;
  } else if (printable > needed) {
    SubKind = AsciiText;
  } else {
    SubKind = NoTextArt;
  }
  return SubKind != NoTextArt;
}

void TextArtKind::Describe() {
  switch (SubKind) {
    case AnsiText:
      Lines[1] = "ANSI graphics file";
      break;
    case AvatarText:
      Lines[1] = "AVATAR graphics files";
      break;
    case AsciiText:
      Lines[1] = "ASCII file";
      break;
    default:
      break;
  }
  // A PostScript, PDF or RIPscrip file keeps the text line as it always
  // was and gets the lines that name the document after it.
  host::InputFile file;
  OpenFile(file);
  DocumentInput input{Head, HeadCount, file};
  for (DocumentDescriber describe : TextDocumentDescribers) {
    if (describe(input, Lines, 2, Facts)) break;
  }
}

// Data files ----------------------------------------------------------------

namespace {
// After the 20 bytes of "Creative Voice File\x1A" and the header's length:
// the version, minor byte first (1.10 is 0Ah, 01h).
constexpr std::size_t VoiceMinor = 22;
constexpr std::size_t VoiceMajor = 23;
}  // namespace

namespace {

// Which of the data files a head starts as.
std::uint8_t DataFileMark(std::span<const std::uint8_t, HeadSize> head) {
  if (StartsWithSignature(head, "\r\nBrackenmoor Trivia version")) return TriviaData;
  if (StartsWithSignature(head, " Brackenmoor Cookie")) return CookieData;
  if (StartsWithSignature(head, "Turbo Pascal Pick List File")) return PickList;
  if (StartsWithSignature(head, "Creative Voice File")) return VoiceFile;
  return NoDataFile;
}

}  // namespace

bool DataFileKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  return DataFileMark(HeadView(head)) != NoDataFile;
}

bool DataFileKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  SubKind = DataFileMark(Head);
  return SubKind != NoDataFile;
}

void DataFileKind::Describe() {
  ByteReader header(Head);
  switch (SubKind) {
    case TriviaData:
      Lines[1] = "Brackenmoor trivia online datafile type " + ZeroPadded(header.U8(45), 0);
      Lines[2] =
          "\"" + LengthPrefixed(header, 161, 30) + "\" by " + LengthPrefixed(header, 46, 114);
      Lines[3] = ZeroPadded(header.U16(192), 0) + " Questions with " +
                 ZeroPadded(header.U8(195), 0) + " answers each.";
      break;
    case CookieData:
      Lines[1] = "Brackenmoor Cookie datafile type " + ZeroPadded(header.U8(33), 0);
      Lines[2] = LengthPrefixed(header, 34, 40) + " with " + ZeroPadded(header.U16(75), 0) +
                 " fortune cookies.";
      break;
    case PickList:
      Lines[1] = "Turbo Pascal Pick List File";
      break;
    case VoiceFile:
      Facts.Text("version",
                 ZeroPadded(header.U8(VoiceMajor), 0) + "." + ZeroPadded(header.U8(VoiceMinor), 2));
      Lines[1] = "Creative Labs sampled sound file.";
      break;
    default:
      break;
  }
}

}  // namespace sb
