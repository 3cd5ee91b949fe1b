// nc_sb --test: every member decoded and its check value compared. The
// listing keeps its lines as they are without --test; the test adds a
// Tested line and a line for each member that did not test OK, a "test"
// object per member in --json, and its own exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using sbtest::FixturePath;
using sbtest::RunCommand;
using sbtest::RunOutput;
using sbtest::ScratchDir;

// An absolute path outside the fixtures. The cases that use it are added only when haveShared_ is
// true, so the tests also run where the directory does not exist.
const std::string SharedMethods = "/work/shared/methods/";

// The fixed time zone keeps the output the same on every machine.
RunOutput Nc(std::vector<std::string> args) {
  return RunCommand(sbtest::BinaryPath("nc_sb"), args, {"TZ=UTC"});
}

// Makes a damaged or odd archive from a good fixture: the bytes are read, changed in memory and
// written to the scratch directory under the new name, so the fixture stays as it is. Returns the
// path of the copy.
std::string Patched(const ScratchDir& dir, const std::string& fixture, const std::string& name,
                    void (*change)(std::string&)) {
  std::string bytes = sbtest::ReadFile(FixturePath(fixture));
  change(bytes);
  return dir.Write(name, bytes);
}

// Changes one byte a third of the way into the first member's compressed data and leaves the
// headers alone, so the member is still listed and only decoding it can show the damage. It relies
// on the local header at offset 0 holding the real compressed size.
void FlipDeflate(std::string& bytes) {
  auto u16 = [&](std::size_t at) {
    // Little-endian, through unsigned char: a plain char of 0x80 or more could be negative and
    // would set all the higher bits of the result.
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
  };
  // The local header has 30 fixed bytes, then the name (its length at 26) and the extra field (its
  // length at 28). With a 5-byte name, no extra field and 300 compressed bytes, the data starts at
  // 35 and byte 135 is changed.
  std::size_t data = 30 + u16(26) + u16(28);
  bytes[data + (u16(18) | (u16(20) << 16)) / 3] ^= 0x5A;
}

// Method 97 (WavPack), which no decoder here reads.
void MakeUnknownMethod(std::string& bytes) {
  // The method is stored twice, in the local header and in the central directory, and both have to
  // agree. The search finds the first central entry, so only the first member changes and the
  // other still tests OK. The archive must contain such an entry: the search result is used
  // unchecked.
  sbtest::PutU16(bytes, 8, 97);
  sbtest::PutU16(bytes, bytes.find(std::string("PK\x01\x02", 4)) + 10, 97);
}

// Gives each test fresh copies of the two altered archives and a text file that is no archive. One
// file found under SharedMethods stands for the whole directory.
class PrintTestOptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    flipped_ = Patched(dir_, "decode/deflate.zip", "FLIPPED.ZIP", FlipDeflate);
    unknown_ = Patched(dir_, "archive/stored.zip", "M97.ZIP", MakeUnknownMethod);
    text_ = dir_.Write("NOTE.TXT", "just a line of text\n");
    haveShared_ = fs::exists(SharedMethods + "arj/wrongcrc32.arj");
  }
  ScratchDir dir_;
  std::string flipped_, unknown_, text_;
  bool haveShared_ = false;
};

// The lines after the listing's property lines that --test adds.
std::string TestLines(const std::string& out) {
  // Takes everything from the first Tested line to the end, so it suits the output of a single
  // file. The result is empty when nothing was tested.
  std::size_t at = out.find(" Tested    : ");
  return at == std::string::npos ? "" : out.substr(at);
}

