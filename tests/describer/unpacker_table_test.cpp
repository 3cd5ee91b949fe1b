/*
 * Tests the table that says which program unpacks which kind of archive, and the way its parts
 * come together. SetBuiltInUnpackers fills in the DOS programs, lines of SB_UNPACK.DAT replace
 * single rows or set limits, and InitUnpackerTable does the whole job, choosing the file and
 * letting the environment override the limits at the end. A row's template is then turned into
 * arguments by BuildArguments, and FindProgram finds a program along PATH. Most tests set up the
 * built-in rows first, so that a row left alone can be recognised by its DOS program.
 */
#include "describer/unpacker_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string_view>

#include "describer/unpack_limits.h"
#include "describer_test_support.h"
#include "host/system.h"

namespace sb {
namespace {

using sbtest::ScopedEnv;
using sbtest::ScratchDir;
using Args = std::vector<std::string>;

// The DOS unpackers, by kind; every other kind has an empty entry.
TEST(UnpackerTable, HoldsTheDosUnpackersByKind) {
  UnpackerTable table;
  SetBuiltInUnpackers(table);
  const std::map<std::string_view, std::pair<const char*, const char*>> dos = {
      {"arc", {"PAK.EXE", "$F $T"}},        {"arj", {"ARJ.EXE", "e -y $F $T"}},
      {"dwc", {"DWC.EXE", "e $F $T"}},      {"hyp", {"HYPER.EXE", "-xo $F $T"}},
      {"lha", {"LHA.EXE", "e /m $F $T"}},   {"mdcd", {"MDCD.EXE", "e $F $T"}},
      {"zip", {"PKUNZIP.EXE", "-o $F $T"}}, {"sqz", {"SQUEEZ.EXE", "-o $F $T"}},
      {"zoo", {"ZOO.EXE", "eO $F $T"}},
  };
  // Going by the kinds, not by the map above, also checks those without a DOS program: they must
  // have an entry, with an empty program and template.
  for (const ReaderKind* kind : ArchiveKinds) {
    const UnpackerEntry* entry = UnpackerFor(table, kind->Name);
    ASSERT_NE(entry, nullptr) << kind->Name;
    auto builtIn = dos.find(kind->Name);
    EXPECT_EQ(entry->Program, builtIn == dos.end() ? "" : builtIn->second.first) << kind->Name;
    EXPECT_EQ(entry->FlatTemplate.str(), builtIn == dos.end() ? "" : builtIn->second.second)
        << kind->Name;
    EXPECT_EQ(entry->ExpectedExit, 0) << kind->Name;
    EXPECT_FALSE(entry->FromFile) << kind->Name;
  }
  // The loop above would not notice a misspelt name in the map, as it only looks up names of
  // kinds. This checks the other direction.
  for (const auto& [name, unpacker] : dos) EXPECT_NE(ArchiveKindNamed(name), nullptr) << name;
  EXPECT_EQ(UnpackerFor(table, ""), nullptr);
  EXPECT_EQ(UnpackerFor(table, "zip2"), nullptr);
  // The lookup goes by name alone; numbers are understood only in the lines of the file.
  EXPECT_EQ(UnpackerFor(table, "7"), nullptr);
  // This entry stands outside the kinds, and its template has no place for a target directory.
  EXPECT_EQ(table.VendInfo.Program, "PKUNZIP.EXE");
  EXPECT_EQ(table.VendInfo.FlatTemplate.str(), "-o $F");
}

// A line names its kind by the kind's public name, in any case, or by the
// number that has always stood for it.
TEST(UnpackerTable, ALineNamesItsKindByNameOrNumber) {
  UnpackerTable table;
  UnpackLimits limits;
  for (const ReaderKind* kind : ArchiveKinds) {
    // Puts back the built-in rows, which also clears the FromFile marks left by the kind before.
    // The check of the other kinds further down relies on that.
    SetBuiltInUnpackers(table);
    std::string byName = "by-name-" + std::string(kind->Name);
    EXPECT_TRUE(ApplyUnpackerLine(table, limits, std::string(kind->Name) + " 0 " + byName + " $F"))
        << kind->Name;
    EXPECT_EQ(UnpackerFor(table, kind->Name)->Program, byName);
    EXPECT_TRUE(UnpackerFor(table, kind->Name)->FromFile);
    std::string upper(kind->Name);
    // The cast is needed because toupper is undefined for a negative char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(ApplyUnpackerLine(table, limits, upper + " 3 upper $F $T")) << upper;
    EXPECT_EQ(UnpackerFor(table, kind->Name)->Program, "upper");
    EXPECT_EQ(UnpackerFor(table, kind->Name)->ExpectedExit, 3);
    // Row 0 marks a kind that has no number and can be named only by its name.
    if (kind->UnpackerRow == 0) continue;
    EXPECT_TRUE(
        ApplyUnpackerLine(table, limits, std::to_string(kind->UnpackerRow) + " 0 by-number $F"));
    EXPECT_EQ(UnpackerFor(table, kind->Name)->Program, "by-number") << kind->Name;
    // Only its own entry changed.
    for (const ReaderKind* other : ArchiveKinds) {
      // The FromFile mark shows a stray change even where two kinds happen to have the same
      // program.
      if (other != kind) {
        EXPECT_FALSE(UnpackerFor(table, other->Name)->FromFile) << other->Name;
      }
    }
  }
  SetBuiltInUnpackers(table);
}

// The template is split at blanks first, and the paths go in afterwards, so a path with a blank
// stays one argument: "-xifw=$T $F" gives exactly two, even with "/t u/" and "/a b/c". A second $F
// or $T in a template stays as text.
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

// A line holds a kind, the exit code expected, the program and the template. Blanks and tabs in
// any number separate the first three, and blanks at the end are dropped, as the line for row 2,
// arj, shows.
TEST(UnpackerFile, WellFormedLinesRedefineTheirRows) {
  UnpackerTable table;
  UnpackLimits limits;
  SetBuiltInUnpackers(table);
  EXPECT_TRUE(ApplyUnpackerLine(table, limits, "7 0 unzip -o -j -qq $F -d $T"));
  EXPECT_TRUE(ApplyUnpackerLine(table, limits, "2   1\tarj e -y $F $T   "));
  EXPECT_TRUE(ApplyUnpackerLine(table, limits, "vendinfo 0 /usr/bin/unzip -o $F"));
  // The highest exit code that is accepted; 256 is refused in the next test.
  EXPECT_TRUE(ApplyUnpackerLine(table, limits, "ace 255 x $F"));
  EXPECT_EQ(UnpackerFor(table, "zip")->Program, "unzip");
  EXPECT_EQ(UnpackerFor(table, "zip")->FlatTemplate.str(), "-o -j -qq $F -d $T");
  EXPECT_EQ(UnpackerFor(table, "arj")->ExpectedExit, 1);
  EXPECT_EQ(UnpackerFor(table, "arj")->FlatTemplate.str(), "e -y $F $T");
  EXPECT_EQ(UnpackerFor(table, "ace")->ExpectedExit, 255);
  EXPECT_EQ(table.VendInfo.Program, "/usr/bin/unzip");
  EXPECT_EQ(table.VendInfo.FlatTemplate.str(), "-o $F");
  // No line named arc, so its built-in row must have survived.
  EXPECT_EQ(UnpackerFor(table, "arc")->Program, "PAK.EXE");
}

TEST(UnpackerFile, MalformedLinesAreSkipped) {
  UnpackerTable table;
  UnpackLimits limits;
  // Two characters and 38 more make exactly 40, the longest template accepted.
  const std::string forty = "$F" + std::string(38, 'x');
  const char* lines[] = {
      ": 7 0 unzip $F",   // a comment
      "",                 //
      "0 0 unzip $F",     // no such row
      "10 0 unzip $F",    //
      "19 0 unzip $F",    //
      "21 0 unzip $F",    //
      "zip2 0 unzip $F",  // no kind of that name
      "unknown 0 x $F",   //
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
  SetBuiltInUnpackers(table);
  for (const char* line : lines) EXPECT_FALSE(ApplyUnpackerLine(table, limits, line)) << line;
  EXPECT_FALSE(ApplyUnpackerLine(table, limits, "7 0 unzip " + forty + "y"));  // 41 characters
  // The template is again 40 characters and blanks at its end would be dropped, but the line as a
  // whole has 300 characters, and that is what gets it refused.
  EXPECT_FALSE(ApplyUnpackerLine(table, limits, "7 0 unzip " + forty + std::string(250, ' ')));
  EXPECT_EQ(UnpackerFor(table, "zip")->Program, "PKUNZIP.EXE");
  // The same template passes without the blanks, so the two refusals before it were about length
  // and nothing else.
  EXPECT_TRUE(ApplyUnpackerLine(table, limits, "7 0 unzip " + forty));
}

TEST(UnpackerFile, AMalformedLineIsToldWithItsFileAndLine) {
  ScratchDir dir;
  const std::string file = dir.Write("SB_UNPACK.DAT",
                                     ": a comment\r\n"
                                     "\r\n"
                                     "   \r\n"
                                     "10 0 unzip $F\r\n"  // the old table's empty row
                                     "7 zero unzip $F\r\n"
                                     "LIMIT BYTES lots\r\n"
                                     "zipp 0 unzip $F\r\n"
                                     "7 0 unzip -o\r\n"
                                     "7\r\n"
                                     "LIMIT SIZE 5\r\n"
                                     "7 0 un\x1b[2Jzip\r\n"
                                     "arj 0 arj e -y $F $T\r\n");
  UnpackerTable table;
  UnpackLimits limits;
  SetBuiltInUnpackers(table);
  std::vector<std::string> problems;
  LoadUnpackerFile(table, limits, file, false, &problems);
  const std::string at = file + ":";
  const std::vector<std::string> expected = {
      at + "5: \"7 zero unzip $F\": the exit code \"zero\" is no number from 0 to 255; the line "
           "is skipped",
      at + "6: \"LIMIT BYTES lots\": \"lots\" is no amount (a whole number of 1 or more, K, M or G "
           "after it); the line is skipped",
      at + "7: \"zipp 0 unzip $F\": no kind of archive is called \"zipp\" (zip, arj, lha, ..., see "
           "SB_UNPACK.DAT's head; or its number); the line is skipped",
      at + "8: \"7 0 unzip -o\": the arguments do not hold $F, the archive; the line is skipped",
      at + "9: \"7\": a row needs an exit code, a program and arguments holding $F (or \"-\" to "
           "take the row away); the line is skipped",
      at + "10: \"LIMIT SIZE 5\": LIMIT SIZE names no limit (a whole number of 1 or more, K, M or "
           "G after it); the line is skipped",
  };
  ASSERT_EQ(problems.size(), expected.size() + 1);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(problems[i], expected[i]);
  // The line's own bytes reach the sysop's terminal harmless.
  EXPECT_EQ(problems.back().find('\x1b'), std::string::npos) << problems.back();
  EXPECT_EQ(UnpackerFor(table, "zip")->Program, "PKUNZIP.EXE");
  // The last line of the file is valid and must take effect in spite of the bad ones before it.
  EXPECT_EQ(UnpackerFor(table, "arj")->Program, "arj");
  EXPECT_EQ(limits.Bytes, UnpackLimits{}.Bytes);
}

// The sysop's own file goes over the shipped one kind by kind: the rows it
// names are its own, the others stay the shipped ones (and stay shipped,
// which leaves their kinds to the describer's own unpacking), and "-"
// takes a row away.
TEST(UnpackerFile, TheSysopsOwnFileAddsToTheShippedRows) {
  ScratchDir dir;
  const std::string shipped = dir.Write("shipped/SB_UNPACK.DAT",
                                        "LIMIT FILES 100\r\n"
                                        "7 0 unzip -o -j -qq $F -d $T\r\n"
                                        "16 0 unar -o $T $F\r\n"
                                        "17 0 unar -o $T $F\r\n"
                                        "VENDINFO 0 unzip -o -j -qq $F\r\n");
  const std::string own = dir.Write("own/SB_UNPACK.DAT",
                                    "LIMIT BYTES 1M\r\n"
                                    "lha 0 /opt/lha x $F\r\n"
                                    "sq -\r\n");
  UnpackerTable table;
  UnpackLimits limits;
  SetBuiltInUnpackers(table);
  // The shipped file is given first and the sysop's second, and the later one wins. Neither holds
  // a malformed line, so no problems may come back.
  EXPECT_TRUE(LoadUnpackerFiles(table, limits, shipped, own).empty());
  EXPECT_EQ(UnpackerFor(table, "lha")->Program, "/opt/lha");
  EXPECT_FALSE(UnpackerFor(table, "lha")->Shipped);
  // Row 16 of the shipped file is lbr, which the sysop's file doesn't mention.
  EXPECT_EQ(UnpackerFor(table, "lbr")->Program, "unar");
  EXPECT_TRUE(UnpackerFor(table, "lbr")->Shipped);
  EXPECT_EQ(UnpackerFor(table, "zip")->Program, "unzip");
  EXPECT_TRUE(UnpackerFor(table, "zip")->Shipped);
  EXPECT_EQ(table.VendInfo.Program, "unzip");
  // The shipped file gave this kind unar as row 17; the "-" leaves an entry with no program, and
  // the built-in one does not return.
  EXPECT_EQ(UnpackerFor(table, "sq")->Program, "");
  // Named in neither file, so the DOS program stays.
  EXPECT_EQ(UnpackerFor(table, "dwc")->Program, "DWC.EXE");
  // Limits are merged one at a time as well: the files come from the shipped file, the bytes from
  // the sysop's.
  EXPECT_EQ(limits.Files, 100u);
  EXPECT_EQ(limits.Bytes, 1u << 20);
}

TEST(UnpackerFile, IsReadBesideSorbelDat) {
  UnpackerTable table;
  UnpackLimits limits;
  ScratchDir dir;
  // The byte 0x1A ends the file as it did under DOS, so the row for zip behind it is never read.
  // The text is split there because a hex escape runs on through any hex digits, and the 7 would
  // become part of it.
  dir.Write("SB_UNPACK.DAT",
            ": comment\r\n"
            "5 0 lha -xifw=$T $F\r\n"
            "bad line\r\n"
            "5 0 jlha -xifw=$T $F\r\n"  // the last line for a row wins
            "9 0 unar -o $T $F\x1A"
            "7 0 after-ctrl-z $F\r\n");
  // Must be set before InitUnpackerTable runs, which finds the file through it.
  ScopedEnv sorbel("SORBEL", dir.path());
  InitUnpackerTable(table, limits);
  EXPECT_EQ(UnpackerFor(table, "lha")->Program, "jlha");
  EXPECT_EQ(UnpackerFor(table, "zoo")->Program, "unar");
  EXPECT_EQ(UnpackerFor(table, "zip")->Program, "PKUNZIP.EXE");
  EXPECT_EQ(UnpackerFor(table, "dwc")->Program, "DWC.EXE");
}

// Three places hold a file at some point: the user's settings, the system's, and the directory of
// SORBEL.DAT, tried in that order. Each has a different program for lha, so the program found
// tells which file was read.
TEST(UnpackerFile, AUsersOrTheSystemsOwnFileComesBeforeTheOneBesideSorbelDat) {
  UnpackerTable table;
  UnpackLimits limits;
  ScratchDir data, config, system;
  data.Write("SORBEL.DAT", "TXT Text\r\n");
  data.Write("SB_UNPACK.DAT", "5 0 lha -xifw=$T $F\r\n7 0 unzip -o -j -qq $F -d $T\r\n");
  ScopedEnv sorbel("SORBEL", data.path());
  ScopedEnv configHome("XDG_CONFIG_HOME", config.path());
  // This setting outlives the test unless it is taken back, which the last line does; otherwise
  // later tests would look in a directory of this one.
  host::OverrideSystemSettingsDir(system.path() + "/");
  std::string systemFile = system.Write("SB_UNPACK.DAT", "5 0 jlha -xifw=$T $F\r\n");
  // The user's directory is still empty here, so the system's file is the first one found.
  InitUnpackerTable(table, limits);
  EXPECT_EQ(UnpackerFor(table, "lha")->Program, "jlha");
  // One file is read, not the rows of all of them.
  EXPECT_EQ(UnpackerFor(table, "zip")->Program, "PKUNZIP.EXE");
  // The user's own file, without a SORBEL.DAT beside it, comes first.
  std::string userFile = config.Write("sorbel/SB_UNPACK.DAT", "5 0 /opt/lha/bin/lha x $F\r\n");
  InitUnpackerTable(table, limits);
  EXPECT_EQ(UnpackerFor(table, "lha")->Program, "/opt/lha/bin/lha");
  std::filesystem::remove(userFile);
  std::filesystem::remove(systemFile);
  // With both other files removed, the one beside SORBEL.DAT is used at last, and its row for zip
  // appears for the first time.
  InitUnpackerTable(table, limits);
  EXPECT_EQ(UnpackerFor(table, "lha")->Program, "lha");
  EXPECT_EQ(UnpackerFor(table, "zip")->Program, "unzip");
  host::OverrideSystemSettingsDir("");
}

TEST(UnpackerFile, LimitLinesSetTheLimitsAndTheEnvironmentHasTheLastWord) {
  UnpackerTable table;
  UnpackLimits limits;
  ScratchDir dir;
  dir.Write("SB_UNPACK.DAT",
            "LIMIT files 50\r\n"
            "LIMIT BYTES 2M\r\n"
            "LIMIT SECONDS 0\r\n"  // no limit of 0: the line is skipped
            "7 0 unzip -o -j -qq $F -d $T\r\n");
  ScopedEnv sorbel("SORBEL", dir.path());
  ScopedEnv bytes("SB_LIMIT_BYTES", "3m");
  // The variable is already set, so its 3m must replace the 2M read from the file. The limit on
  // files, with no variable set here, keeps the file's 50.
  InitUnpackerTable(table, limits);
  EXPECT_EQ(limits.Files, 50u);
  EXPECT_EQ(limits.Bytes, 3u << 20);
  EXPECT_EQ(limits.Seconds, UnpackLimits{}.Seconds);
  EXPECT_EQ(UnpackerFor(table, "zip")->Program, "unzip");
}

TEST(UnpackerFile, TheShippedLimitsAreTheBuiltInOnes) {
  UnpackerTable table;
  // Starting from 1 everywhere makes a missing line visible: a limit the shipped file does not set
  // would stay at 1 and differ from the default.
  UnpackLimits limits = {1, 1, 1, 1, 1};
  LoadUnpackerFile(table, limits, std::string(SB_SOURCE_DIR) + "/data/SB_UNPACK.DAT");
  const UnpackLimits builtIn;
  EXPECT_EQ(limits.Bytes, builtIn.Bytes);
  EXPECT_EQ(limits.Files, builtIn.Files);
  EXPECT_EQ(limits.Seconds, builtIn.Seconds);
  EXPECT_EQ(limits.ImportBytes, builtIn.ImportBytes);
  EXPECT_EQ(limits.ImportLines, builtIn.ImportLines);
}

TEST(UnpackerFile, TheShippedFileUsesDebiansProgramsWhereThereAreAny) {
  UnpackerTable table;
  UnpackLimits limits;
  // The built-in rows go in first, so a kind the shipped file leaves out keeps its DOS program,
  // such as SQUEEZ.EXE for sqz. An empty name in the map means that neither source has a program.
  SetBuiltInUnpackers(table);
  LoadUnpackerFile(table, limits, std::string(SB_SOURCE_DIR) + "/data/SB_UNPACK.DAT");
  const std::map<std::string_view, std::string> programs = {
      {"zip", "unzip"},   {"arj", "arj"},       {"lha", "lha"},     {"sqz", "SQUEEZ.EXE"},
      {"arc", "unar"},    {"hyp", "HYPER.EXE"}, {"dwc", "DWC.EXE"}, {"mdcd", "MDCD.EXE"},
      {"zoo", "unar"},    {"rar", "unar"},      {"ace", "unace"},   {"7z", "7z"},
      {"cab", "7z"},      {"lbr", "unar"},      {"ha", ""},         {"sq", "unar"},
      {"crunch", "unar"}, {"szdd", ""},         {"kwaj", ""},       {"uc2", ""},
  };
  for (const ReaderKind* kind : ArchiveKinds) {
    auto program = programs.find(kind->Name);
    // A new kind of archive fails here until it gets a line in the map, even if that line says it
    // has no program.
    ASSERT_NE(program, programs.end()) << kind->Name << ": which program unpacks it?";
    EXPECT_EQ(UnpackerFor(table, kind->Name)->Program, program->second) << kind->Name;
  }
  // 7z unpacks flat, answers every question and never waits for a password.
  for (std::string_view kind : {"7z", "cab"})
    EXPECT_EQ(UnpackerFor(table, kind)->FlatTemplate.str(), "e -y -p- -bd -o$T -- $F") << kind;
  EXPECT_EQ(table.VendInfo.Program, "unzip");
}

// Each file is placed to catch one mistake. cwd/tool and cwd/unzip would be found through an empty
// entry or ".", and cwd/cwd/only through the relative entry "cwd", once cwd is the current
// directory.
TEST(FindProgram, LooksAlongPathOnlyNeverInTheCurrentDirectory) {
  ScratchDir dir;
  for (const char* sub : {"cwd", "p1", "p2", "p3/tool"})
    std::filesystem::create_directories(dir / sub);
  dir.Write("p2/tool", "");
  dir.Write("p3/other", "");
  dir.Write("cwd/tool", "");
  dir.Write("cwd/unzip", "");
  dir.Write("cwd/cwd/only", "");
  // Empty and relative entries would name the current directory (where
  // uploads arrive) or one below it.
  ScopedEnv path("PATH", "::.:cwd:" + dir / "p1" + ":" + dir / "p3" + ":" + dir / "p2/");
  // Entered only now, because the relative entries of PATH have a meaning only from inside this
  // directory.
  sbtest::ScopedCurrentDir here(dir / "cwd");
  // p3/tool is a directory and does not count.
  EXPECT_EQ(FindProgram("tool"), dir / "p2/tool");
  // p1 comes earlier in PATH but is empty, so the search has to go on past a directory without the
  // program.
  EXPECT_EQ(FindProgram("other"), dir / "p3/other");
  EXPECT_EQ(FindProgram("unzip"), "");
  EXPECT_EQ(FindProgram("only"), "");
  EXPECT_EQ(FindProgram("none"), "");
  // An empty name must not match a directory of PATH itself.
  EXPECT_EQ(FindProgram(""), "");
  // A name holding '/' is a path and is used as it is given.
  EXPECT_EQ(FindProgram(dir / "p3/other"), dir / "p3/other");
  // The same file was passed over when only its name was given; the "./" asks for it openly. A
  // path is still checked, so a missing one gives an empty result.
  EXPECT_EQ(FindProgram("./tool"), "./tool");
  EXPECT_EQ(FindProgram("./missing"), "");
}

}  // namespace
}  // namespace sb
