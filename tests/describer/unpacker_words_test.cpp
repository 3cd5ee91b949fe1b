// The meaning of an unpacker's failure, from what the real programs say
// and how they end on archives damaged, cut short or encrypted.
#include "describer/unpacker_words.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "describer_test_support.h"

namespace sb {
namespace {

namespace fs = std::filesystem;
using sbtest::RunCommand;
using sbtest::ScratchDir;

class UnpackerWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Members that do not pack to nothing: a flipped byte lands in data.
    std::string text;
    for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    work_.Write("R.TXT", text);
    work_.Write("A.TXT", "hello\n");
    fs::create_directories(out_);
  }
  // Makes an archive with a program in the work directory.
  void Make(const std::string& program, const std::vector<std::string>& args) {
    sbtest::RunOutput made = RunCommand("/usr/bin/env", Prefixed(program, args), {}, work_.path());
    ASSERT_EQ(made.exitCode, 0) << program << made.out << made.err;
  }
  // A copy of an archive with its byte at offset flipped, or cut to size.
  std::string Damaged(const std::string& name, std::size_t offset, const std::string& as) {
    std::string bytes = sbtest::ReadFile(work_ / name);
    bytes[offset] = static_cast<char>(~bytes[offset]);
    return work_.Write(as, bytes);
  }
  std::string Cut(const std::string& name, std::size_t size, const std::string& as) {
    return work_.Write(as, sbtest::ReadFile(work_ / name).substr(0, size));
  }
  // The words for the program's failure on the archive, run as ext_sb runs
  // it: in the unpack directory, standard input /dev/null.
  std::string WordsFor(const std::string& program, std::vector<std::string> args) {
    sbtest::RunOutput run = RunCommand("/usr/bin/env", Prefixed(program, args), {}, out_);
    EXPECT_NE(run.exitCode, 0) << program << " " << args.back();
    const int ended = run.exitCode > 128 ? 0x0100 | (run.exitCode - 128) : run.exitCode;
    return UnpackerFailureWords(program, ended, run.out + run.err);
  }
  static std::vector<std::string> Prefixed(const std::string& program,
                                           std::vector<std::string> args) {
    args.insert(args.begin(), program);
    return args;
  }

  ScratchDir work_;
  std::string out_ = work_ / "out";
};

TEST_F(UnpackerWordsTest, UnzipsFailures) {
  for (const char* tool : {"zip", "unzip"}) SB_NEED_PROGRAM(tool);
  Make("zip", {"-q", "Z.ZIP", "R.TXT", "A.TXT"});
  Make("zip", {"-q", "-P", "secret", "E.ZIP", "R.TXT"});
  const struct {
    std::string archive;
    const char* words;
  } cases[] = {
      {Cut("Z.ZIP", 60, "CUT.ZIP"), "could not read the archive: it ends before its directory"},
      {Damaged("Z.ZIP", 200, "BAD.ZIP"), "found a damaged member: its CRC does not match"},
      {work_ / "E.ZIP", "could not unpack an encrypted member: no password is given"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WordsFor("unzip", {"-o", "-j", "-qq", c.archive, "-d", "./"}), c.words) << c.archive;
}

TEST_F(UnpackerWordsTest, SevenZipsFailures) {
  SB_NEED_PROGRAM("7z");
  Make("7z", {"a", "-bd", "Z.7Z", "R.TXT", "A.TXT"});
  Make("7z", {"a", "-bd", "-psecret", "E.7Z", "R.TXT"});
  const struct {
    std::string archive;
    const char* words;
  } cases[] = {
      {Cut("Z.7Z", 100, "CUT.7Z"), "could not read the archive: it ends too early"},
      {work_.Write("NO.7Z", "7z\xBC\xAF\x27\x1C" + std::string(60, 'x')),
       "could not read the archive: it is damaged or cut short"},
      {Damaged("Z.7Z", 100, "BAD.7Z"), "found a damaged member: its data does not decode"},
      {work_ / "E.7Z", "could not unpack an encrypted member: no password is given"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WordsFor("7z", {"e", "-y", "-p-", "-bd", "-o./", "--", c.archive}), c.words)
        << c.archive;
}

TEST_F(UnpackerWordsTest, UnarsAndArjsFailures) {
  for (const char* tool : {"zip", "unar", "arj"}) SB_NEED_PROGRAM(tool);
  Make("zip", {"-q", "Z.ZIP", "R.TXT", "A.TXT"});
  Make("zip", {"-q", "-P", "secret", "E.ZIP", "R.TXT"});
  Make("arj", {"a", "-y", "-gsecret", "E.ARJ", "R.TXT"});
  EXPECT_EQ(WordsFor("unar", {"-q", "-f", "-D", "-nr", "-o", "./", Damaged("Z.ZIP", 200, "B.ZIP")}),
            "found a damaged member: it does not decode");
  EXPECT_EQ(WordsFor("unar", {"-q", "-f", "-D", "-nr", "-o", "./", work_ / "E.ZIP"}),
            "could not unpack an encrypted member: no password is given");
  EXPECT_EQ(WordsFor("arj", {"e", "-y", work_ / "E.ARJ", "./"}),
            "could not unpack an encrypted member: no password is given");
}

TEST(UnpackerWords, NothingKnownSaysNothingAndASignalSaysItBrokeDown) {
  EXPECT_EQ(UnpackerFailureWords("unzip", 9, "something new"), "");
  EXPECT_EQ(UnpackerFailureWords("myunzip", 9, "End-of-central-directory signature not found"), "");
  EXPECT_EQ(UnpackerFailureWords("arj", 0x0106, "*** stack smashing detected ***"),
            "broke down on the archive (it may be damaged or cut short)");
  // The exit codes count only as exit codes, never a signal's number.
  EXPECT_EQ(UnpackerFailureWords("arj", 0x0103, ""),
            "broke down on the archive (it may be damaged or cut short)");
  EXPECT_EQ(UnpackerFailureWords("arj", 3, ""), "found a damaged member: its CRC does not match");
  // Another name of the same program.
  EXPECT_EQ(UnpackerFailureWords("7zz", 2, "ERROR: Wrong password : R.TXT"),
            "could not unpack an encrypted member: no password is given");
}

TEST(UnpackerWords, TheArchiveIsNamedAsTheSysopKnowsIt) {
  EXPECT_EQ(WithArchiveNamed("cannot find /tmp/sb/in/ARCHIVE.SB or /tmp/sb/in/ARCHIVE.SB.zip",
                             "/tmp/sb/in/ARCHIVE.SB", "../up/GAME.ZIP"),
            "cannot find ../up/GAME.ZIP or ../up/GAME.ZIP.zip");
  EXPECT_EQ(WithArchiveNamed("no such words", "/tmp/sb/in/ARCHIVE.SB", "X"), "no such words");
  EXPECT_EQ(WithArchiveNamed("anything", "", "X"), "anything");
  // What is put in is never looked at again.
  EXPECT_EQ(WithArchiveNamed("AA", "A", "AA"), "AAAA");
}

}  // namespace
}  // namespace sb
