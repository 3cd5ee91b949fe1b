#include "ident/programs_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ident/run_kind.h"
#include "support/test_support.h"

namespace sb {
namespace {

using sbtest::LinesOf;
using sbtest::PutU16;
using sbtest::PutU32;
using sbtest::RunKindOnBytes;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

// What LinesOf gives for a refusal. It differs from an empty list, which means that the kind
// accepted the bytes but wrote no lines.
const Lines Refused = {"<refused>"};

// Overwrites in place and inserts nothing, so what follows the text keeps its offset. The bytes
// are taken by value: a case can be derived from a shared head without changing it.
std::string Put(std::string bytes, std::size_t at, const std::string& text) {
  // Growing comes first because replace throws when the position lies past the end; the gap is
  // filled with zeros.
  if (bytes.size() < at + text.size()) bytes.resize(at + text.size(), '\0');
  bytes.replace(at, text.size(), text);
  return bytes;
}

// Norton Guide -------------------------------------------------------------

std::string Padded(std::string text, std::size_t size) {
  // A text longer than the field is cut, so the fields after it stay at their offsets.
  text.resize(size, '\0');
  return text;
}

std::string Guide(const std::string& title, const std::vector<std::string>& credits = {}) {
  // Eight bytes of signature and header put the title at offsets 8 to 47. Five credits of 66 bytes
  // follow at 48 to 377, and the menu begins at 378. Missing credits become zeros, and a sixth
  // would be ignored. The literal needs its s suffix, as it holds zero bytes.
  std::string bytes = "NG\0\0\x01\0\x05\0"s + Padded(title, 40);
  for (std::size_t i = 0; i < 5; ++i) bytes += Padded(i < credits.size() ? credits[i] : "", 66);
  return bytes + std::string(40, '\x01');  // the first menu
}

// The cases pin both ends of the examined range: a control byte passes at 8 but not at 9 or 47,
// while zeros pass as padding. The first title is written as two literals because a C directly
// after \x01 would be read as another hex digit.
TEST(NortonGuideKind, TheTitleAfterItsFirstByteMustBePrintable) {
  struct Case {
    std::string bytes;
    bool accepted;
  } cases[] = {
      {Guide("Clipper 5.01 Reference"), true},
      {Guide(""), true},  // all zero
      {Guide("\x01"
             "Control first"),
       true},                                         // offset 8 is not examined
      {Guide("T\x01tle"), false},                     // offset 9
      {Guide(std::string(39, 'T') + "\x1F"), false},  // offset 47
      {Guide("Title\r\n"), false},
      {Guide("Title", {"\x01\x02"}), true},  // the credits are not examined
      {Put(Guide("Title"), 0, "GN"), false},
      {Put(Guide("Title"), 0, "ng"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunKindOnBytes<NortonGuideKind>(c.bytes).has_value(), c.accepted)
        << testing::PrintToString(c.bytes.substr(0, 48));
  }
}

TEST(NortonGuideKind, TitleAndCreditsAreCleaned) {
  // Blanks and tabs go from the front, blanks and line ends from the back, yet the tab that ends
  // "Text\t" stays. Empty credits keep their line when a filled one follows; here the fifth credit
  // is cleaned to nothing and no line is expected for it.
  EXPECT_EQ(LinesOf(RunKindOnBytes<NortonGuideKind>(
                Guide("\t Clipper 5.01 Reference   ",
                      {"\tCopyright (c) 1991 Example Software \r\n", "  All rights reserved.\r\n",
                       "", "Text\t", " \t \r\n  "}))),
            (Lines{"Norton guide on Clipper 5.01 Reference", "Copyright (c) 1991 Example Software",
                   "All rights reserved.", "", "Text\t"}));
  EXPECT_EQ(LinesOf(RunKindOnBytes<NortonGuideKind>(Guide(""))), Lines{"Norton guide on "});
  // A credit of 66 bytes and a title of 40 fill their fields without a closing zero. Reading must
  // stop at the field's size, or the title would run on into the credits and the last credit into
  // the menu.
  std::string full(66, 'C');
  EXPECT_EQ(
      LinesOf(RunKindOnBytes<NortonGuideKind>(Guide(std::string(40, 'T'), {"", "", "", "", full}))),
      (Lines{"Norton guide on " + std::string(40, 'T'), "", "", "", "", full}));
}

// dBase ---------------------------------------------------------------------

std::string DbfHeader(int version, int year, int month, int day, std::uint32_t records,
                      std::uint16_t headerLength) {
  // The version, year, month and day take one byte each at 0 to 3, the record count four bytes at
  // 4 and the header length two at 8. The year is held as years since 1900.
  std::string bytes(32, '\0');
  bytes[0] = static_cast<char>(version);
  bytes[1] = static_cast<char>(year);
  bytes[2] = static_cast<char>(month);
  bytes[3] = static_cast<char>(day);
  PutU32(bytes, 4, records);
  PutU16(bytes, 8, headerLength);
  return bytes;
}

// The expected numbers show how narrow the arithmetic is. Of the record count the low 16 bits are
// shown: 70000 - 65536 = 4464. The field count fits (length - 32) in 16 bits, divided by 32: 194
// gives 162 / 32 = 5, while a length of 0 wraps to 65504 and gives 2047. The upper four bits of
// the version byte do not show, so 0x83 is version 3 and 0x30 is version 0.
TEST(DbfKind, DescribesVersionDateRecordsAndFields) {
  struct Case {
    std::string head;
    Lines lines;
  } cases[] = {
      {DbfHeader(0x03, 95, 3, 5, 1234, 194),
       {"DBase DBF file version 3", "Last modified: 05 Mar 95 1234 Record of 5 fields"}},
      {DbfHeader(0x83, 70, 1, 1, 70000, 33),
       {"DBase DBF file version 3", "Last modified: 01 Jan 70 4464 Record of 0 fields"}},
      {DbfHeader(0xF5, 99, 12, 31, 0, 0),
       {"DBase DBF file version 5", "Last modified: 31 Dec 99 0 Record of 2047 fields"}},
      {DbfHeader(0x30, 88, 7, 14, 65535, 31),
       {"DBase DBF file version 0", "Last modified: 14 Jul 88 65535 Record of 2047 fields"}},
      {DbfHeader(0x04, 91, 2, 28, 1, 0xFFFF),
       {"DBase DBF file version 4", "Last modified: 28 Feb 91 1 Record of 2046 fields"}},
  };
  for (const Case& c : cases) EXPECT_EQ(LinesOf(RunKindOnBytes<DbfKind>(c.head, "T.DBF")), c.lines);

  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Each month is tried so that a shifted or misspelt entry in the kind's month names shows up.
  // The length 97 gives 65 / 32 = 2 fields.
  for (int month = 1; month <= 12; ++month) {
    Lines lines = LinesOf(RunKindOnBytes<DbfKind>(DbfHeader(3, 80, month, 9, 2, 97), "T.DBF"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Last modified: 09 "s + months[month - 1] + " 80 2 Record of 2 fields");
  }
}

// Tables changed from 2000 on hold years since 1900 of 100 and more: they are
// taken up to the current year and show the year with four digits.
TEST(DbfKind, YearsFrom2000OnUpToTheCurrentYear) {
  // The limit is asked from the code under test instead of being written here, so the test does
  // not fail when a new year begins. The limit itself must be accepted and one more refused.
  std::uint8_t latest = DbfLatestYearByte();
  ASSERT_GE(latest, 120);  // a clock set before 2020 is no clock
  struct Case {
    int year;
    const char* line2;  // nullptr: refused
  } cases[] = {
      {99, "Last modified: 26 Jan 99 0 Record of 6 fields"},
      {100, "Last modified: 26 Jan 2000 0 Record of 6 fields"},
      {107, "Last modified: 26 Jan 2007 0 Record of 6 fields"},
      {120, "Last modified: 26 Jan 2020 0 Record of 6 fields"},
      {latest + 1, nullptr},
      {255, nullptr},
  };
  for (const Case& c : cases) {
    auto lines = RunKindOnBytes<DbfKind>(DbfHeader(3, c.year, 1, 26, 0, 225), "T.DBF");
    if (c.line2 == nullptr) {
      EXPECT_FALSE(lines.has_value()) << c.year;
    } else {
      EXPECT_EQ(LinesOf(lines), (Lines{"DBase DBF file version 3", c.line2})) << c.year;
    }
  }
  std::string now =
      "Last modified: 26 Jan " + std::to_string(1900 + latest) + " 0 Record of 6 fields";
  EXPECT_EQ(LinesOf(RunKindOnBytes<DbfKind>(DbfHeader(3, latest, 1, 26, 0, 225), "T.DBF")),
            (Lines{"DBase DBF file version 3", now}));
}

// The name must end in .DBF exactly; a directory with that ending does not help. The dates are
// tried on both sides of their limits: 69 and 70 for the year, 0 and 13 for the month, 0 and 32
// for the day.
TEST(DbfKind, AcceptsPlausibleDatesUnderTheUpperCaseExtension) {
  struct Case {
    int year, month, day;
    const char* path;
    bool accepted;
  } cases[] = {
      {95, 3, 5, "TABLE.DBF", true},      {95, 3, 5, "/data/dir/T.DBF", true},
      {95, 3, 5, "table.dbf", false},     {95, 3, 5, "TABLE.Dbf", false},
      {95, 3, 5, "TABLE", false},         {95, 3, 5, "DIR.DBF/TABLE", false},
      {95, 3, 5, "TABLE.DBF.BAK", false}, {70, 1, 1, "T.DBF", true},
      {99, 12, 31, "T.DBF", true},        {69, 1, 1, "T.DBF", false},
      {100, 1, 1, "T.DBF", true},         {95, 0, 5, "T.DBF", false},
      {95, 13, 5, "T.DBF", false},        {95, 3, 0, "T.DBF", false},
      {95, 3, 32, "T.DBF", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        RunKindOnBytes<DbfKind>(DbfHeader(3, c.year, c.month, c.day, 1, 65), c.path).has_value(),
        c.accepted)
        << c.path << " " << c.year << "-" << c.month << "-" << c.day;
  }
}

// Turbo Pascal unit ---------------------------------------------------------

TEST(TpuKind, TheVersionCharacterNamesTheCompiler) {
  // The fourth character is a code and not the version itself: 6 stands for 5.5 and 9 for 6.0. A
  // code that is not known, or a file that ends before it, still counts as a unit and shows ?.? as
  // its version.
  struct Case {
    std::string head;
    Lines lines;
  } cases[] = {
      {"TPU0", {"Turbo Pascal v. 4.0 unit."}},
      {"TPU5", {"Turbo Pascal v. 5.0 unit."}},
      {"TPU6", {"Turbo Pascal v. 5.5 unit."}},
      {"TPU9", {"Turbo Pascal v. 6.0 unit."}},
      {"TPUQ", {"Turbo Pascal v. 7.0 unit."}},
      {"TPUq", {"Turbo Pascal v. ?.? unit."}},
      {"TPU", {"Turbo Pascal v. ?.? unit."}},
      {"TPU7", {"Turbo Pascal v. ?.? unit."}},
      {"TPV0", Refused},
      {"tpu0", Refused},
      {" TPU0", Refused},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LinesOf(RunKindOnBytes<TpuKind>(c.head)), c.lines) << c.head;
}

// BGI driver ----------------------------------------------------------------

TEST(BgiKind, TheDriverTextWithinFiftyBytesAndTheTypeByItsStart) {
  // The text is 17 bytes long. Placed at 33 it ends at offset 49 and just fits in the first fifty
  // bytes; at 34 it is refused. The type printed comes from the first bytes of the file and not
  // from the text: the first case says 2.00 in its text and is still described as 2.02.
  const std::string text = "BGI Device Driver";
  struct Case {
    std::string head;
    Lines lines;
  } cases[] = {
      {"pk\x08\x08" + text + " (EGAVGA) 2.00", {"Borland BGI file type 2.02"}},
      {"FBGD\x08\x08\x08\x08" + text + " (VESA16) 3.02", {"Borland BGI file type 3.02"}},
      {text, {}},  // accepted, but neither type: no lines
      {"PK\x08\x08" + text, {}},
      {"FBG" + text, {}},
      {Put(std::string(33, '\0'), 33, text), {}},       // ends at 49
      {Put(std::string(34, '\0'), 34, text), Refused},  // would end at 50
      {"pk\x08\x08"
       "BGI Device Drive",
       Refused},
      {"pk\x08\x08"
       "bgi device driver",
       Refused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinesOf(RunKindOnBytes<BgiKind>(c.head)), c.lines) << testing::PrintToString(c.head);
  }
}

// Executable ----------------------------------------------------------------

std::string MzHeader(std::uint16_t newHeader = 0) {
  // Fills a whole head of 512 bytes, so that a second header can be put anywhere inside it. The
  // default of 0 for newHeader points back at the MZ itself, which is not an NE and leaves a plain
  // DOS program.
  std::string bytes = "MZ"s + std::string(62, '\0');
  PutU16(bytes, 8, 4);      // header paragraphs
  PutU16(bytes, 24, 0x40);  // relocation table
  PutU16(bytes, 60, newHeader);
  bytes.resize(512, '\x90');
  return bytes;
}

// Two bytes are enough to be accepted, so the later tests for a second header and for packers must
// cope with a file that ends right after them.
TEST(ExeKind, AcceptsMZOnly) {
  EXPECT_TRUE(RunKindOnBytes<ExeKind>("MZ"));
  EXPECT_FALSE(RunKindOnBytes<ExeKind>("ZM"));
  EXPECT_FALSE(RunKindOnBytes<ExeKind>("Mz"));
  EXPECT_FALSE(RunKindOnBytes<ExeKind>(" MZ"));
}

// Both letters must lie inside the head: at 510 they take its last two bytes, at 511 the E would
// fall outside. NE is the one second header that counts here; PE and LE leave the file a DOS
// program.
TEST(ExeKind, AWindowsHeaderCountsOnlyInsideTheHead) {
  struct Case {
    std::string head;
    const char* line1;
  } cases[] = {
      {Put(MzHeader(0x80), 0x80, "NE"), "Windows executable"},
      {Put(MzHeader(510), 510, "NE"), "Windows executable"},
      {Put(MzHeader(511), 511, "N"), "Dos EXEcutable file."},
      {Put(MzHeader(1024), 1024, "NE"), "Dos EXEcutable file."},
      {Put(MzHeader(0x80), 0x80, "PE\0\0"s), "Dos EXEcutable file."},
      {Put(MzHeader(0x80), 0x80, "LE"), "Dos EXEcutable file."},
      {Put(MzHeader(0x80), 0x81, "NE"), "Dos EXEcutable file."},
      {MzHeader(0), "Dos EXEcutable file."},
      {"MZ", "Dos EXEcutable file."},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // A head of more than 512 bytes is cut as Identify cuts it.
    EXPECT_EQ(LinesOf(RunKindOnBytes<ExeKind>(cases[i].head)), Lines{cases[i].line1}) << i;
  }
}

// A signature counts when its first occurrence in the head is exactly at this offset; the suffix
// is what the description then ends with.
struct Packer {
  std::string signature;
  std::size_t at;
  std::string suffix;
};

// The s suffix matters: the signature begins with zero bytes, and as a plain C string it would be
// empty.
const Packer PkLite = {"\x00\x00\x00\x01\xF0\xFF\x52"s, 18, ", PKlite compressed"};
const Packer Compack = {
    "\x07\xF9\xCB"
    "Copyright"s,
    78, ", COMPACK compressed file"};
const Packer Diet = {"\xFC\x06\x1E\x0E"s, 35, ", DIET Compressed file"};
const Packer Lzexe = {
    "\x1C\x00\x00\x00"
    "LZ91"s,
    24, ", LZEXE Compressed file"};
const Packer TinyProg = {"\x74\x7A\xC3\x00\xE9\x01\x00\x1A"s, 28, ", TinyProg compressed file"};

// The head of 102 bytes has room for each signature, even when shifted by one. Signatures that
// overlap cannot be combined, since the later one would destroy the earlier: Lzexe at 24 to 31
// collides with PkLite at 18 to 24 and with TinyProg at 28 to 35, and TinyProg also with Diet,
// which starts at 35.
std::string Packed(std::initializer_list<Packer> packers, std::size_t shift = 0) {
  std::string head = "MZ"s + std::string(100, '\0');
  for (const Packer& packer : packers) head = Put(head, packer.at + shift, packer.signature);
  return head;
}

// The order of the list given to Packed has no meaning for the result; what decides is the order
// of the tests in the kind. In the case with a copy at 4, the right one at 24 is still there, but
// the search stops at the first and finds it in the wrong place. A second copy at 0x100 changes
// nothing.
TEST(ExeKind, PackersByTheFirstMatchOfTheirSignature) {
  struct Case {
    std::string head;
    std::string suffix;
  } cases[] = {
      {Packed({PkLite}), PkLite.suffix},
      {Packed({Compack}), Compack.suffix},
      {Packed({Diet}), Diet.suffix},
      {Packed({Lzexe}), Lzexe.suffix},
      {Packed({TinyProg}), TinyProg.suffix},
      // One byte off is no packer.
      {Packed({PkLite}, 1), "."},
      {Packed({Compack}, 1), "."},
      {Packed({Diet}, 1), "."},
      {Packed({Lzexe}, 1), "."},
      {Packed({TinyProg}, 1), "."},
      // A signature that also occurs before its place is matched there first.
      {Put(Packed({Lzexe}), 4, Lzexe.signature), "."},
      {Put(Packed({Diet}), 2, Diet.signature), "."},
      {Put(Packed({PkLite}), 0x100, PkLite.signature), PkLite.suffix},
      // Where several match, the later test wins.
      {Packed({PkLite, Diet}), Diet.suffix},
      {Packed({PkLite, Compack}), Compack.suffix},
      {Packed({PkLite, Compack, TinyProg}), TinyProg.suffix},
      {Packed({Lzexe, Compack}), Lzexe.suffix},
      {Packed({Diet, Compack}), Diet.suffix},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(LinesOf(RunKindOnBytes<ExeKind>(cases[i].head)),
              Lines{"Dos EXEcutable file" + cases[i].suffix})
        << i;
  }
  // A Windows header takes precedence over any packer.
  std::string windows = Put(Packed({Lzexe}), 60, "\x80\x00"s);
  // Writing at 0x80 lengthens the head and leaves the LZEXE signature at 24 untouched, so the
  // missing suffix shows that the packers were passed over.
  EXPECT_EQ(LinesOf(RunKindOnBytes<ExeKind>(Put(windows, 0x80, "NE"))),
            Lines{"Windows executable"});
}

// Programs that PKLITE compressed start their loader where its version and
// options put it; all hold its copyright text at 1Eh, after the fields of
// the MZ header and PKLITE's version word.
std::string PkliteHeader(std::uint16_t ip, std::uint16_t cs, std::uint16_t relocations,
                         const std::string& copyright, std::size_t at = 0x1E,
                         std::uint16_t version = 0x210E) {
  std::string bytes = MzHeader();
  PutU16(bytes, 8, 5);        // header paragraphs
  PutU16(bytes, 18, 0x1234);  // checksum
  PutU16(bytes, 20, ip);
  PutU16(bytes, 22, cs);
  PutU16(bytes, 24, relocations);
  PutU16(bytes, 28, version);  // 0x210E: version 2.14, with its flags
  return Put(bytes, at, copyright);
}

// PKWARE's own programs (PKZIP 2.04g's, compressed with PKLITE's extra
// option) hold the version word and "PK" but no copyright text.
TEST(ExeKind, PkliteProgramsByTheirVersionWord) {
  struct Case {
    const char* label;
    std::uint16_t version;
    std::string mark;
    std::string suffix;
  } cases[] = {
      {"1.15, extra", 0x110F, "PK", PkLite.suffix},
      {"1.20, extra and large", 0x3114, "PK\x0E\x1F", PkLite.suffix},
      {"2.01", 0x0201, "PK", PkLite.suffix},
      {"no PK after the word", 0x110F, "PX", "."},
      {"major version 0", 0x100F, "PK", "."},
      {"major version 3", 0x130F, "PK", "."},
      {"an unknown flag", 0x410F, "PK", "."},
      {"minor version 100", 0x1164, "PK", "."},
  };
  for (const Case& row : cases) {
    std::string head = PkliteHeader(0x0100, 0xFFF0, 0x1C, row.mark, 0x1E, row.version);
    EXPECT_EQ(LinesOf(RunKindOnBytes<ExeKind>(head)), Lines{"Dos EXEcutable file" + row.suffix})
        << row.label;
  }
}

TEST(ExeKind, PkliteProgramsByTheirCopyrightText) {
  const std::string copyright = "PKLITE Copr. 1990-92 PKWARE Inc. All Rights Reserved";
  struct Case {
    std::string head;
    std::string suffix;
  } cases[] = {
      {PkliteHeader(0x0000, 0x0A3F, 0x52, copyright), PkLite.suffix},
      {PkliteHeader(0x0100, 0xFFF0, 0x1C, copyright), PkLite.suffix},
      {PkliteHeader(0x0000, 0x0000, 0x72, "PKLITE Copr. 1990-96 PKWARE Inc."), PkLite.suffix},
      {PkliteHeader(0x0000, 0x0A3F, 0x52, "PKLITE Copr."), PkLite.suffix},
      // Anywhere else, or another text, is no PKLITE program.
      {PkliteHeader(0x0000, 0x0A3F, 0x52, copyright, 0x1F), "."},
      {PkliteHeader(0x0000, 0x0A3F, 0x52, copyright, 0x1D), "."},
      {PkliteHeader(0x0000, 0x0A3F, 0x52, copyright, 0x100), "."},
      // Without PKLITE's version word in front of it.
      {PkliteHeader(0x0000, 0x0A3F, 0x52, "PKLITE Copr", 0x1E, 0), "."},
      {PkliteHeader(0x0000, 0x0A3F, 0x52, "PKlite Copr.", 0x1E, 0), "."},
      {PkliteHeader(0x0000, 0x0A3F, 0x52, "PKZIP Copr. 1989", 0x1E, 0), "."},
      // The text's first occurrence counts, as with every signature.
      {Put(PkliteHeader(0x0000, 0x0A3F, 0x52, copyright, 0x1E, 0), 0x04, "PKLITE Copr."), "."},
      // A later packer still overrides it.
      {Put(PkliteHeader(0x0000, 0x0A3F, 0x52, "PKLITE Copr."), Compack.at, Compack.signature),
       Compack.suffix},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(LinesOf(RunKindOnBytes<ExeKind>(cases[i].head)),
              Lines{"Dos EXEcutable file" + cases[i].suffix})
        << i;
  }
}

// Text art and plain text -----------------------------------------------------

TEST(TextArtKind, EscapesAndCtrlVMustStartWellFormedSequences) {
  // Holds each byte value except ESC and Ctrl-V, which are the two that are examined for
  // sequences. With ESC [ added it is still ANSI: the limit on control bytes does not apply once a
  // sequence is found.
  std::string binary;
  // The counter is an int because a char cannot reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    if (b != 27 && b != 22) binary += static_cast<char>(b);
  }
  // ESC must be followed by [ and Ctrl-V by a byte from 1 to 8. One bad sequence refuses the file
  // even after good ones, and AVATAR wins when both sorts are present.
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"ANSI", "\x1b[2J\x1b[1;33mHello\x1b[0m\r\n", {"ANSI graphics file"}},
      {"ESC [ in binary", binary + "\x1b[", {"ANSI graphics file"}},
      {"ESC without [", "Hello \x1b[1mworld\x1b(B", Refused},
      {"ESC ESC [", "Hello \x1b\x1b[0m world", Refused},
      {"ESC last", "Hello world\x1b", Refused},
      {"AVATAR", "\x0c\x16\x01\x0eHello\r\n\x16\x08\x05\x01", {"AVATAR graphics files"}},
      {"AVATAR and ANSI", "\x1b[0m\x16\x01\x0eHello", {"AVATAR graphics files"}},
      {"Ctrl-V 8", "Hello\x16\x08\x01\x01", {"AVATAR graphics files"}},
      {"Ctrl-V 9", "Hello\x16\x09 world", Refused},
      {"Ctrl-V 0", "Hello\x16\x00 world"s, Refused},
      {"Ctrl-V last", "Hello world\x16", Refused},
      {"Ctrl-V Ctrl-V", "Hello\x16\x16\x01 world", Refused},
      {"Ctrl-V ESC", "Hello\x16\x1b[0m world", Refused},
      {"AVATAR with a stray ESC", "\x16\x01\x0eHi\x1b", Refused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinesOf(RunKindOnBytes<TextArtKind>(c.bytes)), c.lines) << c.what;
  }
}

// The Ctrl-Z at the end of the sample counts as one of the four, but its line ends do not. Three
// more control bytes are therefore accepted and four refused. Put overwrites letters at offset 10,
// so the length stays the same. A file must also have at least five bytes.
TEST(TextArtKind, PlainTextMayHoldAtMostFourOtherControlBytes) {
  std::string line = "The quick brown fox jumps over the lazy dog.\r\n";
  std::string hundred = (line + line).substr(0, 99) + "\x1a";
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"CR LF and Ctrl-Z", hundred, {"ASCII file"}},
      {"bell tab form feed", std::string(20, 'x') + "\x07\x09\x0a\x0c\x0d", {"ASCII file"}},
      {"code page 437", "\xc9\xcd\xcd\xbb\xba\xb0\xb1\xb2\xdb", {"ASCII file"}},
      {"four controls", Put(hundred, 10, "\x01\x02\x03"), {"ASCII file"}},
      {"five controls", Put(hundred, 10, "\x01\x02\x03\x04"), Refused},
      {"zeros count", Put(hundred, 10, "\0\0\0\0"s), Refused},
      {"backspace counts", Put(hundred, 10, "\x08\x08\x08\x08"), Refused},
      {"five bytes", "Hello", {"ASCII file"}},
      {"five bytes, one control", "Hell\x01", {"ASCII file"}},
      {"four bytes", "Hell", Refused},
      {"one byte", "H", Refused},
      {"empty", "", Refused},
      {"zeros", std::string(512, '\0'), Refused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinesOf(RunKindOnBytes<TextArtKind>(c.bytes)), c.lines) << c.what;
  }
}

