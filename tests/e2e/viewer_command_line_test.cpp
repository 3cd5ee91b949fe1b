// nc_sb's command line where no window opens: the help text, and a start
// without a usable terminal.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace sbtest {
namespace {

// Covers five ways of asking for the older help text, among them a bare "?" that wins even with a
// file name after it. Each run must end with code 0 and write to standard output alone, so that
// the text can be piped.
TEST(ViewerCommandLine, NoParameterOrAHelpRequestPrintsTheHelpTextWithoutATerminal) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"/?"}, {"/h"}, {"/H"}, {"?", "FILE.ZIP"}}) {
    RunOutput run = RunCommand(BinaryPath("nc_sb"), args, {"TERM="});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // The closing line compared below is 27 characters long, newlines included. Fewer characters
    // than that would make size() - 27 wrap round and substr throw, so this check is fatal to the
    // test.
    ASSERT_GT(run.out.size(), 26u);
    // rfind with position 0 looks for a match at the very start only, so a result of 0 means
    // "begins with". The other tests here use the same form.
    EXPECT_EQ(run.out.rfind("NC_SB ", 0), 0u) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - 27), "\n\nSyntax: NC_SB <FileSpec>\n") << run.out;
  }
}

// Without a terminal to draw on, or with one that cannot place the cursor,
// the viewer says so in one line instead of drawing into a pipe.
TEST(ViewerCommandLine, AFileSpecWithoutATerminalEndsWithOneLine) {
  // The file really exists, so the failure expected below can only come from the terminal and not
  // from a missing path.
  ScratchDir dir;
  std::string file = dir.Write("NOTE.TXT", "x");
  // An empty name, a name no terminal database should know, and "dumb", which is a known terminal
  // but has no cursor positioning.
  for (const char* term : {"TERM=", "TERM=no-such-terminal-here", "TERM=dumb"}) {
    RunOutput run = RunCommand(BinaryPath("nc_sb"), {file}, {term});
    EXPECT_EQ(run.exitCode, 1) << term;
    EXPECT_EQ(run.out, "") << term;
    EXPECT_EQ(run.err.rfind("nc_sb: ", 0), 0u) << run.err;
    // The first newline must also be the last character, which means exactly one line. An empty
    // text would pass this line, as size() - 1 wraps to npos, the value find then returns; the
    // prefix check before it rules that out.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

// The dash forms print a usage text beginning "Usage:", not the "NC_SB " text that "/h" gives.
// Requiring both outputs to be equal lets the prefix check on the short form cover the long one
// too.
TEST(ViewerCommandLine, DashHIsHelp) {
  RunOutput shortForm = RunCommand(BinaryPath("nc_sb"), {"-h"}, {"TERM="});
  RunOutput longForm = RunCommand(BinaryPath("nc_sb"), {"--help"}, {"TERM="});
  EXPECT_EQ(shortForm.exitCode, 0);
  EXPECT_EQ(shortForm.out.rfind("Usage: nc_sb FILESPEC\n", 0), 0u) << shortForm.out;
  EXPECT_EQ(shortForm.out, longForm.out);
  EXPECT_EQ(shortForm.err, "");
}

// Code 2 marks a command line that was refused, as against code 1 for a run that could not do its
// work. The cases put the bad option alone, inside a cluster of short options, and after a valid
// long option.
TEST(ViewerCommandLine, AnUnknownOptionEndsWithCodeTwoAndTheSynopsis) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-x"}, {"--bogus"}, {"-px", "FILE"}, {"--print", "--nonsense", "FILE"}}) {
    RunOutput run = RunCommand(BinaryPath("nc_sb"), args, {"TERM="});
    EXPECT_EQ(run.exitCode, 2) << args[0];
    EXPECT_EQ(run.out, "") << args[0];
    // The prefix stops at the opening quote because the word that follows differs from case to
    // case; the exact wording is compared in the table of the next test.
    EXPECT_EQ(run.err.rfind("nc_sb: unknown option '", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("\nUsage: nc_sb FILESPEC\n       nc_sb --print [OPTION]... FILE...\n"),
              std::string::npos)
        << run.err;
  }
}

// Every message of a run without a window starts "nc_sb: " and names what
// it is about as it was given: the word of the command line, or the path
// with the system's reason.
TEST(ViewerCommandLine, EachMessageNamesTheWordOrThePathAndTheReason) {
  ScratchDir dir;
  // These four bytes match no known kind, so a successful run has a short, fixed answer: "Unknown
  // filetype. No information."
  const std::string note = dir.Write("NOTE.TXT", "\x01\x02\xff\xff");
  const std::string gone = dir / "GONE.ZIP";
  const std::string synopsis = "Usage: nc_sb FILESPEC\n       nc_sb --print [OPTION]... FILE...\n";
  const std::string noteLine = note + ": Unknown filetype. No information.\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int code;
  };
  // Errors in the command line give code 2 and the synopsis. A list that cannot be read also gives
  // 2, but without the synopsis, and a FILE that cannot be read gives 1. A missing file does not
  // stop the run: "-b" with gone and note still prints note's line and ends with 1. With --json
  // the failure goes into the record on standard output, and standard error stays empty.
  const Case cases[] = {
      {{"--print", "-xyz"}, "", "nc_sb: unknown option '-xyz'\n" + synopsis, 2},
      {{"-xyz"}, "", "nc_sb: unknown option '-xyz'\n" + synopsis, 2},
      {{"-px", note}, "", "nc_sb: unknown option '-x' in '-px'\n" + synopsis, 2},
      {{"-p", "--bogus", note}, "", "nc_sb: unknown option '--bogus'\n" + synopsis, 2},
      {{"--print=yes", note}, "", "nc_sb: option '--print' takes no value\n" + synopsis, 2},
      {{"-p", "-j"}, "", "nc_sb: option '-j' needs a value\n" + synopsis, 2},
      {{"-rj"}, "", "nc_sb: option '-j' needs a value\n" + synopsis, 2},
      {{"--files-from"}, "", "nc_sb: option '--files-from' needs a value\n" + synopsis, 2},
      {{"--json"},
       "",
       "nc_sb: --json needs a FILE to examine (- for standard input) or --files-from=LIST\n" +
           synopsis,
       2},
      {{"-r", "--json"},
       "",
       "nc_sb: --recursive needs a FILE to examine (- for standard input) or "
       "--files-from=LIST\n" +
           synopsis,
       2},
      {{"-b"},
       "",
       "nc_sb: --brief needs a FILE to examine (- for standard input) or --files-from=LIST\n" +
           synopsis,
       2},
      {{"-b", "--json", note},
       "",
       "nc_sb: --brief and --json cannot be given together\n" + synopsis,
       2},
      {{"-b", "--deep", note},
       "",
       "nc_sb: --brief and --deep cannot be given together\n" + synopsis,
       2},
      {{"--files-from=-", "-"},
       "",
       "nc_sb: standard input cannot be both the list (--files-from=-) and a FILE (-)\n" + synopsis,
       2},
      {{"--files-from=" + dir / "NO.LST"},
       "",
       "nc_sb: cannot read the list " + dir / "NO.LST" + ": No such file or directory\n",
       2},
      {{"-p", gone}, "", "nc_sb: " + gone + ": No such file or directory\n", 1},
      {{"-r", gone}, "", "nc_sb: " + gone + ": No such file or directory\n", 1},
      {{"-p", note + "/x"}, "", "nc_sb: " + note + "/x: Not a directory\n", 1},
      {{"-b", gone, note}, noteLine, "nc_sb: " + gone + ": No such file or directory\n", 1},
      {{"--json", gone},
       "{\"version\":1,\"path\":\"" + gone +
           "\",\"what\":\"missing\",\"error\":\"No such file or directory\"}\n",
       "",
       1},
      {{"-b", note}, noteLine, "", 0},
      // Standard input is /dev/null here.
      {{"-b", "-"}, "-: Empty file.\n", "", 0},
      {{"-p", "-"}, "\n -:\n    Empty file.\n", "", 0},
  };
  for (const Case& c : cases) {
    // The arguments joined by spaces label each failure, since the table's rows have no names of
    // their own.
    std::string line;
    for (const std::string& arg : c.args) line += " " + arg;
    RunOutput run =
        RunCommand(BinaryPath("nc_sb"), c.args, {"TERM=", "SORBEL=" + dir.path()}, dir.path());
    // Both streams are compared whole, so an extra line on either one fails the case.
    EXPECT_EQ(run.out, c.out) << line;
    EXPECT_EQ(run.err, c.err) << line;
    EXPECT_EQ(run.exitCode, c.code) << line;
  }
}

