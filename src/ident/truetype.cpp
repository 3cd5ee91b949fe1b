#include "ident/truetype.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/byte_reader.h"
#include "common/cp437.h"
#include "common/helpers.h"
#include "host/file.h"

namespace sb {
namespace {

// Every TrueType structure is big-endian.
constexpr std::size_t OffsetTableSize = 12;
constexpr std::size_t DirectoryEntrySize = 16;
constexpr std::size_t NameHeaderSize = 6;
constexpr std::size_t NameRecordSize = 12;
// Covers every field that ReadOs2Table uses; the last of them, the selection word, is at offsets
// 62 and 63.
constexpr std::size_t Os2Used = 66;
constexpr std::uint16_t MacintoshPlatform = 1;
constexpr std::uint16_t WindowsPlatform = 3;
// The Windows encodings whose strings are UTF-16BE: symbol, Unicode BMP and
// full Unicode.
constexpr std::uint16_t WindowsSymbol = 0;
constexpr std::uint16_t WindowsUnicodeBmp = 1;
constexpr std::uint16_t WindowsUnicodeFull = 10;
constexpr std::uint16_t WindowsEnglishUs = 0x0409;
constexpr std::uint16_t FullFontName = 4;
// Name record fields.
constexpr std::size_t RecordPlatform = 0;
constexpr std::size_t RecordEncoding = 2;
constexpr std::size_t RecordLanguage = 4;
constexpr std::size_t RecordNameId = 6;
constexpr std::size_t RecordLength = 8;
constexpr std::size_t RecordOffset = 10;
constexpr char NoGlyph = Cp437NoGlyph;
constexpr std::uint8_t MiscellaneousSubclass = 15;
// Name records read per font at most: far above any real font's count.
constexpr std::uint32_t NameRecordBudget = 65536;

// A list shorter than 15 is filled up with null pointers, and ReadOs2Table adds nothing for a null
// entry. The position in the table is the class number, so unused classes need their empty rows.
struct FamilyClass {
  const char* text;                        // nullptr: the class sets no line
  std::array<const char*, 15> subclasses;  // by subclass 0 to 14
};

// Subclass 15 is Miscellaneous in every class and is added separately, so the
// Symbolic class carries it only once.
const FamilyClass FamilyClasses[] = {
    {"FamClass: no clasification", {}},
    {"FamClass: Oldstyle Serifs",
     {nullptr, ", IBM rounded legibilty", ", Garalde", ", Venetian", ", Modified Venetian",
      ", Dutch Modern", ", Dutch Traditional", ", Contamporary", ", Calligraphic"}},
    {"FamClass: Transitional serifs", {nullptr, ", Direct Line", ", Script"}},
    {"FamClass: Modern Serifs", {nullptr, ", Italian", ", Script"}},
    {"FamClass: Clarendon Serifs",
     {nullptr, ", Clarendon", ", Modern", ", Traditional", ", Newspaper", ", Stub Serif",
      ", Monotone", ", Typewriter"}},
    {"FamClass: Slab Serifs",
     {nullptr, ", Monotone", ", Humanist", ", Geometric", ", Swiss", ", Typewriter"}},
    {nullptr, {}},
    {"FamClass: Freeform Serifs", {nullptr, ", Modern"}},
    {"FamClass: Sans Serifs",
     {nullptr, ", IBM Neo-grotesque Gothic", ", Humanist", ", Low-c Round Geometric",
      ", High-x Round Geometric", ", Neo-grotesque Gothic", ", Modified Neo-grotesque Gothic",
      nullptr, nullptr, ", Typeweriter Gothic", ", Matrix"}},
    {"FamClass: Ornamentals",
     {nullptr, ", Engraver", ", Black Letter", ", Decorative", ", Three Dimensional"}},
    {"FamClass: Scripts",
     {nullptr, ", Unicial", ", Brush Joined", ", Formal Joined", ", Monotone Joined",
      ", Calligraphic", ", Brush Unjoined", ", Formal Unjoined", ", Monotone Unjoined"}},
    {nullptr, {}},
    {"FamClass: Symbolic",
     {nullptr, nullptr, nullptr, ", Mixed Serif", nullptr, nullptr, ", Oldstyle Serif",
      ", Neo-grotesque Sans Serif"}},
};

// fsSelection bits 0 to 6.
const char* const SelectionFlags[] = {",Italic",    ",UnderScore", ",Negative", ",Outlined",
                                      ",StrikeOut", ",Bold",       ",Regular"};

struct Vendor {
  std::string_view id;  // four characters, short ones padded with blanks
  const char* text;
};

// Identifiers are compared as four exact bytes, so case and padding blanks matter. A vendor that
// is not listed leaves Lines[4] unset.
const Vendor Vendors[] = {
    {"AGFA", "By: AGFA Compugrapics"},
    {"Adbe", "By: Adobe"},
    {"Appl", "By: Apple"},
    {"Alts", "By: AltSys"},
    {"B&H ", "By: Bigelow & Holmes"},
    {"Bert", "By: Berthold"},
    {"Bits", "By: Bitstream"},
    {"DTC ", "By: Digital Typeface Corp."},
    {"HP  ", "By: Hewlett-Packard"},
    {"IBMt", "By: IBM"},
    {"KATF", "By: Kingsley/ATF"},
    {"Lans", "By: Lanston Type Co., Ltd"},
    {"LETR", "By: Letraset"},
    {"Lino", "By: Linotype"},
    {"Mono", "By: Monotype"},
    {"Mlgc", "By: Micrologic Software"},
    {"MS  ", "By: Microsoft"},
    {"QMSI", "By: QMS/Imagen"},
    {"SWFT", "By: Swfte International"},
    {"URW ", "By: URW"},
    {"ZFST", "By: ZSoft"},
};

// A UTF-16BE string in code page 437. A surrogate pair stands for one
// character outside the BMP, which has no glyph there; so has a lone half.
std::string Utf16BeToCp437(std::string_view bytes) {
  ByteReader units(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::string text;
  // Takes whole units only: five bytes give two units, and the odd last byte is ignored.
  for (std::size_t at = 0; at + 2 <= bytes.size(); at += 2) {
    std::uint16_t unit = units.U16BE(at);
    // Looks ahead only when another whole unit follows. A high half at the very end falls to the
    // next branch, which also catches a low half on its own.
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 4 <= bytes.size()) {
      std::uint16_t low = units.U16BE(at + 2);
      // The low half is skipped only if it really is one, so D83D DE00 gives a single mark, while
      // D83D 0041 gives a mark and then "A".
      if (low >= 0xDC00 && low <= 0xDFFF) at += 2;
      text += NoGlyph;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      text += NoGlyph;
    } else {
      text += Cp437Byte(unit);
    }
  }
  return text;
}

// Reads from the current position and moves it on. The size comes from the array's type, so the
// buffer and the requested length cannot disagree; a short read counts as failure.
template <std::size_t N>
bool ReadExactly(host::InputFile& file, std::array<std::uint8_t, N>& buffer) {
  return file.Read(buffer.data(), N) == static_cast<long>(N);
}

}  // namespace

bool TrueTypeKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  return ByteReader(HeadView(head)).U32BE(0) == 0x00010000;  // version 1.0
}

