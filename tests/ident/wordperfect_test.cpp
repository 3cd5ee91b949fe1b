/*
 * Checks the lines that WordPerfectKind reports, mostly for files built byte by byte. Prefix makes
 * the 16-byte header, PutBlock and PutSummary place index blocks and a summary packet at chosen
 * offsets, and Document combines a header with its first block. Describe writes the bytes to a
 * scratch file, runs the kind on it and returns the output as lines. The tests move from the
 * signature and header bytes to the summary fields, packet lengths, entry counts and chains of
 * blocks, broken ones included.
 */
#include "ident/wordperfect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ident/run_kind.h"
#include "support/test_support.h"

namespace sb {
namespace {

using sbtest::FixturePath;
using sbtest::LinesOf;
using sbtest::PutU16;
using sbtest::PutU32;
using sbtest::RunKindOnFile;
using sbtest::ScratchDir;
using Lines = std::vector<std::string>;

// PutU32 at offset 4 grows the string to 8 bytes, so the four values land at 8 to 11 and the zeros
// fill the header up to 16, where the first index block goes. Each value is cut to one byte, so
// the range is 0 to 255.
std::string Prefix(int product, int fileType, int major, int minor) {
  std::string out = "\xFFWPC";
  PutU32(out, 4, 0x200);
  out += static_cast<char>(product);
  out += static_cast<char>(fileType);
  out += static_cast<char>(major);
  out += static_cast<char>(minor);
  out.append(4, '\0');
  return out;
}

// One 10-byte index entry. The tests expect type 1 to lead to the summary packet, type 0 to end
// the block and types such as 2 to 5 to be passed over; offset counts from the start of the file.
struct Entry {
  std::uint16_t type;
  std::uint32_t length;
  std::uint32_t offset;
};

// An index block at offset at; count overrides the number of entries field.
void PutBlock(std::string& file, std::size_t at, const std::vector<Entry>& entries,
              std::uint32_t next, int count = -1) {
  PutU16(file, at, 0xFFFB);
  // A negative count stands for the real number, so 0 stays usable for a block that claims to have
  // no entries.
  PutU16(file, at + 2, static_cast<std::uint16_t>(count < 0 ? entries.size() : count));
  PutU16(file, at + 4, static_cast<std::uint16_t>(10 * entries.size()));
  PutU32(file, at + 6, next);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The block header takes 10 bytes and so does each entry. In a block at 16, the second entry
    // has its type at 36, its length at 38 and its offset at 42.
    PutU16(file, at + 10 + 10 * i, entries[i].type);
    PutU32(file, at + 12 + 10 * i, entries[i].length);
    PutU32(file, at + 16 + 10 * i, entries[i].offset);
  }
}

void PutText(std::string& file, std::size_t at, const std::string& text) {
  // replace throws if at lies past the end, so the file must grow first. No terminator is written:
  // the text is followed by whatever the file holds there.
  if (file.size() < at + text.size()) file.resize(at + text.size(), '\0');
  file.replace(at, text.size(), text);
}

// A summary packet of 300 bytes at offset at.
void PutSummary(std::string& file, std::size_t at, const std::string& name,
                const std::string& type) {
  // The last text ends at byte 122, so PutText alone would leave the packet short of its 300
  // bytes.
  if (file.size() < at + 300) file.resize(at + 300, '\0');
  PutText(file, at, "Mar 5, 1995");
  // The name has 68 bytes, from 26 to 94, and the type 21, from 94 to 115. Longer text would spill
  // into the next field.
  PutText(file, at + 26, name);
  PutText(file, at + 94, type);
  PutText(file, at + 115, "Subject");
}

// A WordPerfect 5.1 document whose first index block holds entries.
std::string Document(const std::vector<Entry>& entries, std::uint32_t next = 0) {
  std::string file = Prefix(1, 10, 0, 1);
  PutBlock(file, 16, entries, next);
  return file;
}

// The line expected for major 0 and minor 1, as the major byte counts from 5.
const std::string Document51 = "WordPerfect 5.1 document";

class WordPerfectTest : public ::testing::Test {
 protected:
  // Each call rewrites the same file, so a test can run its whole table in one directory.
  // Descriptors are counted on both sides of the run to catch a leak. EXPECT is needed here
  // because ASSERT macros only work in functions that return void.
  Lines Describe(const std::string& bytes) {
    std::string path = dir_.Write("FILE.WP", bytes);
    std::size_t before = sbtest::OpenDescriptors();
    Lines lines = LinesOf(RunKindOnFile<WordPerfectKind>(path));
    EXPECT_EQ(sbtest::OpenDescriptors(), before) << "the file was left open";
    return lines;
  }
  ScratchDir dir_;
};

// The four signature bytes are enough by themselves, but they must stand at offset 0 and match in
// case.
TEST_F(WordPerfectTest, AcceptsTheFFWPCPrefix) {
  EXPECT_TRUE(sbtest::RunKindOnBytes<WordPerfectKind>("\xFFWPC"));
  EXPECT_FALSE(sbtest::RunKindOnBytes<WordPerfectKind>("\xFFwpc"));
  EXPECT_FALSE(sbtest::RunKindOnBytes<WordPerfectKind>("WPC\xFF"));
  EXPECT_FALSE(sbtest::RunKindOnBytes<WordPerfectKind>(" \xFFWPC"));
  EXPECT_FALSE(sbtest::RunKindOnBytes<WordPerfectKind>(""));
}

// Product names are padded with blanks and compared exactly, so the trailing blanks in the table
// matter. The version is major plus 5 in one byte: 2 gives 7, while 255 wraps to 4.
TEST_F(WordPerfectTest, ProductsFileTypesAndVersions) {
  struct Case {
    int product, fileType, major, minor;
    Lines lines;
  } cases[] = {
      {1, 10, 0, 1, {Document51}},
      {1, 10, 2, 0, {"WordPerfect 7.0 document"}},
      {1, 10, 251, 0, {"WordPerfect 0.0 document"}},  // the version byte wraps
      {1, 10, 255, 12, {"WordPerfect 4.12 document"}},
      {1, 1, 0, 1, {"WordPerfect ", "Macro file"}},
      {1, 2, 0, 0, {"WordPerfect ", "Help file"}},
      {1, 3, 0, 0, {"WordPerfect ", "Keyboard def. file"}},
      {1, 0, 0, 0, {"WordPerfect "}},
      {1, 11, 0, 0, {"WordPerfect Dictionary"}},
      {1, 12, 0, 0, {"WordPerfect Thesaurus"}},
      {1, 13, 0, 0, {"WordPerfect Text block"}},
      {1, 14, 0, 0, {"WordPerfect Text block"}},
      {1, 15, 0, 0, {"WordPerfect Text block"}},
      {1, 16, 0, 0, {"WordPerfect .PRS file"}},
      {1, 17, 0, 0, {"WordPerfect Setup file"}},
      {1, 18, 0, 0, {"WordPerfect Prefix info file"}},
      {1, 19, 0, 0, {"WordPerfect .ALL file"}},
      {1, 20, 0, 0, {"WordPerfect .DRS File"}},
      {1, 21, 0, 0, {"WordPerfect Overlay file"}},
      {1, 22, 0, 0, {"WordPerfect Graphics file"}},
      {1, 23, 0, 0, {"WordPerfect Hypernation code"}},
      {1, 24, 0, 0, {"WordPerfect Hypernation data"}},
      {1, 25, 0, 0, {"WordPerfect Macro resource"}},
      {1, 26, 0, 0, {"WordPerfect Graph. screendriver"}},
      {1, 27, 0, 0, {"WordPerfect Hypernation LEX module"}},
      {1, 28, 0, 0, {"WordPerfect VAX printer file"}},
      {1, 29, 0, 0, {"WordPerfect Spell code file"}},
      {1, 30, 0, 0, {"WordPerfect Equation resource file"}},
      {1, 31, 0, 0, {"WordPerfect VAX keyboard def."}},
      {1, 32, 0, 0, {"WordPerfect VAX .SET file"}},
      {1, 33, 0, 0, {"WordPerfect Spell code mod. rules"}},
      {1, 34, 0, 0, {"WordPerfect Dictionary rules"}},
      {1, 35, 0, 0, {"WordPerfect "}},
      {1, 36, 0, 0, {"WordPerfect .WPD file"}},
      {1, 41, 0, 0, {"WordPerfect Install options file"}},
      {1, 67, 0, 0, {"WordPerfect Button bar"}},
      {1, 72, 0, 0, {"WordPerfect .ORS file"}},
      {1, 255, 0, 0, {"WordPerfect "}},
      {2, 0, 0, 0, {"WordPerfect Shell        "}},
      {3, 0, 0, 0, {"WordPerfect Notebook     "}},
      {4, 2, 0, 0, {"WordPerfect Calculator   ", "Help file"}},
      {5, 0, 0, 0, {"WordPerfect File manager "}},
      {6, 0, 0, 0, {"WordPerfect Calendar     "}},
      {7, 3, 0, 0, {"WordPerfect Prog. editor ", "Keyboard def. file"}},
      {8, 1, 0, 0, {"WordPerfect Macro editor ", "Macro file"}},
      {9, 10, 0, 0, {"WordPerfect PlanPerfect  "}},
      {10, 0, 0, 0, {"WordPerfect DataPerfect  "}},
      {11, 0, 0, 0, {"WordPerfect Mail         "}},
      {12, 0, 0, 0, {"WordPerfect Printer      "}},
      {13, 0, 0, 0, {"WordPerfect Scheduler    "}},
      {14, 0, 0, 0, {"WordPerfect Office       "}},
      {15, 0, 1, 0, {"WordPerfect DrawPerfect  6.0"}},
      {15, 1, 0, 2, {"WordPerfect DrawPerfect  5.2", "Macro file"}},
      {16, 0, 0, 0, {"WordPerfect file         "}},
      {0, 10, 0, 1, {"WordPerfect file         "}},
      {24, 0, 0, 0, {"WordPerfect Conversion   "}},
      {255, 2, 0, 0, {"WordPerfect file         ", "Help file"}},
  };
  for (const Case& c : cases) {
    std::string file = Prefix(c.product, c.fileType, c.major, c.minor);
    // A lone entry of type 0 ends the index at once, so the document cases give just their version
    // line.
    PutBlock(file, 16, {{0, 0, 0}}, 0);
    EXPECT_EQ(Describe(file), c.lines) << c.product << "/" << c.fileType;
  }
}

// Without a name, the document line takes the place of the "Desc:" line; without a type, an empty
// line remains. The document line still comes last in both cases.
TEST_F(WordPerfectTest, TheDocumentSummaryNamesTheDocument) {
  struct Case {
    // Blanks and zero bytes alone count as no text. The case with zeros passes an explicit length
    // of 3, since a plain literal would end at its first zero.
    std::string name, type;
    Lines lines;
  } cases[] = {
      {"Annual report", "Memo", {"Desc: Annual report", "Type: Memo", Document51}},
      {"Annual report", "", {"Desc: Annual report", "", Document51}},
      {"", "Memo", {Document51, "Type: Memo", Document51}},
      {"", "", {Document51, "", Document51}},
      {"   ", std::string("\0\0 ", 3), {Document51, "", Document51}},
      {"Budget   ", "Memo  ", {"Desc: Budget", "Type: Memo", Document51}},
      {std::string(68, 'N'),
       std::string(21, 'T'),
       {"Desc: " + std::string(68, 'N'), "Type: " + std::string(21, 'T'), Document51}},
  };
  for (const Case& c : cases) {
    std::string file = Document({{2, 40, 200}, {1, 300, 300}, {0, 0, 0}});
    // The longest name and type fill their fields with no zero between them, so only the field
    // widths keep them apart from each other and from "Subject".
    PutSummary(file, 300, c.name, c.type);
    EXPECT_EQ(Describe(file), c.lines) << c.name << "|" << c.type;
  }
}

TEST_F(WordPerfectTest, TheFixturesWithAndWithoutSummary) {
  EXPECT_EQ(LinesOf(RunKindOnFile<WordPerfectKind>(FixturePath("ident/wordperfect_letter.wp5"))),
            Lines{Document51});
  // The extra parentheses stop the preprocessor from splitting the macro's arguments at the commas
  // inside the braces.
  EXPECT_EQ(LinesOf(RunKindOnFile<WordPerfectKind>(FixturePath("ident/wordperfect_report.wp5"))),
            (Lines{"Desc: Annual report", "Type: Memo", Document51}));
  EXPECT_EQ(LinesOf(RunKindOnFile<WordPerfectKind>(FixturePath("ident/wordperfect_macro.wpm"))),
            (Lines{"WordPerfect ", "Macro file"}));
}

// The packet stays the same and only the length in its entry changes. The name starts at byte 26,
// so a length of 30 leaves "Annu", and 33 leaves "Annual " with a trailing blank that is dropped.
TEST_F(WordPerfectTest, TheSummaryPacketIsReadAsFarAsItsLengthSays) {
  const Lines full = {"Desc: Annual report", "Type: Memo", Document51};
  struct Case {
    std::uint32_t length;
    Lines lines;
  } cases[] = {
      {300, full},
      {5000, full},                             // only 1179 bytes are read
      {0x10000, {Document51, "", Document51}},  // the low 16 bits: nothing
      {0x10000 + 30, {"Desc: Annu", "", Document51}},
      {33, {"Desc: Annual", "", Document51}},
      {0, {Document51, "", Document51}},
  };
  for (const Case& c : cases) {
    std::string file = Document({{1, c.length, 100}});
    PutSummary(file, 100, "Annual report", "Memo");
    EXPECT_EQ(Describe(file), c.lines) << c.length;
  }
  // A packet that lies past the end of the file reads as zeros.
  EXPECT_EQ(Describe(Document({{1, 300, 0x7FFFFFF0}})), (Lines{Document51, "", Document51}));
}

TEST_F(WordPerfectTest, TheEntriesOfABlock) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    // -1 keeps the real number of entries. 0x0100 has a low byte of 0 and 0x0101 one of 1, so they
    // act as 0 and 1.
    int count;
    bool found;
  } cases[] = {
      {"summary last", {{2, 10, 200}, {3, 10, 200}, {1, 300, 100}}, -1, true},
      {"end before summary", {{2, 10, 200}, {0, 0, 0}, {1, 300, 100}}, -1, false},
      {"no entries", {{1, 300, 100}}, 0, false},
      {"only the low byte counts", {{1, 300, 100}}, 0x0100, false},
      {"low byte one", {{1, 300, 100}}, 0x0101, true},
      {"summary beyond the count", {{2, 10, 200}, {1, 300, 100}}, 1, false},
  };
  for (const Case& c : cases) {
    std::string file = Prefix(1, 10, 0, 1);
    PutBlock(file, 16, c.entries, 0, c.count);
    PutSummary(file, 100, "Annual report", "Memo");
    EXPECT_EQ(Describe(file)[0], c.found ? "Desc: Annual report" : Document51) << c.what;
  }
}