// Runs each file without the test, with -t and with --test. The exit status is 0 when all members
// are OK or there are none, 1 for a bad CRC or damage, and 3 when members could only not be
// tested.
TEST_F(PrintTestOptionTest, EachArchiveGetsItsTestedLineAndTheFailedMembersTheirs) {
  struct Case {
    std::string file;
    std::string lines;  // from the Tested line on
    int exitCode;
  };
  std::vector<Case> cases = {
      {FixturePath("archive/stored.zip"), " Tested    : 2 OK\n", 0},
      {FixturePath("archive/dirs.zip"), " Tested    : 5 OK\n", 0},
      {FixturePath("archive/level1.lzh"), " Tested    : 3 OK\n", 0},
      {FixturePath("archive/plain.arj"), " Tested    : 3 OK\n", 0},
      {FixturePath("decode/lha_arj/arj_m4.arj"), " Tested    : 5 OK\n", 0},
      {FixturePath("archive/empty.zip"), " Tested    : No members\n", 0},
      {unknown_,
       " Tested    : 1 OK, 1 unsupported method (Unknown)\n"
       "  HELLO.TXT: unsupported method (ZIP method 97)\n",
       3},
      {FixturePath("archive/arc_meth.arc"), " Tested    : 3 OK\n", 0},
      {FixturePath("archive/real/patool_t.ace"), " Tested    : 2 OK\n", 0},
      {FixturePath("archive/rar15_plain.rar"), " Tested    : 3 OK\n", 0},
      {FixturePath("archive/main.cz"),
       " Tested    : 1 damaged\n  MAIN.C: damaged (Crunch 2.x: a code not yet defined)\n", 1},
      {FixturePath("decode/cpm/data.bzn"), " Tested    : 1 OK\n", 0},
      {FixturePath("decode/cpm/data1.byn"), " Tested    : 1 OK\n", 0},
      {FixturePath("archive/dwc_methods.dwc"), " Tested    : 2 OK\n", 0},
      {FixturePath("archive/mdcd_methods.md"), " Tested    : 2 OK\n", 0},
      {text_, "", 0},
  };
  if (haveShared_) {
    cases.push_back({SharedMethods + "arj/wrongcrc32.arj",
                     " Tested    : 1 bad CRC\n"
                     "  LICENSE: bad CRC (stored 7B5D04BC, got E9475732)\n",
                     1});
    cases.push_back({SharedMethods + "arj/license_crypted.arj",
                     " Tested    : 1 encrypted\n  LICENSE: encrypted (ARJ 1)\n", 3});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RunOutput plain = Nc({"--print", c.file});
    RunOutput tested = Nc({"--print", "-t", c.file});
    RunOutput longForm = Nc({"--print", "--test", c.file});
    EXPECT_EQ(tested.exitCode, c.exitCode) << tested.out << tested.err;
    // The comparison below cuts c.lines off the end by its length, which is right only if this
    // check holds. For the text file nothing is cut, and both outputs must be equal.
    EXPECT_EQ(TestLines(tested.out), c.lines);
    // Everything before the test's lines is the listing as it always was.
    EXPECT_EQ(tested.out.substr(0, tested.out.size() - c.lines.size()), plain.out);
    // A plain listing succeeds for damaged archives too; only the test turns a member's state into
    // an exit status.
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(longForm.out, tested.out);
  }
}

TEST_F(PrintTestOptionTest, ADamagedDeflateStreamFailsTheRun) {
  RunOutput run = Nc({"-t", "-p", flipped_});
  EXPECT_EQ(run.exitCode, 1);
  std::string lines = TestLines(run.out);
  // Both results are accepted, as a changed byte may break the stream or let it decode to wrong
  // data, which only the CRC shows.
  EXPECT_TRUE(lines.starts_with(" Tested    : 1 bad CRC\n") ||
              lines.starts_with(" Tested    : 1 damaged\n"))
      << lines;
  // The worst of the files decides: a failure over an untestable member.
  EXPECT_EQ(Nc({"-t", "-p", unknown_, flipped_, FixturePath("archive/stored.zip")}).exitCode, 1);
  EXPECT_EQ(Nc({"-t", "-p", FixturePath("archive/stored.zip"), unknown_}).exitCode, 3);
  // A missing file is 1 as ever.
  EXPECT_EQ(Nc({"-t", "-p", unknown_, dir_ / "GONE.ZIP"}).exitCode, 1);
}

// Looks for fragments instead of comparing whole records, so other fields may change freely. The
// braces that close some fragments fix where the test object ends.
TEST_F(PrintTestOptionTest, JsonGivesEachMemberItsResult) {
  struct Case {
    std::string file;
    std::vector<std::string> parts;
    int exitCode;
  };
  std::vector<Case> cases = {
      {FixturePath("archive/stored.zip"),
       {R"("test":{"result":"ok","detail":"stored"}})", R"(" Tested    : 2 OK"])",
        R"("test":{"verdict":"sound","members":2,"ok":2,"bad_crc":0,"damaged":0,)"
        R"("cut_short":0,"unsupported":0,"encrypted":0,"over_limit":0}})"},
       0},
      {unknown_,
       {R"("test":{"result":"unsupported","detail":"ZIP method 97"}})",
        R"("verdict":"untestable")"},
       3},
      {flipped_, {R"("verdict":"damaged")"}, 1},
  };
  if (haveShared_) {
    cases.push_back({SharedMethods + "arj/wrongcrc32.arj",
                     {R"("test":{"result":"bad_crc","detail":"stored 7B5D04BC, got E9475732"}})"},
                     1});
    cases.push_back({SharedMethods + "arj/license_crypted.arj",
                     {R"("test":{"result":"encrypted","detail":"ARJ 1"}})"},
                     3});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RunOutput run = Nc({"--json", "-t", c.file});
    EXPECT_EQ(run.exitCode, c.exitCode);
    for (const std::string& part : c.parts)
      EXPECT_NE(run.out.find(part), std::string::npos) << part;
    // Without --test no member or archive has a test.
    EXPECT_EQ(Nc({"--json", c.file}).out.find("\"test\""), std::string::npos);
  }
  // A file that is no archive is described as without --test.
  EXPECT_EQ(Nc({"--json", "-t", text_}).out, Nc({"--json", text_}).out);
}