bool TrueTypeKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void TrueTypeKind::Describe() {
  ByteReader offsets(Head);
  // The offset table: a 16.16 version (always 1.0 here: Check asks for it)
  // and the number of tables.
  std::uint32_t version = offsets.U32BE(0);
  std::uint16_t tableCount = offsets.U16BE(4);
  fontName_.clear();
  // The font's name is read last but comes first among its facts.
  auto writeFacts = [&] {
    Facts.Text("font_name", fontName_);
    Facts.Number("tables", tableCount);
    Facts.Text("version", ZeroPadded(version >> 16, 0) + "." + ZeroPadded(version & 0xFFFF, 0));
  };
  host::InputFile file;
  if (!OpenFile(file)) {
    writeFacts();
    return;
  }
  nameRecordBudget_ = NameRecordBudget;
  std::array<std::uint8_t, OffsetTableSize> offsetTable;
  if (ReadExactly(file, offsetTable)) {
    std::uint16_t tables = ByteReader(offsetTable).U16BE(4);
    // The tables are handled in the order of the directory, which decides
    // whether a protection mark survives a later full name.
    for (unsigned i = 0; i < tables; ++i) {
      std::array<std::uint8_t, DirectoryEntrySize> entry;
      if (!ReadExactly(file, entry)) break;
      ByteReader fields(entry);
      std::string tag = fields.Bytes(0, 4);
      if (tag == "name") {
        ReadNameTable(file, fields.U32BE(8));
      } else if (tag == "OS/2") {
        ReadOs2Table(file, fields.U32BE(8));
      }
    }
  }
  file.Close();
  writeFacts();
}

// Returns the text only if every wanted byte arrived. At most 255 bytes are taken; for a longer
// UTF-16 name that is 127 whole characters and one odd byte, which Utf16BeToCp437 ignores.
std::optional<std::string> TrueTypeKind::ReadText(host::InputFile& file, std::int64_t offset,
                                                  std::uint16_t length) {
  std::int64_t position = file.Tell();
  std::size_t wanted = std::min<std::size_t>(length, 255);
  std::string text(wanted, '\0');
  bool whole = file.Seek(offset) && file.Read(text.data(), wanted) == static_cast<long>(wanted);
  // Done before the result is tested, so that the caller's loop finds its next record after a
  // failed read as well.
  file.Seek(position);
  if (!whole) return std::nullopt;
  return text;
}

