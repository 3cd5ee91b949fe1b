/*
 * Checks how an archive's row number leads to a program and its arguments: the built-in table, the
 * lines of SB_UNPACK.DAT that redefine its rows, the expansion of a template into arguments, and
 * the search for the program along PATH. The table behind UnpackerFor, VendInfoUnpacker and Limits
 * are global, so a test that reads the table first calls SetBuiltInUnpackers or InitUnpackerTable
 * and does not depend on the tests before it. The files read are written to scratch directories
 * that environment variables point to, except for the shipped one, which is loaded from the source
 * tree.
 */
#include "describer/unpacker_table.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "describer/unpack_limits.h"
#include "describer_test_support.h"
#include "host/system.h"

namespace sb {
namespace {

using sbtest::ScopedEnv;
using sbtest::ScratchDir;
using Args = std::vector<std::string>;

TEST(UnpackerTable, HoldsTheDosUnpackersByRow) {
  SetBuiltInUnpackers();
  struct Row {
    std::uint16_t row;
    const char* program;
    const char* flatTemplate;
  } rows[] = {
      {1, "PAK.EXE", "$F $T"},
      {2, "ARJ.EXE", "e -y $F $T"},
      {3, "DWC.EXE", "e $F $T"},
      {4, "HYPER.EXE", "-xo $F $T"},
      {5, "LHA.EXE", "e /m $F $T"},
      {6, "MDCD.EXE", "e $F $T"},
      {7, "PKUNZIP.EXE", "-o $F $T"},
      {8, "SQUEEZ.EXE", "-o $F $T"},
      {9, "ZOO.EXE", "eO $F $T"},
      {10, "", ""},
      {11, "", ""},
      {12, "", ""},
      {13, "", ""},
      {20, "", ""},
  };
  // A row without a program still has an entry, with an empty Program and template. Callers must
  // tell that apart from the null pointer that a number outside the table gives, as rows 0 and 21
  // do below.
  for (const Row& r : rows) {
    const UnpackerEntry* entry = UnpackerFor(r.row);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Program, r.program) << r.row;
    EXPECT_EQ(entry->FlatTemplate.str(), r.flatTemplate) << r.row;
    EXPECT_EQ(entry->ExpectedExit, 0) << r.row;
  }
  EXPECT_EQ(UnpackerFor(0), nullptr);
  EXPECT_EQ(UnpackerFor(21), nullptr);
  // This entry stands outside the numbered rows and its template has no $T, so the target
  // directory is not passed to the program.
  EXPECT_EQ(VendInfoUnpacker.Program, "PKUNZIP.EXE");
  EXPECT_EQ(VendInfoUnpacker.FlatTemplate.str(), "-o $F");
}

// The template is split at blanks before the paths go in, so a path with a blank stays inside one
// argument: "-xifw=$T" with "/t u/" becomes the single "-xifw=/t u/". A placeholder may also stand
// inside a word, as in "-o$T$F", which gives "-o/t//a".
TEST(BuildArguments, TheExamplesOfTheTable) {
  struct Case {
    const char* flatTemplate;
    const char* archive;
    const char* directory;
    Args args;
  } cases[] = {
      {"-o $F $T", "/up/FILES.ZIP", "/bbs/$TMP$/", {"-o", "/up/FILES.ZIP", "/bbs/$TMP$/"}},
      {"e -y $F $T", "/up/X.ARJ", "/bbs/$TMP$/", {"e", "-y", "/up/X.ARJ", "/bbs/$TMP$/"}},
      // The inserted path is never looked at again; the template's own $T is.
      {"-o $F $T", "/up/$TMP$/$T.ZIP", "/t/", {"-o", "/up/$TMP$/$T.ZIP", "/t/"}},
      {"$T $F", "/up/$F", "/t/$T/", {"/t/$T/", "/up/$F"}},
      // Each placeholder once, at its place.
      {"$F $F $T $T", "/a", "/t/", {"/a", "$F", "/t/", "$T"}},
      {"-xifw=$T $F", "/a b/c", "/t u/", {"-xifw=/t u/", "/a b/c"}},
      {"-o$T$F", "/a", "/t/", {"-o/t//a"}},
      {"$$F", "/a", "/t/", {"$/a"}},
      {"  x   $F  ", "/a", "/t/", {"x", "/a"}},
      {"", "/a", "/t/", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BuildArguments(c.flatTemplate, c.archive, c.directory), c.args) << c.flatTemplate;
}

TEST(UnpackerFile, WellFormedLinesRedefineTheirRows) {
  SetBuiltInUnpackers();
  // A line holds the row, the expected exit code, the program and then the template, which is the
  // whole rest of the line with its own blanks.
  EXPECT_TRUE(ApplyUnpackerLine("7 0 unzip -o -j -qq $F -d $T"));
  // Runs of blanks and a tab separate the fields, and the blanks at the end do not become part of
  // the template, as the comparison with "e -y $F $T" shows.
  EXPECT_TRUE(ApplyUnpackerLine("2   1\tarj e -y $F $T   "));
  EXPECT_TRUE(ApplyUnpackerLine("vendinfo 0 /usr/bin/unzip -o $F"));
  EXPECT_TRUE(ApplyUnpackerLine("10 255 x $F"));
  EXPECT_EQ(UnpackerFor(7)->Program, "unzip");
  EXPECT_EQ(UnpackerFor(7)->FlatTemplate.str(), "-o -j -qq $F -d $T");
  EXPECT_EQ(UnpackerFor(2)->ExpectedExit, 1);
  EXPECT_EQ(UnpackerFor(2)->FlatTemplate.str(), "e -y $F $T");
  EXPECT_EQ(UnpackerFor(10)->ExpectedExit, 255);
  EXPECT_EQ(VendInfoUnpacker.Program, "/usr/bin/unzip");
  EXPECT_EQ(VendInfoUnpacker.FlatTemplate.str(), "-o $F");
  EXPECT_EQ(UnpackerFor(1)->Program, "PAK.EXE");
}

TEST(UnpackerFile, MalformedLinesAreSkipped) {
  // Two characters of "$F" and 38 of filler make 40, the longest template accepted.
  const std::string forty = "$F" + std::string(38, 'x');
  const char* lines[] = {
      ": 7 0 unzip $F",   // a comment
      "",                 //
      "0 0 unzip $F",     // no such row
      "21 0 unzip $F",    //
      "7 0 unzip -o $T",  // no archive
      "7 0 unzip",        //
      "7 0",              //
      "7",                //
      "7 256 unzip $F",   // exit codes end at 255
      "7 -1 unzip $F",    //
      "7 x unzip $F",     //
      "X 0 unzip $F",     //
      "+7 0 unzip $F",    //
  };
  SetBuiltInUnpackers();
  for (const char* line : lines) EXPECT_FALSE(ApplyUnpackerLine(line)) << line;
  EXPECT_FALSE(ApplyUnpackerLine("7 0 unzip " + forty + "y"));  // 41 characters
  // The line is 300 characters long and is refused, although without its trailing blanks it is the
  // very line accepted at the end of this test.
  EXPECT_FALSE(ApplyUnpackerLine("7 0 unzip " + forty + std::string(250, ' ')));
  // Must stay ahead of the last line, which is well formed and redefines row 7.
  EXPECT_EQ(UnpackerFor(7)->Program, "PKUNZIP.EXE");
  EXPECT_TRUE(ApplyUnpackerLine("7 0 unzip " + forty));
}

TEST(UnpackerFile, IsReadBesideSorbelDat) {
  ScratchDir dir;
  // The bad line does not stop the reading, but the Ctrl-Z does: row 9, which it ends, still
  // counts, and the line for row 7 behind it is lost. The literal is broken off after \x1A because
  // a hex escape takes in every hex digit that follows, so a 7 in the same literal would become
  // part of it.
  dir.Write("SB_UNPACK.DAT",
            ": comment\r\n"
            "5 0 lha -xifw=$T $F\r\n"
            "bad line\r\n"
            "5 0 jlha -xifw=$T $F\r\n"  // the last line for a row wins
            "9 0 unar -o $T $F\x1A"
            "7 0 after-ctrl-z $F\r\n");
  ScopedEnv sorbel("SORBEL", dir.path());
  InitUnpackerTable();
  EXPECT_EQ(UnpackerFor(5)->Program, "jlha");
  EXPECT_EQ(UnpackerFor(9)->Program, "unar");
  EXPECT_EQ(UnpackerFor(7)->Program, "PKUNZIP.EXE");
  EXPECT_EQ(UnpackerFor(3)->Program, "DWC.EXE");
}

// Three files compete here, and each step takes away or adds one to show the order: the user's
// under XDG_CONFIG_HOME, then the system's, then the one beside SORBEL.DAT. Row 7 is set only in
// the last of these, so it tells whether rows from several files were mixed.
TEST(UnpackerFile, AUsersOrTheSystemsOwnFileComesBeforeTheOneBesideSorbelDat) {
  ScratchDir data, config, system;
  data.Write("SORBEL.DAT", "TXT Text\r\n");
  data.Write("SB_UNPACK.DAT", "5 0 lha -xifw=$T $F\r\n7 0 unzip -o -j -qq $F -d $T\r\n");
  ScopedEnv sorbel("SORBEL", data.path());
  ScopedEnv configHome("XDG_CONFIG_HOME", config.path());
  host::OverrideSystemSettingsDir(system.path() + "/");
  std::string systemFile = system.Write("SB_UNPACK.DAT", "5 0 jlha -xifw=$T $F\r\n");
  InitUnpackerTable();
  EXPECT_EQ(UnpackerFor(5)->Program, "jlha");
  // One file is read, not the rows of all of them.
  EXPECT_EQ(UnpackerFor(7)->Program, "PKUNZIP.EXE");
  // The user's own file, without a SORBEL.DAT beside it, comes first.
  std::string userFile = config.Write("sorbel/SB_UNPACK.DAT", "5 0 /opt/lha/bin/lha x $F\r\n");
  InitUnpackerTable();
  EXPECT_EQ(UnpackerFor(5)->Program, "/opt/lha/bin/lha");
  std::filesystem::remove(userFile);
  std::filesystem::remove(systemFile);
  // InitUnpackerTable can be called again and looks for the file afresh. With the other two files
  // gone, both rows now come from the one beside SORBEL.DAT.
  InitUnpackerTable();
  EXPECT_EQ(UnpackerFor(5)->Program, "lha");
  EXPECT_EQ(UnpackerFor(7)->Program, "unzip");
  host::OverrideSystemSettingsDir("");
}

TEST(UnpackerFile, LimitLinesSetTheLimitsAndTheEnvironmentHasTheLastWord) {
  ScratchDir dir;
  dir.Write("SB_UNPACK.DAT",
            "LIMIT files 50\r\n"
            "LIMIT BYTES 2M\r\n"
            "LIMIT SECONDS 0\r\n"  // no limit of 0: the line is skipped
            "7 0 unzip -o -j -qq $F -d $T\r\n");
  ScopedEnv sorbel("SORBEL", dir.path());
  ScopedEnv bytes("SB_LIMIT_BYTES", "3m");
  InitUnpackerTable();
  EXPECT_EQ(Limits.Files, 50u);
  // The file's 2M was applied first and the environment's 3m then replaced it, giving 3 * 2^20 =
  // 3145728. Files has no override here and keeps the file's 50.
  EXPECT_EQ(Limits.Bytes, 3u << 20);
  EXPECT_EQ(Limits.Seconds, UnpackLimits{}.Seconds);
  EXPECT_EQ(UnpackerFor(7)->Program, "unzip");
  SetDefaultLimits();
}

TEST(UnpackerFile, TheShippedLimitsAreTheBuiltInOnes) {
  // Starting every limit at 1 keeps a match with the built-in values from being a leftover of an
  // earlier test.
  Limits = {1, 1, 1, 1, 1};
  LoadUnpackerFile(std::string(SB_SOURCE_DIR) + "/data/SB_UNPACK.DAT");
  const UnpackLimits builtIn;
  EXPECT_EQ(Limits.Bytes, builtIn.Bytes);
  EXPECT_EQ(Limits.Files, builtIn.Files);
  EXPECT_EQ(Limits.Seconds, builtIn.Seconds);
  EXPECT_EQ(Limits.ImportBytes, builtIn.ImportBytes);
  EXPECT_EQ(Limits.ImportLines, builtIn.ImportLines);
  SetDefaultLimits();
}

TEST(UnpackerFile, TheShippedFileUsesDebiansProgramsWhereThereAreAny) {
  SetBuiltInUnpackers();
  LoadUnpackerFile(std::string(SB_SOURCE_DIR) + "/data/SB_UNPACK.DAT");
  // Eighteen names are listed; any further elements are empty strings, so the rows after 18 are
  // expected to have no program. Names still ending in .EXE are rows that keep their built-in
  // program.
  const std::string programs[UnpackerRows] = {
      "unar", "arj",  "DWC.EXE", "HYPER.EXE", "lha", "MDCD.EXE", "unzip", "SQUEEZ.EXE", "unar",
      "",     "unar", "unace",   "",          "7z",  "7z",       "unar",  "unar",       "unar"};
  for (std::uint16_t row = 1; row <= UnpackerRows; ++row)
    EXPECT_EQ(UnpackerFor(row)->Program, programs[row - 1]) << row;
  // 7z unpacks flat, answers every question and never waits for a password.
  for (std::uint16_t row : {14, 15})
    EXPECT_EQ(UnpackerFor(row)->FlatTemplate.str(), "e -y -p- -bd -o$T -- $F") << row;
  EXPECT_EQ(VendInfoUnpacker.Program, "unzip");
}

TEST(FindProgram, LooksAlongPathOnlyNeverInTheCurrentDirectory) {
  ScratchDir dir;
  for (const char* sub : {"cwd", "p1", "p2", "p3/tool"})
    std::filesystem::create_directories(dir / sub);
  dir.Write("p2/tool", "");
  dir.Write("p3/other", "");
  // These decoys can be reached only through the current directory or the relative entry "cwd", so
  // finding one of them would mean that such an entry was searched.
  dir.Write("cwd/tool", "");
  dir.Write("cwd/unzip", "");
  dir.Write("cwd/cwd/only", "");
  // Empty and relative entries would name the current directory (where
  // uploads arrive) or one below it.
  ScopedEnv path("PATH", "::.:cwd:" + dir / "p1" + ":" + dir / "p3" + ":" + dir / "p2/");
  // Declared after dir and therefore destroyed before it.
  sbtest::ScopedCurrentDir here(dir / "cwd");
  // p3/tool is a directory and does not count.
  EXPECT_EQ(FindProgram("tool"), dir / "p2/tool");
  EXPECT_EQ(FindProgram("other"), dir / "p3/other");
  EXPECT_EQ(FindProgram("unzip"), "");
  EXPECT_EQ(FindProgram("only"), "");
  EXPECT_EQ(FindProgram("none"), "");
  EXPECT_EQ(FindProgram(""), "");
  // A name holding '/' is a path and is used as it is given.
  EXPECT_EQ(FindProgram(dir / "p3/other"), dir / "p3/other");
  // With a '/' in the name PATH is not consulted, so the file in the current directory is accepted
  // here. It must still exist, or the result is empty as for "./missing".
  EXPECT_EQ(FindProgram("./tool"), "./tool");
  EXPECT_EQ(FindProgram("./missing"), "");
}

}  // namespace
}  // namespace sb
