/*
 * Checks how the extension table is read from a text file and searched, how a path becomes a
 * three-character key, and which directory the table is looked for in. The table tests write their
 * text to a scratch directory, load it and read entries back by number. Numbers start at 1, which
 * leaves 0 free as the answer of a failed search.
 */
#include "ident/ext_table.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "host/system.h"
#include "support/test_support.h"

namespace sb {
namespace {

using sbtest::ScratchDir;

ExtTableData LoadText(const std::string& text) {
  ScratchDir dir;
  dir.Write("SORBEL.DAT", text);
  ExtTableData table;
  table.LoadFrom(dir.path() + "/");
  return table;
}

// A key is three characters padded with blanks: what follows the last dot, or without a dot the
// start of the file name. A dot at the end therefore gives three blanks, and a dot in a directory
// name does not count.
TEST(ExtensionKey, FollowsTheNameRules) {
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"LETTER.TXT", "TXT"},
      {"DIAGRAM.C", "C  "},
      {"README", "REA"},
      {"NAME.", "   "},
      {"dir.x/README", "REA"},
      {"/a/b/file.html", "htm"},
      {"archive.tar.gz", "gz "},
      {"VERYLONGNAMEX", "VER"},
      {"ab", "ab "},
      {"", "   "},
      {".profile", "pro"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtensionKey(c.path), c.key) << c.path;
}

TEST(ExtTable, LoadsEntriesByTheLineRules) {
  ExtTableData table = LoadText(
      ": a comment line\r\n"
      "TXT Plain text\r\n"
      "AB\r\n"
      "\r\n"
      "DOCXWord document\r\n"
      "C   C source\n"
      "doc lower-case doc\r\n"
      "DOC First DOC\r\n"
      "DOC Second DOC\r\n");
  // The lines kept are TXT, C, doc and both DOC; DOCX falls out because its fourth character is
  // not a blank. Doubled keys stay separate entries, and the search finds the later one.
  ASSERT_EQ(table.ExtCount(), 5u);
  EXPECT_EQ(table.Entry(table.FindExt("TXT")).Text.str(), "Plain text");
  EXPECT_EQ(table.Entry(table.FindExt("C  ")).Text.str(), "C source");
  EXPECT_EQ(table.Entry(table.FindExt("DOC")).Text.str(), "Second DOC");
  EXPECT_EQ(table.Entry(table.FindExt("doc")).Text.str(), "lower-case doc");
  EXPECT_EQ(table.FindExt("Doc"), 0);
  EXPECT_EQ(table.FindExt("XYZ"), 0);
}

TEST(ExtTable, ReadsFiftyCharactersAndKeepsForty) {
  std::string sixty(60, 'x');
  for (int i = 0; i < 60; ++i) sixty[i] = static_cast<char>('A' + i % 26);
  ExtTableData table = LoadText("LNG " + sixty + "\r\nSHT short\r\n");
  ASSERT_EQ(table.ExtCount(), 2u);
  EXPECT_EQ(table.Entry(1).Text.str(), sixty.substr(0, 40));
  // The 46 characters after the blank are read, the first 40 kept.
  ExtTableData exact = LoadText("ABC " + std::string(46, 'y') + "\r\n");
  EXPECT_EQ(exact.Entry(1).Text.size(), 40u);
}

TEST(ExtTable, CtrlZEndsTheFileAndLfAloneEndsALine) {
  // The hex escape stops at Z, which is no hex digit; a letter from A to F there would become part
  // of it.
  ExtTableData table = LoadText("ONE first\nTWO second\x1AZZZ never\r\n");
  ASSERT_EQ(table.ExtCount(), 2u);
  EXPECT_EQ(table.Entry(2).Text.str(), "second");
  EXPECT_EQ(table.FindExt("ZZZ"), 0);
}

TEST(ExtTable, TakesAtMost1024Entries) {
  std::string text;
  for (int i = 0; i < 5000; ++i)
    text += "E" + std::to_string(1000 + i).substr(1, 2) + " entry " + std::to_string(i) + "\r\n";
  ExtTableData table = LoadText(text);
  EXPECT_EQ(table.ExtCount(), 1024u);
  // Keys repeat, yet each line takes its own entry, and lines after the 1024th are dropped.
  EXPECT_EQ(table.Entry(1024).Text.str(), "entry 1023");
}

TEST(ExtTable, SurvivesJunkAndLinesWithoutEnd) {
  std::string junk;
  // 0x1A is replaced because it would end the file there and leave the rest of the junk unread.
  for (int i = 0; i < 100000; ++i)
    junk += static_cast<char>((i * 7919) % 256 == 0x1A ? 1 : (i * 7919) % 256);
  ExtTableData binary = LoadText(junk);
  EXPECT_LE(binary.ExtCount(), 1024u);
  ExtTableData noEnd = LoadText("BIN " + std::string(100000, 'q'));
  ASSERT_EQ(noEnd.ExtCount(), 1u);
  EXPECT_EQ(noEnd.Entry(1).Text.str(), std::string(40, 'q'));
  ExtTableData overlong = LoadText(std::string(5000, 'z') + "\r\nOK  fine\r\n");
  ASSERT_EQ(overlong.ExtCount(), 1u);
  EXPECT_EQ(overlong.Entry(1).Ext, "OK ");
}

TEST(ExtTable, MissingFileGivesAnEmptyTable) {
  ExtTableData table;
  table.LoadFrom("/nonexistent-dir/");
  EXPECT_EQ(table.ExtCount(), 0u);
  EXPECT_EQ(table.FindExt("TXT"), 0);
}

TEST(ExtTableDir, SorbelVariableIsMadeFull) {
  ::setenv("SORBEL", "/opt/tools", 1);
  EXPECT_EQ(ExtTableDir(), "/opt/tools/");
  ::setenv("SORBEL", "relative/dir/", 1);
  EXPECT_EQ(ExtTableDir(), host::FullPath("relative/dir/"));
  // Holds the result to an absolute path even if FullPath gave its argument back unchanged.
  EXPECT_EQ(ExtTableDir().front(), '/');
  ::unsetenv("SORBEL");
  host::OverrideProgramDir("/somewhere/bin/");
  EXPECT_EQ(ExtTableDir(), "/somewhere/bin/");
  host::OverrideProgramDir("");
}

}  // namespace
}  // namespace sb