TEST_F(WordPerfectTest, TheIndexChainEndsOnEveryBadNextBlock) {
  // Two used-up blocks; the second one's next offset is the case.
  auto chain = [](std::uint32_t next) {
    // The blocks span 16 to 46 and 60 to 80, so they don't overlap. No entry points to the packet
    // at 400, so it must not show up in the output.
    std::string file = Document({{2, 10, 20}, {3, 10, 20}}, 60);
    PutBlock(file, 60, {{4, 10, 20}}, next);
    PutSummary(file, 400, "Annual report", "Memo");
    return file;
  };
  // next fills a fixed four bytes, so each chain has the same length, and this one supplies the
  // 700 for the case at the end of the file.
  std::string sizeOf = chain(0);
  struct Case {
    const char* what;
    std::uint32_t next;
  } cases[] = {
      {"zero", 0},
      {"itself", 60},
      {"back to the first block", 16},
      {"at the end of the file", static_cast<std::uint32_t>(sizeOf.size())},
      {"beyond the end", 0xFFFFFFF0},
  };
  // 60 and 16 form loops, which the reader has to detect for this test to finish.
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(chain(c.next)), Lines{Document51}) << c.what;
  }

  // A block that ends with the file is not read as found.
  std::string cut = Document({{2, 10, 20}}, 60);
  // This block covers 60 to 80 and its entry 70 to 80. Cutting at 75 splits the entry, 65 splits
  // the header, and 16 leaves the prefix alone. The uncut file, checked last, proves that the
  // chain itself leads to the summary.
  PutBlock(cut, 60, {{1, 300, 400}}, 0);
  PutSummary(cut, 400, "Annual report", "Memo");
  EXPECT_EQ(Describe(cut.substr(0, 75)), Lines{Document51});
  EXPECT_EQ(Describe(cut.substr(0, 65)), Lines{Document51});
  EXPECT_EQ(Describe(cut.substr(0, 16)), Lines{Document51});
  EXPECT_EQ(Describe(cut)[0], "Desc: Annual report");
}