TEST(TextArtKind, OnlyTheHeadIsExamined) {
  // Past the 512 bytes of the head anything goes; an ESC as the last byte of
  // the head is followed by the zero after it, whatever the file holds.
  std::string text(512, 'a');
  EXPECT_EQ(LinesOf(RunKindOnBytes<TextArtKind>(text + "\x1b\x01\x02\x03\x04\x05")),
            Lines{"ASCII file"});
  // The [ now lies at offset 512, outside the head, so the ESC has no partner. With the pair moved
  // to 510 and 511 it is complete and accepted.
  text[511] = '\x1b';
  EXPECT_EQ(LinesOf(RunKindOnBytes<TextArtKind>(text + "[0m")), Refused);
  text[510] = '\x1b';
  text[511] = '[';
  EXPECT_EQ(LinesOf(RunKindOnBytes<TextArtKind>(text)), Lines{"ANSI graphics file"});
}

// Data files ----------------------------------------------------------------

std::string LengthPrefixed(const std::string& text, std::size_t room, int length = -1) {
  // The length byte can be set apart from the text to make headers that claim more or less than
  // they hold; -1 takes the real size. The result has room + 1 bytes either way.
  std::string out(1, static_cast<char>(length < 0 ? text.size() : length));
  return out + Padded(text, room);
}