// The count of the summary table's row label.
std::string Row(const std::string& table, const std::string& label) {
  // The newline and blanks around the label make it match a whole label: "archives" is not found
  // in the "archives sound" row, where only one blank follows it. A row on the very first line
  // would be missed.
  std::size_t at = table.find("\n  " + label + "  ");
  if (at == std::string::npos) return "";
  // The search starts past the newline at the match, or it would find that one again. From "
  // archives sound  4" the text after the last blank, "4", is returned.
  std::size_t end = table.find('\n', at + 1);
  std::string row = table.substr(at + 1, end - at - 1);
  return row.substr(row.find_last_of(' ') + 1);
}

TEST_F(PrintTestOptionTest, ATreeOnFourThreadsIsCountedByVerdict) {
  // A directory of its own, because a recursive run over dir_ would also count the fixture's
  // files. The four good archives, one damaged and one untestable make the 6 in the archives row;
  // NOTE.TXT is not counted.
  ScratchDir tree;
  for (const char* name : {"stored.zip", "dirs.zip", "level2.lzh", "plain.arj"})
    tree.Write(std::string("ok/") + name,
               sbtest::ReadFile(FixturePath(std::string("archive/") + name)));
  tree.Write("bad/FLIPPED.ZIP", sbtest::ReadFile(flipped_));
  tree.Write("odd/M97.ZIP", sbtest::ReadFile(unknown_));
  tree.Write("odd/NOTE.TXT", "text\n");
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{"-t", "-r", "-j", "4", "--summary"},
        std::vector<std::string>{"-t", "-r", "-j", "4", "--summary", "--no-progress"}}) {
    std::vector<std::string> args = flags;
    args.push_back(tree.path());
    RunOutput run = Nc(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Row(run.err, "archives sound"), "4") << run.err;
    EXPECT_EQ(Row(run.err, "archives damaged"), "1") << run.err;
    EXPECT_EQ(Row(run.err, "archives untestable"), "1") << run.err;
    EXPECT_EQ(Row(run.err, "archives"), "6") << run.err;
  }
  // The same through a list of names, and as JSON.
  std::string list = tree.Write("LIST", tree / "ok/stored.zip\n" + tree / "odd/M97.ZIP\n");
  // One sound and one untestable archive, with no damage among them, end in status 3.
  RunOutput json = Nc({"--json", "-t", "--summary", "--files-from=" + list});
  EXPECT_EQ(json.exitCode, 3);
  EXPECT_NE(json.out.find(R"("tested":{"sound":1,"damaged":0,"untestable":1}}})"),
            std::string::npos)
      << json.out;
  // Without --test the summary has no such rows.
  RunOutput plain = Nc({"-r", "--summary", tree.path()});
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.err.find("sound"), std::string::npos);
}

// The size limit turns the test on without -t: the first run gets a Tested line from the option
// alone. A member over the limit counts as untestable, hence status 3.
TEST_F(PrintTestOptionTest, TheLimitsAreSetByOptionsAndCheckedOnTheCommandLine) {
  RunOutput small = Nc({"-p", "--max-member-bytes=100", FixturePath("archive/plain.arj")});
  EXPECT_EQ(small.exitCode, 3);
  EXPECT_NE(small.out.find(" Tested    : 1 OK, 2 over the limits\n"), std::string::npos)
      << small.out;
  EXPECT_EQ(Nc({"-p", "--max-member-bytes=1K", FixturePath("archive/plain.arj")}).exitCode, 3);
  // Shows that the suffix is applied: read as 1 byte, the limit would again stop the members that
  // 100 bytes stopped above.
  EXPECT_EQ(Nc({"-p", "--max-member-bytes=1M", FixturePath("archive/plain.arj")}).exitCode, 0);
  EXPECT_EQ(Nc({"-p", "-t", "--max-ratio=1", FixturePath("archive/plain.arj")}).exitCode, 0);
  // Zero, no number, a negative number, a value too large for 64 bits once multiplied, and nothing
  // at all. Each ends in status 2, apart from the 1 and 3 of the test's own results.
  for (const char* wrong : {"--max-member-bytes=0", "--max-member-bytes=x", "--max-ratio=-3",
                            "--max-member-bytes=99999999999G", "--max-ratio="}) {
    RunOutput run = Nc({"-p", wrong, FixturePath("archive/plain.arj")});
    EXPECT_EQ(run.exitCode, 2) << wrong;
    EXPECT_NE(run.err.find("needs a positive number"), std::string::npos) << wrong << run.err;
  }
}

}  // namespace