// Blocks with one entry take 20 bytes and lie end to end, so the last of the 200 starts at 3996
// and ends at 4016. More than 249 would run into the packet at 5000.
TEST_F(WordPerfectTest, ALongChainOfDistinctBlocksIsFollowedToTheSummary) {
  std::string file = Prefix(1, 10, 0, 1);
  constexpr int Blocks = 200;
  for (int i = 0; i < Blocks; ++i) {
    std::uint32_t at = 16 + 20 * i;
    bool last = i == Blocks - 1;
    PutBlock(file, at, {last ? Entry{1, 300, 5000} : Entry{5, 0, 0}}, at + 20);
  }
  PutSummary(file, 5000, "Annual report", "Memo");
  EXPECT_EQ(Describe(file), (Lines{"Desc: Annual report", "Type: Memo", Document51}));
}

// The index and packet are well formed, so it is file type 11 alone that keeps the summary out.
TEST_F(WordPerfectTest, NoSummaryIsLookedForOutsideDocuments) {
  std::string file = Prefix(1, 11, 0, 1);
  PutBlock(file, 16, {{1, 300, 100}}, 0);
  PutSummary(file, 100, "Annual report", "Memo");
  EXPECT_EQ(Describe(file), Lines{"WordPerfect Dictionary"});
}

}  // namespace
}  // namespace sb