// The parts are appended in file order: type at 45, author from 46, title from 161. That makes
// exactly 192 bytes, which is where the questions go; the answers follow at 195. A change to one
// of the sizes moves all that comes after it.
std::string Trivia(int type, const std::string& author, const std::string& title,
                   std::uint16_t questions, int answers, int authorLength = -1,
                   int titleLength = -1) {
  std::string bytes = Padded("\r\nBrackenmoor Trivia version 2.10\r\n\x1a", 45);
  bytes += static_cast<char>(type);
  bytes += LengthPrefixed(author, 114, authorLength);
  bytes += LengthPrefixed(title, 30, titleLength);
  PutU16(bytes, 192, questions);
  bytes += '\0';
  bytes += static_cast<char>(answers);
  return bytes + std::string(100, '\0');
}

// Type at 33, name from 34 with its length byte first, number of cookies at 75, which is again
// exactly the size reached by then.
std::string Cookie(int type, const std::string& name, std::uint16_t cookies, int length = -1) {
  std::string bytes = Padded(" Brackenmoor Cookie file v1.0\r\n\x1a", 33);
  bytes += static_cast<char>(type);
  bytes += LengthPrefixed(name, 40, length);
  PutU16(bytes, 75, cookies);
  return bytes + std::string(100, '\0');
}