TEST(ViewerCommandLine, AFileNamedLikeAnOptionIsReachedAfterTheEndOfOptionsOrByItsPath) {
  ScratchDir dir;
  dir.Write("-x", "\x01\x02\xff\xff");
  // The heading shows the bare name. That is why the same text is expected for "-x" after "--" and
  // for "./-x".
  const std::string expected = "\n -x:\n    Unknown filetype. No information.\n";
  // The scratch directory is also the working directory; without that the relative names "-x" and
  // "./-x" would not lead to the file.
  RunOutput afterEnd = RunCommand(BinaryPath("nc_sb"), {"--print", "--", "-x"},
                                  {"SORBEL=" + dir.path()}, dir.path());
  EXPECT_EQ(afterEnd.exitCode, 0) << afterEnd.err;
  EXPECT_EQ(afterEnd.out, expected);
  RunOutput byPath =
      RunCommand(BinaryPath("nc_sb"), {"-p", "./-x"}, {"SORBEL=" + dir.path()}, dir.path());
  EXPECT_EQ(byPath.exitCode, 0) << byPath.err;
  EXPECT_EQ(byPath.out, expected);
  // After the first file every word is a file.
  RunOutput later =
      RunCommand(BinaryPath("nc_sb"), {"-p", "./-x", "-x"}, {"SORBEL=" + dir.path()}, dir.path());
  // Code 0 shows that the last "-x" was not refused as an unknown option, which would give 2. The
  // "==> -x <==" line shows that it was examined as a file.
  EXPECT_EQ(later.exitCode, 0) << later.err;
  EXPECT_NE(later.out.find("==> -x <=="), std::string::npos) << later.out;
}

// --print needs no terminal, so TERM=dumb (an editor's shell, a previewer)
// changes nothing.
TEST(ViewerCommandLine, PrintWorksOnADumbTerminal) {
  // The run with an empty TERM is the yardstick. Both runs fix the time zone to UTC, so that the
  // listed times do not depend on the machine.
  RunOutput plain = RunCommand(
      BinaryPath("nc_sb"), {"--print", SB_SOURCE_DIR "/samples/SAMPLE.ZIP"}, {"TERM=", "TZ=UTC"});
  RunOutput dumb = RunCommand(BinaryPath("nc_sb"), {"--print", SB_SOURCE_DIR "/samples/SAMPLE.ZIP"},
                              {"TERM=dumb", "TZ=UTC"});
  EXPECT_EQ(dumb.exitCode, 0) << dumb.err;
  EXPECT_EQ(dumb.err, "");
  EXPECT_EQ(dumb.out, plain.out);
  // Equal outputs alone would also be met by two empty ones, so a member's name must appear as
  // well.
  EXPECT_NE(dumb.out.find("README.TXT"), std::string::npos) << dumb.out;
}

}  // namespace
}  // namespace sbtest
