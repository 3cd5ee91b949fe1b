/*
 * Builds small TrueType fonts in memory, writes them to a scratch directory and compares the lines
 * that TrueTypeKind gives for them. NameTable and Os2Table make the two tables that the kind
 * describes, Font joins tables behind a directory, and the fixture's Describe runs the kind on the
 * result and checks that no descriptor is left open. Since the kind walks the directory in file
 * order, the order of the tables passed to Font is part of what is tested. Broken fonts are made
 * by patching or cutting these bytes at known offsets. An expected Lines{} means accepted but with
 * nothing to say, because a refusal comes back from LinesOf as "<refused>".
 */
#include "ident/truetype.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ident/run_kind.h"
#include "support/test_support.h"

namespace sb {
namespace {

using sbtest::FixturePath;
using sbtest::LinesOf;
using sbtest::RunKindOnFile;
using sbtest::ScratchDir;
using Lines = std::vector<std::string>;

// Appends the low 16 bits, high byte first; anything above them is masked away.
void PutBE16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value >> 8 & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

// The high half goes first, so 0x00010000 becomes the bytes 00 01 00 00.
void PutBE32(std::string& out, std::uint32_t value) {
  PutBE16(out, value >> 16);
  PutBE16(out, value & 0xFFFF);
}

// The numbers stand in the order in which they are written to the table. text holds raw bytes
// already in the record's encoding, so a Windows name has to go through Utf16 first.
struct NameRecord {
  std::uint16_t platform;
  std::uint16_t encoding;
  std::uint16_t language;
  std::uint16_t nameId;
  std::string text;
};

// Lays out a 6-byte header, 12 bytes per record and then all strings. Record i starts at 6 + 12 *
// i, with its string length at +8 and its string offset at +10; tests that damage a table patch
// exactly these bytes.
std::string NameTable(const std::vector<NameRecord>& records) {
  std::string out;
  PutBE16(out, 0);
  PutBE16(out, static_cast<std::uint16_t>(records.size()));
  // Where the strings start, counted from the start of the table: 18 for one record, 30 for two.
  PutBE16(out, static_cast<std::uint16_t>(6 + 12 * records.size()));
  // The strings are collected apart because the records must lie next to each other. Each offset
  // is the storage size before its own string is added, so the first is 0.
  std::string storage;
  for (const NameRecord& record : records) {
    PutBE16(out, record.platform);
    PutBE16(out, record.encoding);
    PutBE16(out, record.language);
    PutBE16(out, record.nameId);
    PutBE16(out, static_cast<std::uint16_t>(record.text.size()));
    PutBE16(out, static_cast<std::uint16_t>(storage.size()));
    storage += record.text;
  }
  return out + storage;
}

// Platform 1 with name id 4 is what makes this a Macintosh full name; the language varies without
// changing that.
NameRecord MacFullName(const std::string& text, std::uint16_t language = 0) {
  return {1, 0, language, 4, text};
}

struct Os2Fields {
  std::uint16_t fsType = 0;
  std::uint8_t familyClass = 0;
  std::uint8_t subclass = 0;
  std::string vendor = "PfEd";
  std::uint16_t fsSelection = 0;
};

// A version 0 OS/2 table: 78 bytes, of which the kind reads 66.
std::string Os2Table(const Os2Fields& fields) {
  std::string out(78, '\0');
  out[8] = static_cast<char>(fields.fsType >> 8);
  out[9] = static_cast<char>(fields.fsType & 0xFF);
  out[30] = static_cast<char>(fields.familyClass);
  out[31] = static_cast<char>(fields.subclass);
  // Four bytes are swapped for the vendor, so the table keeps its 78 bytes when the vendor has
  // four characters.
  out.replace(58, 4, fields.vendor);
  out[62] = static_cast<char>(fields.fsSelection >> 8);
  out[63] = static_cast<char>(fields.fsSelection & 0xFF);
  return out;
}

// The tag is copied into the directory as it is and must have four characters, or every later
// entry would shift.
struct Table {
  std::string tag;
  std::string bytes;
};

// A font whose directory lists the tables in the given order, their bytes
// following the directory in the same order. declared overrides the
// number of tables in the offset table.
std::string Font(const std::vector<Table>& tables, int declared = -1) {
  std::string out;
  PutBE32(out, 0x00010000);
  // Only the number changes: the directory still holds one entry per table passed in, so a larger
  // number sends the reader on into the table bytes.
  PutBE16(out, declared < 0 ? static_cast<std::uint16_t>(tables.size())
                            : static_cast<std::uint16_t>(declared));
  out.append(6, '\0');
  // Table data starts behind the 12-byte header and the 16-byte entries. With two tables that is
  // 44; a name table holding "Test" takes 6 + 12 + 4 = 22 bytes, so the second table begins at 66.
  // No padding is put between tables.
  std::uint32_t offset = static_cast<std::uint32_t>(12 + 16 * tables.size());
  std::string data;
  for (const Table& table : tables) {
    // An entry is tag, checksum, offset and length. Entry i starts at 12 + 16 * i and its offset
    // field at +8, the place that later tests overwrite. The checksum is left at 0.
    out += table.tag;
    PutBE32(out, 0);
    PutBE32(out, offset + static_cast<std::uint32_t>(data.size()));
    PutBE32(out, static_cast<std::uint32_t>(table.bytes.size()));
    data += table.bytes;
  }
  return out + data;
}

class TrueTypeTest : public ::testing::Test {
 protected:
  Lines Describe(const std::string& bytes) {
    std::string path = dir_.Write("FONT.TTF", bytes);
    // Listing the descriptors opens one itself, but it does so in both counts, so the comparison
    // holds.
    std::size_t before = sbtest::OpenDescriptors();
    Lines lines = LinesOf(RunKindOnFile<TrueTypeKind>(path));
    EXPECT_EQ(sbtest::OpenDescriptors(), before) << "the font was left open";
    return lines;
  }
  // The name comes first in the directory, so a protection mark from the OS/2 table is added
  // behind it and stays.
  Lines NameAndOs2(const Os2Fields& fields) {
    return Describe(Font({{"name", NameTable({MacFullName("Test")})}, {"OS/2", Os2Table(fields)}}));
  }
  ScratchDir dir_;
};

// Four bytes are enough to decide. The path leads nowhere, so for the accepted heads Describe also
// runs against a file it cannot open, and the result must still count as accepted. The literals
// need explicit lengths because they contain zeros.
TEST_F(TrueTypeTest, AcceptsVersionOneOnly) {
  struct Case {
    std::string head;
    bool accepted;
  } cases[] = {
      {std::string("\x00\x01\x00\x00", 4), true},
      {std::string("\x00\x01\x00\x00\x00\x00", 6), true},
      {"OTTO", false},
      {"true", false},
      {std::string("\x00\x01\x00\x01", 4), false},
      {std::string("\x01\x00\x00\x00", 4), false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sbtest::RunKindOnBytes<TrueTypeKind>(c.head, "/nonexistent").has_value(), c.accepted)
        << testing::PrintToString(c.head);
  }
}

TEST_F(TrueTypeTest, DescribesTheFontsOfDebiansPackages) {
  struct Case {
    const char* fixture;
    Lines lines;
  } cases[] = {
      {"truetype_dejavu_sans.ttf",
       {"TrueType font: DejaVu Sans", "FamClass: no clasification", ",Regular"}},
      {"truetype_dejavu_serif_bolditalic.ttf",
       {"TrueType font: DejaVu Serif Bold Italic", "FamClass: no clasification", ",Italic,Bold"}},
      // Directory in tag order: OS/2 before name, so the name replaces the mark.
      {"truetype_adjusted_sorted.ttf",
       {"TrueType font: DejaVu Sans Mono Adjusted", "FamClass: Sans Serifs, Neo-grotesque Gothic",
        ",Italic,Bold", "By: Microsoft"}},
      // name listed first; of its two Macintosh full names the later one wins.
      {"truetype_adjusted_name_first.ttf",
       {"TrueType font: DejaVu Sans Mono Angepasst (protected)",
        "FamClass: Symbolic, Miscellaneouse", ",UnderScore,StrikeOut", "By: Bitstream"}},
  };
  for (const Case& c : cases) {
    // The fixtures are read in place and not through Describe, so the descriptor check is repeated
    // here.
    std::size_t before = sbtest::OpenDescriptors();
    EXPECT_EQ(LinesOf(RunKindOnFile<TrueTypeKind>(FixturePath(std::string("ident/") + c.fixture))),
              c.lines)
        << c.fixture;
    EXPECT_EQ(sbtest::OpenDescriptors(), before) << c.fixture;
  }
}

TEST_F(TrueTypeTest, TheDirectoryOrderDecidesWhetherTheProtectionMarkStays) {
  std::string name = NameTable({MacFullName("Marked")});
  std::string os2 = Os2Table({.fsType = 1, .familyClass = 8, .subclass = 5});
  EXPECT_EQ(Describe(Font({{"name", name}, {"OS/2", os2}}))[0],
            "TrueType font: Marked (protected)");
  EXPECT_EQ(Describe(Font({{"OS/2", os2}, {"name", name}}))[0], "TrueType font: Marked");
  // Other tables between them change nothing.
  EXPECT_EQ(Describe(Font({{"cmap", "xxxx"}, {"name", name}, {"head", "yy"}, {"OS/2", os2}}))[0],
            "TrueType font: Marked (protected)");
}

TEST_F(TrueTypeTest, OnlyBitZeroOfTheTypeFlagsProtects) {
  // 3 has bit 0 set along with bit 1 and is marked. 0x0108 has it clear, but read with its bytes
  // swapped it would be 0x0801 and get the mark, so this row also guards the byte order.
  struct Case {
    std::uint16_t fsType;
    const char* line1;
  } cases[] = {{0, "TrueType font: Test"},
               {1, "TrueType font: Test (protected)"},
               {2, "TrueType font: Test"},
               {3, "TrueType font: Test (protected)"},
               {0x0108, "TrueType font: Test"}};
  for (const Case& c : cases) {
    EXPECT_EQ(NameAndOs2({.fsType = c.fsType})[0], c.line1) << c.fsType;
  }
}

TEST_F(TrueTypeTest, WithoutAFullNameLineOneHasAtMostTheMark) {
  // The ids are 1, 1 and 6, none of them the full name's 4. The mark is then appended to an empty
  // line, which is why the expected text begins with a blank.
  std::string names = NameTable({{3, 1, 0x409, 1, std::string("\0W\0i\0n", 6)},
                                 {1, 0, 0, 1, "Family only"},
                                 {1, 0, 0, 6, "PostScriptName"}});
  std::string os2 = Os2Table({.fsType = 1, .familyClass = 1, .subclass = 2, .vendor = "Bits"});
  EXPECT_EQ(Describe(Font({{"OS/2", os2}, {"name", names}})),
            (Lines{" (protected)", "FamClass: Oldstyle Serifs, Garalde", "", "By: Bitstream"}));
  EXPECT_EQ(Describe(Font({{"name", names}})), Lines{});
}

// Works on code units, not characters: a surrogate pair stays two units and a lone half is passed
// on unchanged.
std::string Utf16(std::u16string_view text) {
  std::string out;
  for (char16_t unit : text) PutBE16(out, unit);
  return out;
}

// Most fonts made for Windows alone carry no Macintosh names: their Windows
// full name, in UTF-16BE, then stands in, shown in code page 437.
TEST_F(TrueTypeTest, WithoutAMacintoshFullNameTheWindowsOneStandsIn) {
  // US English, language 0x409, wins wherever it stands; without it the first usable record does.
  // Encodings 0, 1 and 10 are usable, 3 is skipped. A character with no place in code page 437
  // becomes one question mark, and so does a whole surrogate pair or a lone half. The literal with
  // the lone halves is split before "c" because "c" is a hex digit and would be drawn into the
  // escape.
  struct Case {
    const char* label;
    std::vector<NameRecord> records;
    std::string line1;
  } cases[] = {
      {"the only full name", {{3, 1, 0x409, 4, Utf16(u"Noto Sans Regular")}}, "Noto Sans Regular"},
      {"US English before others",
       {{3, 1, 0x407, 4, Utf16(u"Deutsch")},
        {3, 1, 0x409, 4, Utf16(u"English")},
        {3, 1, 0x40C, 4, Utf16(u"Fran\u00E7ais")}},
       "English"},
      {"else the first",
       {{3, 1, 0x407, 4, Utf16(u"Deutsch")}, {3, 1, 0x40C, 4, Utf16(u"Fran\u00E7ais")}},
       "Deutsch"},
      {"symbol and full Unicode encodings",
       {{3, 0, 0x409, 4, Utf16(u"Symbols")}, {3, 10, 0x409, 4, Utf16(u"Full")}},
       "Symbols"},
      {"other encodings are no UTF-16",
       {{3, 3, 0x804, 4, "\xCB\xCE"}, {3, 10, 0x409, 4, Utf16(u"Full")}},
       "Full"},
      {"other name records are skipped",
       {{3, 1, 0x409, 1, Utf16(u"Family")},
        {3, 1, 0x409, 4, Utf16(u"Family Bold")},
        {3, 1, 0x409, 6, Utf16(u"Family-Bold")}},
       "Family Bold"},
      {"characters of code page 437",
       {{3, 1, 0x409, 4, Utf16(u"Caf\u00E9 \u00C5 \u03A3\u00B2 \u263A\u2302")}},
       "Caf\x82 \x8F \xE4\xFD \x01\x7F"},
      {"characters without a glyph there",
       {{3, 1, 0x409, 4, Utf16(u"\u0627\u062F A\u20AC\u0001\uFFFD")}},
       "?? A???"},
      {"pairs outside the BMP and lone halves",
       {{3, 1, 0x409, 4,
         Utf16(u"a\U0001F600b\xD800"
               u"c\xDC00")}},
       "a?b?c?"},
      {"an odd byte at the end", {{3, 1, 0x409, 4, Utf16(u"Odd") + "x"}}, "Odd"},
      {"an empty name", {{3, 1, 0x409, 4, ""}}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(Font({{"name", NameTable(c.records)}})), Lines{"TrueType font: " + c.line1})
        << c.label;
  }
}

TEST_F(TrueTypeTest, AMacintoshFullNameStillWinsOverTheWindowsOne) {
  std::string windows = Utf16(u"Windows");
  // Both orders of the records are tried, so the Macintosh name wins by its platform and not by
  // its position.
  EXPECT_EQ(Describe(Font({{"name", NameTable({{3, 1, 0x409, 4, windows}, MacFullName("Mac")})}})),
            Lines{"TrueType font: Mac"});
  EXPECT_EQ(Describe(Font({{"name", NameTable({MacFullName("Mac"), {3, 1, 0x409, 4, windows}})}})),
            Lines{"TrueType font: Mac"});
  // The Windows name replaces line 1 as a Macintosh one does, so the
  // directory order decides about the mark in the same way.
  std::string names = NameTable({{3, 1, 0x409, 4, windows}});
  std::string os2 = Os2Table({.fsType = 1});
  EXPECT_EQ(Describe(Font({{"name", names}, {"OS/2", os2}}))[0],
            "TrueType font: Windows (protected)");
  EXPECT_EQ(Describe(Font({{"OS/2", os2}, {"name", names}}))[0], "TrueType font: Windows");
  // A Windows name whose string lies past the end adds nothing.
  std::string far = NameTable({{3, 1, 0x409, 4, windows}});
  // This is the high byte of the first record's string offset: 0 becomes 0x7F00, or 32512, far
  // past the end of this small file.
  far[6 + 10] = 0x7F;
  EXPECT_EQ(Describe(Font({{"name", far}})), Lines{});
  // A long Windows name is read as 255 bytes, 127 characters, and cut at 80.
  Lines cut =
      Describe(Font({{"name", NameTable({{3, 1, 0x409, 4, Utf16(std::u16string(300, u'W'))}})}}));
  // The prefix takes 15 characters, which leaves 65 of the 80.
  EXPECT_EQ(cut, Lines{"TrueType font: " + std::string(65, 'W')});
}

TEST_F(TrueTypeTest, TheLastMacintoshFullNameWinsWhateverItsEncodingAndLanguage) {
  // Three records have the full-name id. The second Macintosh one replaces the first despite its
  // other encoding and language, and the Windows record does not replace it although it comes
  // last.
  std::string names = NameTable(
      {MacFullName("English"), {1, 3, 11, 4, "Japanese"}, {3, 1, 0x409, 4, std::string("\0W", 2)}});
  EXPECT_EQ(Describe(Font({{"name", names}})), Lines{"TrueType font: Japanese"});
}

TEST_F(TrueTypeTest, LongNamesAreReadAs255BytesAndCutAt80) {
  // The record claims 1000 bytes; only 255 are there and only 255 are read.
  std::string names = NameTable({MacFullName(std::string(255, 'N'))});
  // The length field, 255 as built, becomes 0x03E8, which is 1000. The name table ends the file,
  // so a read of the claimed length would come up short.
  names[6 + 8] = 0x03;
  names[6 + 9] = static_cast<char>(0xE8);
  Lines lines = Describe(Font({{"name", names}}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "TrueType font: " + std::string(65, 'N'));
}

TEST_F(TrueTypeTest, FamilyClassesAndSubclasses) {
  // Class and subclass are looked up separately. Subclass 15 adds its text under any class, even
  // one without a name, where the line then starts with a comma: 6 and 15 give ", Miscellaneouse".
  // Other subclasses count only within their class, so 1 and 9 print the class alone. The texts
  // are compared letter for letter.
  struct Case {
    int familyClass;
    int subclass;
    const char* line2;
  } cases[] = {
      {0, 0, "FamClass: no clasification"},
      {0, 3, "FamClass: no clasification"},
      {0, 15, "FamClass: no clasification, Miscellaneouse"},
      {1, 1, "FamClass: Oldstyle Serifs, IBM rounded legibilty"},
      {1, 7, "FamClass: Oldstyle Serifs, Contamporary"},
      {1, 8, "FamClass: Oldstyle Serifs, Calligraphic"},
      {1, 9, "FamClass: Oldstyle Serifs"},
      {2, 1, "FamClass: Transitional serifs, Direct Line"},
      {2, 2, "FamClass: Transitional serifs, Script"},
      {3, 1, "FamClass: Modern Serifs, Italian"},
      {4, 7, "FamClass: Clarendon Serifs, Typewriter"},
      {5, 4, "FamClass: Slab Serifs, Swiss"},
      {5, 6, "FamClass: Slab Serifs"},
      {7, 1, "FamClass: Freeform Serifs, Modern"},
      {7, 15, "FamClass: Freeform Serifs, Miscellaneouse"},
      {8, 5, "FamClass: Sans Serifs, Neo-grotesque Gothic"},
      {8, 6, "FamClass: Sans Serifs, Modified Neo-grotesque Gothic"},
      {8, 7, "FamClass: Sans Serifs"},
      {8, 9, "FamClass: Sans Serifs, Typeweriter Gothic"},
      {8, 10, "FamClass: Sans Serifs, Matrix"},
      {9, 4, "FamClass: Ornamentals, Three Dimensional"},
      {10, 1, "FamClass: Scripts, Unicial"},
      {10, 8, "FamClass: Scripts, Monotone Unjoined"},
      {12, 1, "FamClass: Symbolic"},
      {12, 3, "FamClass: Symbolic, Mixed Serif"},
      {12, 7, "FamClass: Symbolic, Neo-grotesque Sans Serif"},
      {12, 15, "FamClass: Symbolic, Miscellaneouse"},
      {6, 1, ""},
      {6, 15, ", Miscellaneouse"},
      {11, 2, ""},
      {13, 15, ", Miscellaneouse"},
      {14, 0, ""},
      {200, 15, ", Miscellaneouse"},
      {255, 255, ""},
  };
  for (const Case& c : cases) {
    Lines lines = NameAndOs2({.familyClass = static_cast<std::uint8_t>(c.familyClass),
                              .subclass = static_cast<std::uint8_t>(c.subclass),
                              .fsSelection = 0x40});
    ASSERT_EQ(lines.size(), 3u) << c.familyClass << "/" << c.subclass;
    EXPECT_EQ(lines[1], c.line2) << c.familyClass << "/" << c.subclass;
  }
}

TEST_F(TrueTypeTest, SelectionFlagsInBitOrder) {
  // Bits 0 to 6 each add one word, lowest first, and higher bits add nothing: 0x0114 has bits 2, 4
  // and 8 and prints ",Negative,StrikeOut".
  struct Case {
    std::uint16_t fsSelection;
    const char* line3;
  } cases[] = {
      {0x0000, ""},         {0x0021, ",Italic,Bold"},
      {0x0040, ",Regular"}, {0x007F, ",Italic,UnderScore,Negative,Outlined,StrikeOut,Bold,Regular"},
      {0xFF80, ""},         {0x0114, ",Negative,StrikeOut"},
  };
  for (const Case& c : cases) {
    Lines lines = NameAndOs2({.fsSelection = c.fsSelection});
    // LinesOf drops empty lines at the end, so with no flags only two come back. Growing the list
    // to four makes the missing ones empty texts and keeps the index in range.
    lines.resize(4);
    EXPECT_EQ(lines[2], c.line3) << c.fsSelection;
  }
}

TEST_F(TrueTypeTest, VendorsMatchOnAllFourCharacters) {
  struct Case {
    std::string vendor;
    const char* line4;
  } cases[] = {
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
      {"ms  ", ""},
      {std::string("MS\0\0", 4), ""},
      {"MSFT", ""},
      {"1ASC", ""},
      {"HP\0 ", ""},
  };
  for (const Case& c : cases) {
    Lines lines = NameAndOs2({.vendor = c.vendor});
    lines.resize(4);
    EXPECT_EQ(lines[3], c.line4) << c.vendor;
  }
}

// A broken font gives what its readable structures give, never more reads
// than those that fail.
TEST_F(TrueTypeTest, ShortReadsEndTheWalks) {
  std::string name = NameTable({MacFullName("Cut")});
  std::string os2 = Os2Table({.fsType = 1, .familyClass = 8, .subclass = 1, .vendor = "Mono"});
  // What both tables give when nothing is missing. The broken variants below are measured against
  // it.
  Lines full = {"TrueType font: Cut (protected)", "FamClass: Sans Serifs, IBM Neo-grotesque Gothic",
                "", "By: Monotype"};

  // 65535 tables declared, two there: both are read, then the walk ends.
  EXPECT_EQ(Describe(Font({{"name", name}, {"OS/2", os2}}, 65535)), full);

  // A directory entry cut in half ends the walk before it.
  std::string cut = Font({{"name", name}, {"OS/2", os2}});
  // 36 bytes hold the header, the whole entry of the name table and half of the next. The first
  // entry points to 44, past the cut, so it gives nothing either.
  EXPECT_EQ(Describe(cut.substr(0, 12 + 16 + 8)), Lines{});
  EXPECT_EQ(Describe(cut.substr(0, 12)), Lines{});
  EXPECT_EQ(Describe(cut.substr(0, 4)), Lines{});

  // A name table past the end of the file adds nothing; the OS/2 table after
  // it in the directory is still read.
  std::string far = Font({{"name", name}, {"OS/2", os2}});
  // The top byte of the name table's offset: 44 becomes 0x7F00002C.
  far[12 + 8] = 0x7F;
  EXPECT_EQ(Describe(far), (Lines{" (protected)", full[1], "", full[3]}));
  // Now the offset is 0xFFFFFFFF, which would be -1 if it were taken as a signed 32-bit number. It
  // must behave like any other offset past the end.
  far[12 + 8] = static_cast<char>(0xFF);
  far[12 + 9] = far[12 + 10] = far[12 + 11] = static_cast<char>(0xFF);
  EXPECT_EQ(Describe(far), (Lines{" (protected)", full[1], "", full[3]}));

  // 65535 name records declared, one there.
  std::string plain = Os2Table({});
  std::string many = NameTable({MacFullName("One")});
  // These two bytes are the record count. The table is put last in the font, so after the one
  // record only the three bytes of "One" are left and the next 12-byte read falls short.
  many[2] = many[3] = static_cast<char>(0xFF);
  EXPECT_EQ(Describe(Font({{"OS/2", plain}, {"name", many}})),
            (Lines{"TrueType font: One", "FamClass: no clasification"}));

  // A string past the end ends the record walk: the later record is not read.
  std::string pointing = NameTable({MacFullName("Gone"), MacFullName("Later")});
  pointing[6 + 10] = 0x7F;  // offset of the first string
  EXPECT_EQ(Describe(Font({{"OS/2", plain}, {"name", pointing}})),
            (Lines{"", "FamClass: no clasification"}));

  // An OS/2 table that the file ends inside of adds nothing.
  EXPECT_EQ(Describe(Font({{"name", name}, {"OS/2", os2.substr(0, 65)}})),
            Lines{"TrueType font: Cut"});
  // 66 bytes are enough for every line; the other 12 that Os2Table writes are not needed.
  EXPECT_EQ(Describe(Font({{"name", name}, {"OS/2", os2.substr(0, 66)}})), full);
}

TEST_F(TrueTypeTest, ADirectoryOfManyNamingTablesEndsInBoundedTime) {
  // 65535 directory entries, every one a naming table of 65535 records that
  // are no full name, then one real name and an OS/2 table: read record by
  // record that is four billion reads.
  std::string records(6 + 65535 * 12, '\0');
  // Sets the record count to 65535. The records themselves are all zeros, so their name id is 0.
  records[2] = records[3] = static_cast<char>(0xFF);
  // Put together by hand because Font would store a separate copy of the table for each entry,
  // about 51 GB. Here every entry points to the same 786426 bytes.
  std::string font;
  PutBE32(font, 0x00010000);
  PutBE16(font, 65535);
  font.append(6, '\0');
  std::uint32_t tableAt = 12 + 65535 * 16;
  for (int i = 0; i < 65535; ++i) {
    font += "name";
    PutBE32(font, 0);
    PutBE32(font, tableAt);
    PutBE32(font, static_cast<std::uint32_t>(records.size()));
  }
  font += records;
  // Nothing measures time: a walk without a bound would show as a test that does not finish.
  EXPECT_EQ(Describe(font), Lines{});
}

TEST_F(TrueTypeTest, AFileThatIsGoneByDescribeGivesNoLines) {
  std::string path = dir_.Write("GONE.TTF", Font({{"name", NameTable({MacFullName("x")})}}));
  std::uint16_t count = 0;
  // The bytes have to be taken before the file is removed. Check works from the head alone and
  // still accepts, whereas Describe goes back to the path and finds nothing.
  std::string bytes = sbtest::ReadFile(path);
  HeadBytes head = sbtest::HeadOf(bytes, &count);
  std::remove(path.c_str());
  TrueTypeKind kind;
  kind.Init(path);
  ASSERT_TRUE(kind.Check(head, count));
  kind.Describe();
  EXPECT_EQ(LinesOf(kind.DescribedLines()), Lines{});
}

TEST_F(TrueTypeTest, ANonFontThatStartsLikeOneGivesWhatItsBytesGive) {
  // The count says two tables, and both entries consist of "x" throughout, so neither tag is
  // known. In the second font the count is 65535 and the entries are all 0xFF: 255 whole ones fit
  // before a short read ends the walk.
  std::string junk("\x00\x01\x00\x00\x00\x02", 6);
  junk += std::string(600, 'x');
  EXPECT_EQ(Describe(junk), Lines{});
  EXPECT_EQ(Describe(std::string("\x00\x01\x00\x00", 4) + std::string(4096, '\xFF')), Lines{});
}

}  // namespace
}  // namespace sb