// A length beyond the room is limited to it: 200 becomes 114 and 31 becomes 30. The trivia line is
// then cut at 80 characters: the title with its marks and " by " takes 36, which leaves 44 of the
// author. A shorter length cuts the text, so 3 leaves "Jan". Bytes and words count as unsigned, up
// to 255 and 65535.
TEST(DataFileKind, TriviaAndCookieFilesShowTheirHeaders) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"trivia",
       Trivia(2, "Jan de Vries", "Dutch Geography", 150, 4),
       {"Brackenmoor trivia online datafile type 2", "\"Dutch Geography\" by Jan de Vries",
        "150 Questions with 4 answers each."}},
      {"trivia, lengths beyond the room",
       Trivia(255, std::string(114, 'A'), std::string(30, 'T'), 65535, 255, 200, 31),
       {"Brackenmoor trivia online datafile type 255",
        ("\"" + std::string(30, 'T') + "\" by " + std::string(114, 'A')).substr(0, 80),
        "65535 Questions with 255 answers each."}},
      {"trivia, empty texts",
       Trivia(0, "", "", 0, 0),
       {"Brackenmoor trivia online datafile type 0", "\"\" by ",
        "0 Questions with 0 answers each."}},
      {"trivia, shorter lengths",
       Trivia(1, "Jan de Vries", "Dutch Geography", 1, 3, 3, 5),
       {"Brackenmoor trivia online datafile type 1", "\"Dutch\" by Jan",
        "1 Questions with 3 answers each."}},
      {"cookie",
       Cookie(1, "Famous Quotes", 365),
       {"Brackenmoor Cookie datafile type 1", "Famous Quotes with 365 fortune cookies."}},
      {"cookie, length beyond the room",
       Cookie(7, std::string(40, 'Q'), 65535, 99),
       {"Brackenmoor Cookie datafile type 7",
        std::string(40, 'Q') + " with 65535 fortune cookies."}},
      {"pick list", "Turbo Pascal Pick List File\r\n\x1a\0\0"s, {"Turbo Pascal Pick List File"}},
      {"voice file",
       "Creative Voice File\x1a\x1a\0\x0a\x01\x29\x11"s,
       {"Creative Labs sampled sound file."}},
      {"voice file, signature alone", "Creative Voice File", {"Creative Labs sampled sound file."}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinesOf(RunKindOnBytes<DataFileKind>(c.bytes)), c.lines) << c.what;
  }
}

