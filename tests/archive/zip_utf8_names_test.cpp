// ZIP member names that the archive marks as UTF-8 (general-purpose bit 11,
// or a Unicode path extra block whose CRC matches): the window holds them in
// code page 437, '?' for a character without a glyph there, and the print
// lines hold the UTF-8 name itself. Invalid UTF-8 falls back on the name
// field in code page 437, as a name without the mark.
#include <filesystem>
#include <optional>

#include "archive/archive_lines.h"
#include "archive_test_support.h"
#include "common/cp437.h"
#include "lsar_json.h"

namespace sb {
namespace {

using sbtest::ArchiveFixture;

struct NameCase {
  const char* fixture;
  std::size_t member;
  std::string window;  // Entry.Name, code page 437 bytes
  std::string print;   // the name as the print line holds it
  bool utf8;           // the entry carries a UTF-8 name: print's characters
  const char* what;
};

const NameCase NameCases[] = {
    // Python's zipfile, bit 11 (utf8_names.zip, tools/make_utf8_names.py).
    {"utf8_names.zip", 0, "Caf\x82 \xAB \xF1.TXT", "Café ½ ±.TXT", true, "every glyph in 437"},
    {"utf8_names.zip", 1, "???.TXT", "日本語.TXT", true, "no glyph in 437"},
    {"utf8_names.zip", 2, "smile\x01\x03.TXT", "smile☺♥.TXT", true, "glyphs of 01h and 03h"},
    {"utf8_names.zip", 3, "emoji?.TXT", "emoji😀.TXT", true, "outside the BMP"},
    {"utf8_names.zip", 4, "ctl??.TXT", "ctl\a\u0085.TXT", true, "control characters"},
    {"utf8_names.zip", 5,
     "Dir/\x9An\x8B"
     "c\x94"
     "d\x82.TXT",
     "Dir/Ünïcödé.TXT", true, "a path"},
    {"utf8_names.zip", 7, "BAD\xFF\xC3(\xA9.TXT", "", false, "invalid UTF-8: code page 437"},
    {"utf8_names.zip", 8, "OVR\xC0\xAF.TXT", "", false, "overlong '/': code page 437"},
    // Python's zipfile, ASCII names with a 7075h block (unicode_path.zip).
    {"unicode_path.zip", 0,
     "Gr\x94\xE1"
     "e.TXT",
     "Größe.TXT", true, "7075h, CRC matches"},
    {"unicode_path.zip", 1, "BADCRC.TXT", "", false, "7075h, CRC of another name"},
    {"unicode_path.zip", 2, "VERSION2.TXT", "", false, "7075h, version 2"},
    {"unicode_path.zip", 3, "BADUTF8.TXT", "", false, "7075h, invalid UTF-8"},
    {"unicode_path.zip", 4, "Zwei\x1A?.TXT", "Zwei→Δ.TXT", true, "7075h behind another block"},
    // Real archives (real/SOURCES.txt).
    {"real/test_read_format_zip_7075_utf8_paths.zip", 0, "File 1.txt", "", false, "no mark"},
    {"real/test_read_format_zip_7075_utf8_paths.zip", 1, "File 2 - \x94.txt", "File 2 - ö.txt",
     true, "7075h in the local header, CRC matches"},
    {"real/test_read_format_zip_7075_utf8_paths.zip", 3, "File 4 - xx.txt", "", false,
     "7075h in the local header, CRC of another name"},
    {"real/test_read_format_zip_filename_utf8_jp.zip", 1, "\?\?\?/\?\?\?.txt", "表だよ/一覧表.txt",
     true, "bit 11, Japanese"},
    {"real/test_read_format_zip_filename_utf8_ru2.zip", 0, "\xF0\xF2\xE9\xF7\xE5\xF4", "", false,
     "no mark: code page 437 as ever"},
    {"real/test_read_format_zip_filename_utf8_ru2.zip", 1, "??????", "привет", true,
     "bit 11, Cyrillic: no glyph in 437"},
    {"real/utf8-winzip-test.zip", 1, "\x99lf\x84sser.txt", "Ölfässer.txt", true, "WinZip's 7075h"},
    {"real/utf8-winzip-test.zip", 0, "?_for_Dollar.txt", "€_for_Dollar.txt", true,
     "WinZip's 7075h, no glyph"},
};

class ZipUtf8NamesTest : public sbtest::ReadersTest {};

TEST_F(ZipUtf8NamesTest, WindowAndPrintNames) {
  for (const NameCase& c : NameCases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + std::to_string(c.member) + ": " + c.what);
    auto walked = sbtest::DetectAndWalk(ArchiveFixture(c.fixture));
    ASSERT_GT(walked.entries.size(), c.member);
    const ArchiveEntry& entry = walked.entries[c.member];
    EXPECT_EQ(entry.Name.str(), c.window);
    EXPECT_EQ(!entry.Utf8Name.empty(), c.utf8);
    if (c.utf8) {
      EXPECT_EQ(entry.Utf8Name, c.print);
    }
    // The window's line holds the last component in code page 437, the print
    // line the same characters in UTF-8, a control character as '?'; an
    // unmarked name prints as ever.
    std::string window = ListingLine(entry);
    std::string printed = ListingLine(entry, true, LineText::Utf8);
    EXPECT_NE(window.find(" " + EntryFileName(c.window)), std::string::npos) << window;
    EXPECT_TRUE(DecodeUtf8(printed).has_value());
    if (!c.utf8) {
      EXPECT_EQ(printed, Cp437ToUtf8(window));
    } else {
      std::string shown = c.print.substr(c.print.rfind('/') + 1);
      if (shown.find('\a') != std::string::npos) shown = Cp437ToUtf8(EntryFileName(c.window));
      EXPECT_NE(printed.find(" " + shown), std::string::npos) << printed;
    }
  }
}

TEST_F(ZipUtf8NamesTest, SecondBlockNameIsItsOwn) {
  auto walked = sbtest::DetectAndWalk(ArchiveFixture("unicode_path.zip"));
  ASSERT_EQ(walked.entries.size(), 5u);
  EXPECT_EQ(walked.entries[4].Utf8Name, "Zwei→Δ.TXT");
  EXPECT_FALSE(walked.reader->HasPaths);
}

TEST_F(ZipUtf8NamesTest, PathsAndCutsCountCharacters) {
  auto walked = sbtest::DetectAndWalk(ArchiveFixture("utf8_names.zip"));
  ASSERT_EQ(walked.entries.size(), 9u);
  EXPECT_TRUE(walked.reader->HasPaths);
  // 130 characters "é": the name keeps 127, the window's component 79.
  const ArchiveEntry& longName = walked.entries[6];
  EXPECT_EQ(longName.Name.str(), std::string(127, '\x82'));
  std::u32string characters = DecodeUtf8(longName.Utf8Name).value();
  EXPECT_EQ(characters, std::u32string(127, U'é'));
  std::string window = ListingLine(longName);
  std::string printed = ListingLine(longName, true, LineText::Utf8);
  EXPECT_EQ(window.substr(window.size() - 81), " " + std::string(79, '\x82') + " ");
  EXPECT_EQ(printed, Cp437ToUtf8(window));  // é is 82h: the same text
  // Padding to 12 and the blanks around the name as in the window.
  std::string japanese = ListingLine(walked.entries[1], true, LineText::Utf8);
  EXPECT_TRUE(japanese.ends_with(" 日本語.TXT      ")) << japanese;
  std::string unpadded = ListingLine(walked.entries[1], false, LineText::Utf8);
  EXPECT_TRUE(unpadded.ends_with(" 日本語.TXT ")) << unpadded;
}

TEST_F(ZipUtf8NamesTest, CutLineKeepsWholeCharacters) {
  ArchiveEntry entry;
  entry.Method = "Stored    ";
  entry.SetCrc32(0);
  entry.SetDosStamp(0x1D0F63D6);  // 12:30:44 15 Aug 1994
  entry.OrigSize = 1;
  entry.CompSize = 1;
  // A component of 79 characters in a line cut at 255 only by a long size.
  std::string utf8;
  for (int i = 0; i < 79; ++i) utf8 += "日";
  entry.Name = std::string(79, '?');
  entry.Utf8Name = utf8;
  std::string printed = ListingLine(entry, true, LineText::Utf8);
  EXPECT_TRUE(DecodeUtf8(printed).has_value());
  EXPECT_NE(printed.find(utf8), std::string::npos);
  // An entry whose two names disagree prints its code page 437 name.
  entry.Utf8Name = "日";
  EXPECT_EQ(ListingLine(entry, true, LineText::Utf8), Cp437ToUtf8(ListingLine(entry)));
}

// lsar reads the same UTF-8 names; where it does, the print name agrees.
TEST_F(ZipUtf8NamesTest, AgreesWithLsar) {
  SB_NEED_PROGRAM("/usr/bin/lsar") << " (package unar)";
  for (const char* fixture :
       {"utf8_names.zip", "unicode_path.zip", "real/test_read_format_zip_7075_utf8_paths.zip",
        "real/test_read_format_zip_filename_utf8_jp.zip",
        "real/test_read_format_zip_filename_utf8_ru2.zip", "real/utf8-winzip-test.zip"}) {
    SCOPED_TRACE(fixture);
    auto walked = sbtest::DetectAndWalk(ArchiveFixture(fixture));
    auto run = sbtest::RunCommand("/usr/bin/lsar", {"-j", ArchiveFixture(fixture)}, {});
    sbtest::JsonValue root;
    ASSERT_TRUE(sbtest::JsonParser(run.out).Parse(root));
    const sbtest::JsonValue* contents = root.Find("lsarContents");
    ASSERT_NE(contents, nullptr);
    ASSERT_EQ(contents->items.size(), walked.entries.size());
    for (std::size_t i = 0; i < walked.entries.size(); ++i) {
      const ArchiveEntry& entry = walked.entries[i];
      if (entry.Utf8Name.empty() || entry.Utf8Name.size() > 126) continue;
      std::string theirs = contents->items[i].Find("XADFileName")->text;
      bool control = entry.Name.view().find('?') != std::string::npos &&
                     theirs.find_first_of("\x07") != std::string::npos;
      if (control) continue;  // lsar writes the control characters themselves
      std::string ours = entry.Utf8Name;
      if (ours.ends_with("/")) ours.pop_back();
      EXPECT_EQ(ours, theirs);
    }
  }
}

}  // namespace
}  // namespace sb
