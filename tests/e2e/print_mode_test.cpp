/*
 * Runs nc_sb as a separate program and compares its exit code, standard output and standard error
 * with the expected text. The fixture writes a two-record SORBEL.DAT into a scratch directory, and
 * its Print helper names that directory in the SORBEL variable, so descriptions come from known
 * records. The tests for help, version and an empty SORBEL call RunCommand themselves and bypass
 * that helper.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using sbtest::RunCommand;
using sbtest::ScratchDir;

class PrintModeTest : public ::testing::Test {
 protected:
  // The space after \xE9 belongs to the XYZ description: it is why the expected output further
  // down has two spaces before "(?)".
  void SetUp() override { dir_.Write("SORBEL.DAT", "TXT Plain text\r\nXYZ \x82t\xE9 \r\n"); }
  sbtest::RunOutput Print(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--print"};
    all.insert(all.end(), args.begin(), args.end());
    return RunCommand(sbtest::BinaryPath("nc_sb"), all, {"SORBEL=" + dir_.path()});
  }
  ScratchDir dir_;
};

TEST_F(PrintModeTest, PrintsTheFileInfoLines) {
  // Four bytes are too few for a text and match no other kind, so the
  // extension decides.
  std::string file = dir_.Write("NOTE.TXT", "note");
  auto run = Print({file});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "\n NOTE.TXT:\n    Plain text (?)\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(PrintModeTest, UnknownFilesAndCodePageText) {
  auto run =
      Print({dir_.Write("BLOB.QQQ", "\x01\x02\xff\xff"), dir_.Write("A.XYZ", "\x01\x02\xff\xff")});
  EXPECT_EQ(run.exitCode, 0);
  // Two arguments bring the "==> path <==" headings, which the single-file run above lacks.
  EXPECT_EQ(run.out, "==> " + dir_ / "BLOB.QQQ" +
                         " <==\n\n BLOB.QQQ:\n    Unknown filetype. No information.\n"
                         "\n==> " +
                         dir_ / "A.XYZ" + " <==\n\n A.XYZ:\n    \u00E9t\u0398  (?)\n");
}

TEST_F(PrintModeTest, MissingFilesAreReportedAndTheRestPrinted) {
  std::string file = dir_.Write("NOTE.TXT", "note");
  auto run = Print({dir_ / "GONE.TXT", file});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "nc_sb: " + dir_ / "GONE.TXT" + ": No such file or directory\n");
  // The heading stays though only one file could be printed: it depends on how many names were
  // given.
  EXPECT_EQ(run.out, "==> " + file + " <==\n\n NOTE.TXT:\n    Plain text (?)\n");
}

TEST_F(PrintModeTest, HelpAndVersionGoToStandardOutput) {
  auto help = RunCommand(sbtest::BinaryPath("nc_sb"), {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--print"), std::string::npos);
  auto version = RunCommand(sbtest::BinaryPath("nc_sb"), {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("nc_sb ", 0), 0u);
}

TEST_F(PrintModeTest, FindsItsOwnSorbelDatWithoutTheVariable) {
  std::string file = dir_.Write("PROGRAM.EXE_", "x");
  auto run = RunCommand(sbtest::BinaryPath("nc_sb"),
                        {"-p", dir_.Write("README.TXT", "\x01\x02\xff\xff")}, {"SORBEL="});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("(?)"), std::string::npos) << run.out;
}

}  // namespace
