/*
 * Follows a keystroke profile from its text to the bytes a terminal program receives. Key names
 * are split off a line, translated to one byte for an ordinary key or a zero byte and a scan code
 * for an extended one, and those are turned into the escape sequences of the terminal named by
 * TERM. LoadKeystrokeProfile picks the profile file and leaves its translated first line in the
 * global KeyString, which outlives each test. The fixtures therefore redirect the settings
 * directories and the environment, and put them back.
 */
#include "describer/keystrokes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "describer/options.h"
#include "host/system.h"
#include "support/test_support.h"

namespace sb {
namespace {

using sbtest::ScratchDir;

// Built from a character list because a literal that starts with a zero byte would end there as a
// C string.
std::string Extended(int scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

TEST(KeyNames, HoldAll129EntriesWithTheirScanCodes) {
  // The table rebuilt from its ranges: names by rule, scan codes by run.
  std::vector<std::pair<std::string, int>> expected;
  // The order matters: a control name's index is its character code, so CR at index 13 must
  // translate to "\r".
  const char* controls[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                            "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                            "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                            "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  // Control names have no scan code; -1 only fills the pair and is not compared below.
  for (const char* name : controls) expected.emplace_back(name, -1);
  struct Run {
    const char* prefix;
    int first;
  } functionRuns[] = {{"F", 0x3B}, {"AF", 0x68}, {"CF", 0x5E}, {"SF", 0x54}};
  // Each run is ten consecutive scan codes, so F10 is 0x3B + 9 = 0x44.
  for (const Run& run : functionRuns)
    for (int i = 1; i <= 10; ++i)
      expected.emplace_back(run.prefix + std::to_string(i), run.first + i - 1);
  struct Letters {
    const char* keys;
    int first;
  } letterRuns[] = {
      {"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}, {"1234567890-=", 0x78}};
  // The position in the string is the offset from the first scan code: ALT= is 0x78 + 11 = 0x83.
  for (const Letters& run : letterRuns)
    for (int i = 0; run.keys[i]; ++i)
      expected.emplace_back(std::string("ALT") + run.keys[i], run.first + i);
  std::pair<const char*, int> cursor[] = {
      {"HOME", 0x47},   {"PGUP", 0x49},  {"PGDN", 0x51},   {"END", 0x4F},  {"LEFT", 0x4B},
      {"RIGHT", 0x4D},  {"UP", 0x48},    {"DOWN", 0x50},   {"INS", 0x52},  {"DEL", 0x53},
      {"CHOME", 0x77},  {"CPGUP", 0x84}, {"CPGDN", 0x76},  {"CEND", 0x75}, {"CLEFT", 0x73},
      {"CRIGHT", 0x74}, {"STAB", 0x0F},  {"CPRTSC", 0x72}, {"NoDef", 0x00}};
  for (auto [name, scan] : cursor) expected.emplace_back(name, scan);

  // 32 control names, 40 function keys, 38 ALT keys and 19 others make 129.
  ASSERT_EQ(expected.size(), KeyNameCount);
  for (std::size_t i = 0; i < KeyNameCount; ++i) {
    EXPECT_EQ(KeyNames[i], expected[i].first) << i;
    if (i < FirstExtendedKeyName) {
      EXPECT_EQ(KeyNameToCode(KeyNames[i]), std::string(1, static_cast<char>(i))) << i;
    } else {
      EXPECT_EQ(KeyScanCodes[i - FirstExtendedKeyName], expected[i].second) << KeyNames[i];
    }
  }
}

// Each call removes the token and a single blank after it from the line, so a run of blanks yields
// empty tokens. A token keeps at most 10 characters; the rest, here KLMN, is dropped and does not
// become a token of its own.
TEST(NextKeyToken, TakesTheTextUpToTheNextBlank) {
  std::string line = "F1 y  CR";
  EXPECT_EQ(NextKeyToken(line).str(), "F1");
  EXPECT_EQ(line, "y  CR");
  EXPECT_EQ(NextKeyToken(line).str(), "y");
  EXPECT_EQ(NextKeyToken(line).str(), "");  // the second blank of the run
  EXPECT_EQ(NextKeyToken(line).str(), "CR");
  EXPECT_EQ(line, "");
  line = "ABCDEFGHIJKLMN rest";
  EXPECT_EQ(NextKeyToken(line).str(), "ABCDEFGHIJ");
  EXPECT_EQ(line, "rest");
}

// Names match in any letter case, while a single character keeps its own. An unknown longer name
// gives a zero scan code, as NoDef does. CRIGHTXYZ still counts as CRIGHT, whose six letters it
// starts with, but ALTXYZ does not count as ALTX.
TEST(TranslateKeys, FollowsTheProfileRules) {
  struct Case {
    const char* line;
    std::string keys;
  } cases[] = {
      {"F1 y CR", Extended(0x3B) + "y\r"},
      {"CR", "\r"},
      {"ALTX", Extended(0x2D)},
      {"altx AltX ALTX", Extended(0x2D) + Extended(0x2D) + Extended(0x2D)},
      {"y Y", "yY"},
      {"ALTXYZ", Extended(0x00)},
      {"CRIGHTXYZ", Extended(0x74)},
      {"NUL", std::string(1, '\0')},
      {"NUL F1", std::string(1, '\0') + Extended(0x3B)},
      {"  a   b  ", "ab"},
      {"nodef", Extended(0x00)},
      {"ESC HOME ALT= STAB", "\x1B" + Extended(0x47) + Extended(0x83) + Extended(0x0F)},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TranslateKeys(c.line).str(), c.keys) << c.line;
}

// 200 F1 keys would take 400 bytes. Index 254 is even, so it holds the zero byte of the 128th key,
// whose scan code is lost.
TEST(TranslateKeys, CutsTheResultAt255Characters) {
  std::string line;
  for (int i = 0; i < 200; ++i) line += "F1 ";
  KeyStringText keys = TranslateKeys(line);
  EXPECT_EQ(keys.size(), 255u);
  EXPECT_EQ(keys[254], '\0');  // the cut falls between a zero byte and its scan code
}

class ProfileTest : public ::testing::Test {
 protected:
  // The user's and the system's settings directories are scratch ones, empty
  // unless a test puts a profile there.
  void SetUp() override {
    host::OverrideProgramDir(dir.path() + "/");
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfig = old;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    host::OverrideSystemSettingsDir(system.path() + "/");
  }
  void TearDown() override {
    host::OverrideProgramDir("");
    host::OverrideSystemSettingsDir("");
    // An XDG_CONFIG_HOME that was set but empty ends up unset, which the XDG convention treats
    // alike.
    if (oldConfig.empty())
      ::unsetenv("XDG_CONFIG_HOME");
    else
      ::setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
  }
  ScratchDir dir;
  ScratchDir config;
  ScratchDir system;
  std::string oldConfig;
};

TEST_F(ProfileTest, DefaultsToSorbelInTheProgramsDirectory) {
  CommandLine args;
  dir.Write("SORBEL.EXT", "F1 y CR\r\nsecond line ignored\r\n");
  args = CommandLine({"FILE.ZIP"});
  LoadKeystrokeProfile(args);
  EXPECT_EQ(KeyString.str(), Extended(0x3B) + "y\r");
}

TEST_F(ProfileTest, TakesTheNameOfTheExtOptionWithoutDirectoryAndExtension) {
  CommandLine args;
  dir.Write("SORBEL.EXT", "a");
  dir.Write("BBS.EXT", "b");
  // Both kinds of slash end a directory, and the given extension gives way to EXT.
  const char* options[] = {"/EXT:C:\\X\\BBS.CFG", "/EXT:bbs", "-EXT:/etc/bbs/bbs.cfg", "/EXT:BBS"};
  for (const char* option : options) {
    args = CommandLine({"FILE.ZIP", option});
    LoadKeystrokeProfile(args);
    EXPECT_EQ(KeyString.str(), "b") << option;
  }
}

TEST_F(ProfileTest, FindsTheProfileInAnyLetterCase) {
  CommandLine args;
  dir.Write("bbs.ext", "ALTX");
  args = CommandLine({"FILE.ZIP", "/EXT:BBS"});
  LoadKeystrokeProfile(args);
  EXPECT_EQ(KeyString.str(), Extended(0x2D));
}

TEST_F(ProfileTest, LooksNowhereElse) {
  CommandLine args;
  ScratchDir elsewhere;
  elsewhere.Write("SORBEL.EXT", "x");
  ::setenv("SORBEL", elsewhere.path().c_str(), 1);
  // A leftover value shows that a load which finds no profile clears KeyString instead of keeping
  // the old keys.
  KeyString = "old";
  args = CommandLine({elsewhere / "FILE.ZIP"});
  LoadKeystrokeProfile(args);
  ::unsetenv("SORBEL");
  EXPECT_TRUE(KeyString.empty());
}

// The search order is the user's directory, the system's, then the program's. The profiles are
// added from the last place to the first and then removed again, so each step shows which one
// wins.
TEST_F(ProfileTest, AUsersOrTheSystemsOwnProfileComesBeforeTheProgramsOne) {
  CommandLine args;
  dir.Write("BBS.EXT", "a");
  args = CommandLine({"FILE.ZIP", "/EXT:BBS"});
  std::string systemProfile = system.Write("bbs.ext", "b");
  LoadKeystrokeProfile(args);
  EXPECT_EQ(KeyString.str(), "b");
  std::string userProfile = config.Write("sorbel/Bbs.Ext", "c");
  LoadKeystrokeProfile(args);
  EXPECT_EQ(KeyString.str(), "c");
  // An empty profile of the user's own is still the one taken: no keys.
  config.Write("sorbel/Bbs.Ext", "");
  LoadKeystrokeProfile(args);
  EXPECT_TRUE(KeyString.empty());
  std::filesystem::remove(userProfile);
  std::filesystem::remove(systemProfile);
  LoadKeystrokeProfile(args);
  EXPECT_EQ(KeyString.str(), "a");
}

TEST_F(ProfileTest, EmptyOrUnreadableProfilesGiveNoKeys) {
  CommandLine args;
  KeyString = "old";
  dir.Write("EMPTY.EXT", "");
  args = CommandLine({"FILE.ZIP", "/EXT:EMPTY"});
  LoadKeystrokeProfile(args);
  EXPECT_TRUE(KeyString.empty());

  // Only the first line counts, even when it is empty, so the F1 below it is not read.
  dir.Write("BLANK.EXT", "\r\nF1\r\n");
  args = CommandLine({"FILE.ZIP", "/EXT:BLANK"});
  LoadKeystrokeProfile(args);
  EXPECT_TRUE(KeyString.empty());

  std::filesystem::create_directory(dir / "DIR.EXT");
  args = CommandLine({"FILE.ZIP", "/EXT:DIR"});
  LoadKeystrokeProfile(args);
  EXPECT_TRUE(KeyString.empty());
}

TEST_F(ProfileTest, ReadsAt255CharactersOfTheFirstLine) {
  CommandLine args;
  // 127 tokens "a " are 254 characters, then "b" at 255 and "c" beyond.
  std::string line;
  for (int i = 0; i < 127; ++i) line += "a ";
  // The cut leaves just the "b" of "bc", which then counts as an ordinary key.
  dir.Write("SORBEL.EXT", line + "bc d");
  args = CommandLine({"FILE.ZIP"});
  LoadKeystrokeProfile(args);
  EXPECT_EQ(KeyString.str(), std::string(127, 'a') + "b");
}

// The expected sequences are those of xterm, so TERM is fixed for each test. hadTerm tells an
// unset TERM from an empty one, so that either is restored as it was.
class TerminalBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* term = std::getenv("TERM");
    saved = term ? term : "";
    hadTerm = term != nullptr;
    ::setenv("TERM", "xterm", 1);
  }
  void TearDown() override {
    if (hadTerm)
      ::setenv("TERM", saved.c_str(), 1);
    else
      ::unsetenv("TERM");
  }
  std::string saved;
  bool hadTerm = false;
};

// ALT keys become ESC and the character, with letters in lower case. Keys that have no sequence,
// such as NoDef and CPRTSC, are left out without disturbing their neighbours. The digit of ALT1 is
// written \x31 because a plain 1 after \x1B would be read as part of the hex escape.
TEST_F(TerminalBytesTest, ExtendedKeysBecomeTheTerminalsSequences) {
  struct Case {
    const char* line;
    const char* bytes;
  } cases[] = {
      {"F1 y CR", "\x1BOPy\r"},
      {"F10 SF1 CF1 AF1", "\x1B[21~\x1B[1;2P\x1B[1;5P\x1B[1;3P"},
      {"ALTX ALTQ ALT1 ALT= ALT-", "\x1Bx\x1Bq\x1B\x31\x1B=\x1B-"},
      {"HOME END PGUP PGDN", "\x1BOH\x1BOF\x1B[5~\x1B[6~"},
      {"UP DOWN LEFT RIGHT INS DEL", "\x1BOA\x1BOB\x1BOD\x1BOC\x1B[2~\x1B[3~"},
      {"CHOME CEND CLEFT CRIGHT CPGUP CPGDN",
       "\x1B[1;5H\x1B[1;5F\x1B[1;5D\x1B[1;5C\x1B[5;5~\x1B[6;5~"},
      {"STAB", "\x1B[Z"},
      {"a NoDef CPRTSC ALTXYZ b", "ab"},
      {"ESC", "\x1B"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TerminalBytesOf(TranslateKeys(c.line).view()), c.bytes) << c.line;
}

// F1 needs the terminal's description and disappears, but ALTX is just ESC and "x" and still comes
// through.
TEST_F(TerminalBytesTest, WithoutATerminalDescriptionOnlyOrdinaryKeysRemain) {
  ::setenv("TERM", "no-such-terminal-sb", 1);
  EXPECT_EQ(TerminalBytesOf(TranslateKeys("a F1 ALTX b").view()), "a\x1Bxb");
}

}  // namespace
}  // namespace sb
