// SAUCE records at the end of files: read for whichever kind took the file,
// their lines put after that kind's, damaged and chance records refused.
#include "ident/sauce.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "host/file_head.h"
#include "ident/identify.h"
#include "ident/kind_runner.h"
#include "support/test_support.h"

namespace sb {
namespace {

std::vector<std::string> AllLines(const DescriptionBlock& block) {
  std::vector<std::string> lines = FirstLines(block, DescriptionLineCount);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

TEST(Sauce, FixturesKeepTheirKindsLinesAndAddTheRecords) {
  struct Row {
    const char* name;  // under ident/
    std::vector<std::string> lines;
  };
  const std::vector<Row> rows = {
      {"bbs/sauce_ansi.ans",
       {"ANSI graphics file", "SAUCE: Colour bars", "by Tester/Sorbel Art, 14 Mar 1996",
        "ANSi 80x6", "iCE colors, 8-pixel font, IBM VGA"}},
      // The control byte in the second comment is dropped.
      {"bbs/sauce_comment.ans",
       {"ANSI graphics file", "SAUCE: With notes", "by Tester, 29 Feb 2024", "ANSi 80x6",
        "8-pixel font, square pixels", "Comment: Drawn for the fixtures.",
        "Comment: Second line  with a control byte."}},
      // No kind takes the cells: the record's lines are all there is.
      {"bbs/sauce_binary.bin",
       {"SAUCE: Plain cells", "by Sorbel Art, 1 Jan 1999", "Binary text, 80 columns",
        "iCE colors"}},
      {"bbs/sauce_xbin.xb",
       {"XBIN File 80x2 characters", "Standard font, 16 pixels high",
        "Standard palette, compressed, iCE colors", "SAUCE: Packed rows", "by Tester, 11 Sep 2001",
        "XBin 80x2"}},
      {"bbs/sauce_damaged.ans", {"ANSI graphics file"}},
      // Drawn with a real editor; the fields checked against the bytes by hand.
      {"real/bs-ansilove.ans",
       {"ANSI graphics file", "SAUCE: ansilove", "by burps/fuel, 20 Jul 2017", "ANSi 80x23",
        "iCE colors, 8-pixel font, square pixels, IBM VGA"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Identification found = Identify(sbtest::FixturePath(std::string("ident/") + row.name));
    EXPECT_EQ(AllLines(found.Lines), row.lines);
  }
  FactList facts = Identify(sbtest::FixturePath("ident/real/bs-ansilove.ans")).Facts;
  ASSERT_TRUE(facts.HasGroup("sauce"));
  EXPECT_EQ(facts.TextOf("sauce.title"), "ansilove");
  EXPECT_EQ(facts.TextOf("sauce.author"), "burps");
  EXPECT_EQ(facts.TextOf("sauce.group"), "fuel");
  EXPECT_EQ(facts.TextOf("sauce.date"), "20170720");
  EXPECT_EQ(facts.NumberOf("sauce.data_type"), 1u);
  EXPECT_EQ(facts.NumberOf("sauce.file_type"), 1u);
  EXPECT_FALSE(
      Identify(sbtest::FixturePath("ident/bbs/sauce_damaged.ans")).Facts.HasGroup("sauce"));
}

// A record of these fields after size bytes of text.
struct Fields {
  std::string id = "SAUCE00";
  std::string title = "Title";
  std::string date = "19960314";
  std::uint32_t fileSize = 0;
  unsigned dataType = 1;
  unsigned fileType = 1;
  unsigned info[4] = {80, 25, 0, 0};
  unsigned comments = 0;
  unsigned flags = 0;
  std::string font;
};

std::string Record(const Fields& fields) {
  HeadBuilder record(128);
  record.At(0, fields.id).At(7, std::string(35, ' ')).At(7, fields.title);
  record.At(42, std::string(40, ' ')).At(82, fields.date);
  record.U32(90, fields.fileSize).U8(94, fields.dataType).U8(95, fields.fileType);
  for (int i = 0; i < 4; ++i) record.U16(96 + 2 * i, fields.info[i]);
  record.U8(104, fields.comments).U8(105, fields.flags).At(106, fields.font);
  return record;
}

std::optional<SauceRecord> Parse(const std::string& bytes) {
  std::span<const std::uint8_t> tail(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size());
  return ParseSauce(tail, static_cast<std::int64_t>(bytes.size()));
}

TEST(Sauce, RecordsThatAreNoneAreRefused) {
  std::string text(200, 'x');
  struct Case {
    const char* label;
    Fields fields;
    bool taken;
  };
  auto with = [](auto change) {
    Fields fields;
    change(fields);
    return fields;
  };
  const std::vector<Case> cases = {
      {"a plain record", Fields{}, true},
      {"a blank date", with([](Fields& f) { f.date = "        "; }), true},
      {"a date of zeros", with([](Fields& f) { f.date = std::string(8, '\0'); }), true},
      {"another version", with([](Fields& f) { f.id = "SAUCE01"; }), false},
      {"month 13", with([](Fields& f) { f.date = "19961314"; }), false},
      {"day 0", with([](Fields& f) { f.date = "19960300"; }), false},
      {"letters in the date", with([](Fields& f) { f.date = "1996O314"; }), false},
      {"data type 9", with([](Fields& f) { f.dataType = 9; }), false},
      {"character file type 9", with([](Fields& f) { f.fileType = 9; }), false},
      {"bitmap file type 14", with([](Fields& f) { f.dataType = 2, f.fileType = 14; }), false},
      {"an archive of type 9", with([](Fields& f) { f.dataType = 7, f.fileType = 9; }), true},
      {"binary text of no width", with([](Fields& f) { f.dataType = 5, f.fileType = 0; }), false},
      {"binary text 510 wide", with([](Fields& f) { f.dataType = 5, f.fileType = 255; }), true},
      {"a size larger than the file", with([](Fields& f) { f.fileSize = 201; }), false},
      {"the size of the text", with([](Fields& f) { f.fileSize = 200; }), true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Parse(text + Record(row.fields)).has_value(), row.taken);
  }
  // Shorter than a record, and a record cut at its start.
  EXPECT_FALSE(Parse(Record(Fields{}).substr(1)));
  EXPECT_FALSE(Parse(""));
}

TEST(Sauce, TheLinesOfEachDataType) {
  struct Case {
    const char* label;
    unsigned dataType;
    unsigned fileType;
    std::vector<unsigned> info;
    std::string line;  // the line after title and date
  };
  const std::vector<Case> cases = {
      {"ASCII of a width alone", 1, 0, {132, 0}, "ASCII, 132 columns"},
      {"RIP script", 1, 3, {640, 350, 16}, "RIP script 640x350x16"},
      {"HTML, whose sizes mean nothing", 1, 6, {80, 25}, "HTML"},
      {"a bitmap", 2, 10, {640, 480, 8}, "PNG bitmap 640x480, 8 bits"},
      {"a drawing", 3, 3, {}, "3DS vector drawing"},
      {"a module", 4, 3, {}, "S3M music"},
      {"a raw sample with its rate", 4, 18, {22050}, "16-bit sound, 22050 Hz"},
      {"an archive", 7, 0, {}, "ZIP archive"},
      {"a program", 8, 0, {}, "Executable"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    Fields fields;
    fields.dataType = row.dataType;
    fields.fileType = row.fileType;
    for (std::size_t i = 0; i < 4; ++i) fields.info[i] = i < row.info.size() ? row.info[i] : 0;
    std::optional<SauceRecord> record = Parse(Record(fields));
    ASSERT_TRUE(record);
    EXPECT_EQ(SauceLines(*record),
              (std::vector<std::string>{"SAUCE: Title", "14 Mar 1996", row.line}));
  }
  // No type, no title, no author and no date: one line that names the record.
  Fields bare;
  bare.title = "";
  bare.date = "";
  bare.dataType = 0;
  bare.fileType = 0;
  std::optional<SauceRecord> record = Parse(Record(bare));
  ASSERT_TRUE(record);
  EXPECT_EQ(SauceLines(*record), std::vector<std::string>{"SAUCE record"});
}

TEST(Sauce, CommentsOnlyWhereTheBlockIs) {
  Fields fields;
  fields.comments = 2;
  std::string block = "COMNT" + std::string(64, ' ').replace(0, 5, "First") +
                      std::string(64, ' ').replace(0, 6, "Second");
  std::optional<SauceRecord> found = Parse("text" + block + Record(fields));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Comments, (std::vector<std::string>{"First", "Second"}));
  // A count whose block is not there, and a count larger than the file.
  EXPECT_TRUE(Parse(std::string(200, 'x') + Record(fields))->Comments.empty());
  fields.comments = 255;
  EXPECT_TRUE(Parse(block + Record(fields))->Comments.empty());
}

TEST(Sauce, LinesThatDoNotFitAreDropped) {
  sbtest::ScratchDir dir;
  Fields fields;
  // Ten lines of an icon with many images: the record adds none of its own,
  // but its facts are there.
  std::string icon = sbtest::ReadFile(sbtest::FixturePath("ident/bbs/icon_two_sizes.ico"));
  std::string header = icon.substr(0, 6);
  std::uint32_t images = 12;
  header[4] = static_cast<char>(images);
  std::string entries;
  // Every entry names the first image, moved on by the longer directory.
  for (std::uint32_t i = 0; i < images; ++i) {
    std::string entry = icon.substr(6, 16);
    std::uint32_t offset = 6 + 16 * images;
    for (int b = 0; b < 4; ++b) entry[12 + b] = static_cast<char>((offset >> (8 * b)) & 0xFF);
    entries += entry;
  }
  std::string many = header + entries + icon.substr(6 + 2 * 16);
  fields.fileSize = static_cast<std::uint32_t>(many.size());
  Identification found = Identify(dir.Write("MANY.ICO", many + Record(fields)));
  EXPECT_EQ(found.Lines[1].str(), "Windows icon, 12 images");
  EXPECT_EQ(found.Lines[10].str(), "and 4 more images");
  ASSERT_TRUE(found.Facts.HasGroup("sauce"));
  EXPECT_EQ(found.Facts.TextOf("sauce.title"), "Title");
  // Seven of the kind's: three of the record's four fit.
  fields.fileSize = 0;
  fields.comments = 1;
  std::string comment = "COMNT" + std::string(64, 'c');
  std::string seven = header;
  seven[4] = 6;
  entries.clear();
  for (int i = 0; i < 6; ++i) {
    std::string entry = icon.substr(6, 16);
    std::uint32_t offset = 6 + 16 * 6;
    for (int b = 0; b < 4; ++b) entry[12 + b] = static_cast<char>((offset >> (8 * b)) & 0xFF);
    entries += entry;
  }
  seven += entries + icon.substr(6 + 2 * 16);
  found = Identify(dir.Write("SEVEN.ICO", seven + comment + Record(fields)));
  std::vector<std::string> lines = AllLines(found.Lines);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[7], "SAUCE: Title");
  EXPECT_EQ(lines[9], "ANSi 80x25");  // the comment is the line that is dropped
}

// Every cut of the fixtures, from the end and from the start, ends; a cut
// record is never read.
TEST(Sauce, EveryCutEnds) {
  sbtest::ScratchDir dir;
  for (const char* name : {"sauce_ansi.ans", "sauce_comment.ans", "sauce_xbin.xb"}) {
    SCOPED_TRACE(name);
    std::string bytes = sbtest::ReadFile(sbtest::FixturePath(std::string("ident/bbs/") + name));
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
      Identification front = Identify(dir.Write("front", bytes.substr(0, bytes.size() - cut)));
      ASSERT_TRUE(front.Identified);
      EXPECT_FALSE(front.Facts.HasGroup("sauce")) << cut;
      // A record whose text lost its start says a size larger than the file.
      Identification back = Identify(dir.Write("back", bytes.substr(cut)));
      ASSERT_TRUE(back.Identified);
      for (std::size_t n = 1; n <= DescriptionLineCount; ++n) {
        ASSERT_LE(back.Lines[n].size(), DescriptionLineMax) << cut;
      }
    }
  }
}

// The record comes through the open file that the head came from.
TEST(Sauce, ReadThroughTheOpenFile) {
  sbtest::ScratchDir dir;
  std::string bytes = std::string(40000, 'x') + Record(Fields{});
  host::FileHead head;
  ASSERT_TRUE(head.Open(dir.Write("LONG.TXT", bytes)));
  std::optional<SauceRecord> record = ReadSauce(head);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Title, "Title");
  host::FileHead inMemory;
  ASSERT_TRUE(inMemory.Open(host::ByteSource::Memory(std::string_view(bytes), "LONG.TXT")));
  record = ReadSauce(inMemory);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Title, "Title");
  EXPECT_FALSE(ReadSauce(host::FileHead()));
}

}  // namespace
}  // namespace sb