// Each text misses by a lost character, a wrong case or a wrong start.
TEST(DataFileKind, TheSignaturesMustStartTheFile) {
  for (std::string bytes :
       {"Brackenmoor Trivia version 2.10"s, "\nBrackenmoor Trivia version"s,
        "\r\nBrackenmoor trivia version"s, "\r\nBrackenmoor Trivia versio"s, "Brackenmoor Cookie"s,
        "  Brackenmoor Cookie"s, "Turbo Pascal Pick List Fil"s, "Creative Voice Fil"s,
        " Creative Voice File"s, "creative voice file"s, ""s}) {
    EXPECT_EQ(LinesOf(RunKindOnBytes<DataFileKind>(bytes)), Refused) << bytes;
  }
  // The bare signature is enough, without a version number after it. The fields that would lie
  // past the end of the file count as zero, and the texts are empty.
  EXPECT_EQ(LinesOf(RunKindOnBytes<DataFileKind>("\r\nBrackenmoor Trivia version")),
            (Lines{"Brackenmoor trivia online datafile type 0", "\"\" by ",
                   "0 Questions with 0 answers each."}));
  EXPECT_EQ(LinesOf(RunKindOnBytes<DataFileKind>(" Brackenmoor Cookie")),
            (Lines{"Brackenmoor Cookie datafile type 0", " with 0 fortune cookies."}));
}

}  // namespace
}  // namespace sb