void TrueTypeKind::ReadNameTable(host::InputFile& file, std::uint32_t tableOffset) {
  std::int64_t position = file.Tell();
  std::array<std::uint8_t, NameHeaderSize> header;
  if (file.Seek(tableOffset) && ReadExactly(file, header)) {
    ByteReader fields(header);
    std::uint16_t records = fields.U16BE(2);
    std::int64_t storage = std::int64_t{tableOffset} + fields.U16BE(4);
    bool macintoshName = false;
    // The Windows full name stands in when the table has no Macintosh one,
    // as most fonts made for Windows alone have not: the US English one, or
    // else the first.
    std::optional<std::array<std::uint8_t, NameRecordSize>> windowsName;
    for (unsigned i = 0; i < records && nameRecordBudget_ > 0; ++i, --nameRecordBudget_) {
      std::array<std::uint8_t, NameRecordSize> record;
      if (!ReadExactly(file, record)) break;
      ByteReader name(record);
      if (name.U16BE(RecordNameId) != FullFontName) continue;
      if (name.U16BE(RecordPlatform) == WindowsPlatform) {
        std::uint16_t encoding = name.U16BE(RecordEncoding);
        bool utf16 = encoding == WindowsSymbol || encoding == WindowsUnicodeBmp ||
                     encoding == WindowsUnicodeFull;
        bool better =
            !windowsName || (ByteReader(*windowsName).U16BE(RecordLanguage) != WindowsEnglishUs &&
                             name.U16BE(RecordLanguage) == WindowsEnglishUs);
        if (utf16 && better) windowsName = record;
        continue;
      }
      if (name.U16BE(RecordPlatform) != MacintoshPlatform) continue;
      // Any encoding and language: the last full name of the table wins.
      std::optional<std::string> text =
          ReadText(file, storage + name.U16BE(RecordOffset), name.U16BE(RecordLength));
      if (!text) break;
      Lines[1] = "TrueType font: ";
      Lines[1] += *text;
      fontName_ = *text;
      macintoshName = true;
    }
    if (!macintoshName && windowsName) {
      ByteReader name(*windowsName);
      std::optional<std::string> text =
          ReadText(file, storage + name.U16BE(RecordOffset), name.U16BE(RecordLength));
      if (text) {
        fontName_ = Utf16BeToCp437(*text);
        Lines[1] = "TrueType font: ";
        Lines[1] += fontName_;
      }
    }
  }
  file.Seek(position);
}

void TrueTypeKind::ReadOs2Table(host::InputFile& file, std::uint32_t tableOffset) {
  std::int64_t position = file.Tell();
  std::array<std::uint8_t, Os2Used> table;
  // All 66 bytes have to arrive before any line is touched, so a table that is cut off adds
  // nothing.
  if (file.Seek(tableOffset) && ReadExactly(file, table)) {
    ByteReader os2(table);
    if (os2.U16BE(8) & 1) Lines[1] += " (protected)";

    // The class is the high byte of a word and the subclass the low one: 0x0802 is class 8,
    // subclass 2, which gives "FamClass: Sans Serifs, Humanist".
    std::uint8_t familyClass = os2.U8(30);
    std::uint8_t subclass = os2.U8(31);
    // The class comes from the file and can be up to 255, so the bound has to be tested before the
    // table is indexed.
    if (familyClass < std::size(FamilyClasses) && FamilyClasses[familyClass].text != nullptr) {
      const FamilyClass& family = FamilyClasses[familyClass];
      Lines[2] = family.text;
      if (subclass < family.subclasses.size() && family.subclasses[subclass] != nullptr) {
        Lines[2] += family.subclasses[subclass];
      }
    }
    if (subclass == MiscellaneousSubclass) Lines[2] += ", Miscellaneouse";

    std::uint16_t selection = os2.U16BE(62);
    // Flags are added in bit order: 0x0021 has bits 0 and 5 set and adds ",Italic,Bold". Bits
    // above 6 are ignored.
    for (unsigned bit = 0; bit < std::size(SelectionFlags); ++bit) {
      if (selection & (1u << bit)) Lines[3] += SelectionFlags[bit];
    }

    std::string vendor = os2.Bytes(58, 4);
    for (const Vendor& known : Vendors) {
      if (known.id == vendor) {
        Lines[4] = known.text;
        break;
      }
    }
  }
  file.Seek(position);
}

}  // namespace sb
