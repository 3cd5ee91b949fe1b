// Names as hostile input, run as the program: a name list that never ends
// or is mostly a hole costs bounded memory and ends, and names that hold a
// C1 or a bidirectional control are shown escaped in every output, files
// and archive members alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using sbtest::RunCommand;
using sbtest::RunOutput;
using sbtest::ScratchDir;

std::string Nc() {
  return sbtest::BinaryPath("nc_sb");
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// nc_sb with a memory bound far below what holding the list would take,
// killed should it never end: the exit status tells which ended it (137
// for the kill, 134 or a signal for memory it could not have).
RunOutput Bounded(const std::string& args) {
  return RunCommand("/bin/sh", {"-c", "ulimit -v 262144; exec timeout -s KILL 120 " + Quoted(Nc()) +
                                          " -j 2 " + args});
}

// /dev/zero as a list of lines is one line without end, as a NUL-separated
// list endless empty names; a sparse file is a hole of gigabytes between
// two names. Each run ends by itself, told why, after the names before.
TEST(HostileNamesTest, AnEndlessOrSparseListEndsWithBoundedMemory) {
  if (sbtest::SanitizedBuild) GTEST_SKIP() << "the sanitizers' own memory hides the program's";
  ScratchDir dir;
  std::string file = dir.Write("A.TXT", "text\r\n");
  std::string sparse = dir / "sparse";
  for (bool nul : {false, true}) {
    SCOPED_TRACE(nul ? "-0" : "lines");
    std::string end = nul ? "\\0" : "\\n";
    std::string zero = nul ? "-0 --files-from=/dev/zero" : "--files-from=/dev/zero";
    RunOutput endless = Bounded(zero);
    EXPECT_EQ(endless.exitCode, 1) << endless.err;
    EXPECT_NE(
        endless.err.find("nc_sb: the list /dev/zero holds more than 1 MiB without a name from " +
                         std::string(nul ? "name" : "line") + " 1 on: the rest is not read\n"),
        std::string::npos)
        << endless.err;
    RunOutput fromInput = Bounded(std::string(nul ? "-0 " : "") + "--files-from=- < /dev/zero");
    EXPECT_EQ(fromInput.exitCode, 1) << fromInput.err;
    RunOutput make = RunCommand(
        "/bin/sh", {"-c", "printf '%s" + end + "' " + Quoted(file) + " > " + Quoted(sparse) +
                              " && truncate -s +4G " + Quoted(sparse) + " && printf '" + end +
                              "%s" + end + "' " + Quoted(file) + " >> " + Quoted(sparse)});
    ASSERT_EQ(make.exitCode, 0) << make.err;
    RunOutput holed = Bounded(std::string(nul ? "-0 " : "") + "--files-from=" + Quoted(sparse));
    EXPECT_EQ(holed.exitCode, 1) << holed.err;
    EXPECT_EQ(holed.out, "==> " + file + " <==\n\n A.TXT:\n    ASCII file\n");
    EXPECT_NE(holed.err.find(" holds more than 1 MiB without a name from "), std::string::npos)
        << holed.err;
  }
}

std::string Utf8(char32_t c) {
  std::string out;
  sb::AppendUtf8(out, c);
  return out;
}

// A file and a ZIP member (marked UTF-8) named with each character, shown
// by --print and --json: the hidden controls escaped as each output
// escapes its control bytes, a neighbour as itself.
TEST(HostileNamesTest, HiddenControlsInFileAndMemberNamesAreEscapedInEveryOutput) {
  struct Case {
    char32_t c;
    std::string heading;  // \xNN for each byte, or the character
    std::string json;
    std::string listing;
  };
  const Case cases[] = {
      {0x0085, "\\xc2\\x85", "\\u0085", "?"},
      {0x009B, "\\xc2\\x9b", "\\u009b", "?"},
      {0x061C, "\\xd8\\x9c", "\\u061c", "?"},
      {0x200E, "\\xe2\\x80\\x8e", "\\u200e", "?"},
      {0x200F, "\\xe2\\x80\\x8f", "\\u200f", "?"},
      {0x202A, "\\xe2\\x80\\xaa", "\\u202a", "?"},
      {0x202E, "\\xe2\\x80\\xae", "\\u202e", "?"},
      {0x2066, "\\xe2\\x81\\xa6", "\\u2066", "?"},
      {0x2069, "\\xe2\\x81\\xa9", "\\u2069", "?"},
      {0x00E9, Utf8(0xE9), Utf8(0xE9), Utf8(0xE9)},
      {0x2010, Utf8(0x2010), Utf8(0x2010), Utf8(0x2010)},
  };
  ScratchDir dir;
  std::vector<std::string> names;
  std::string members;
  for (const Case& c : cases) {
    std::string name = "a" + Utf8(c.c) + "TXT.EXE";
    names.push_back(dir.Write(name, "text\r\n"));
    members += name + '\n';
  }
  std::string zip = dir / "names.zip";
  std::string memberList = dir.Write("members", members);
  RunOutput made =
      RunCommand("/usr/bin/python3",
                 {"-c",
                  "import sys, zipfile\n"
                  "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                  "    for name in open(sys.argv[2], encoding='utf-8').read().split('\\n')[:-1]:\n"
                  "        z.writestr(zipfile.ZipInfo(name, (1994, 8, 15, 12, 30, 44)), 'x')\n",
                  zip, memberList});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::vector<std::string> args = {"--print"};
  args.insert(args.end(), names.begin(), names.end());
  args.push_back(zip);
  RunOutput print = RunCommand(Nc(), args);
  EXPECT_EQ(print.exitCode, 0) << print.err;
  args[0] = "--json";
  RunOutput json = RunCommand(Nc(), args);
  EXPECT_EQ(json.exitCode, 0) << json.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.c));
    EXPECT_NE(print.out.find("==> " + dir.path() + "/a" + c.heading + "TXT.EXE <==\n"),
              std::string::npos);
    EXPECT_NE(print.out.find(" a" + c.listing + "TXT.EXE    \n"), std::string::npos);
    EXPECT_NE(json.out.find("\"path\":\"" + dir.path() + "/a" + c.json + "TXT.EXE\""),
              std::string::npos);
    EXPECT_NE(json.out.find("{\"name\":\"a" + c.json + "TXT.EXE\""), std::string::npos);
    if (c.listing == "?") {
      EXPECT_EQ(print.out.find(Utf8(c.c)), std::string::npos);
      EXPECT_EQ(json.out.find(Utf8(c.c)), std::string::npos);
    }
  }
}

}  // namespace
