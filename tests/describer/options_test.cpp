/*
 * Checks how the command line is read and how names of files are taken apart and looked up.
 * CommandLine holds the parameters, the first being the upload, and OptionPresent and OptionValue
 * search those after it. RequestOf decides beforehand whether the parameters ask for help, the
 * version or a description. The remaining tests cover the helpers for numbers, capitals, path
 * parts and existing files.
 */
#include "describer/options.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "describer/file_utils.h"
#include "support/test_support.h"

namespace sb {
namespace {

// The first character of a parameter may be anything, and the name must start at the second, in
// either case. "xEXT:BBS" therefore matches, while "EXT:BBS" is compared from "XT:BBS" and
// "//EXT:BBS" from "/EXT:BBS". What follows the name is the value, given in capitals.
TEST(OptionSearch, MatchesTheNameFromTheSecondCharacter) {
  CommandLine args;
  struct Case {
    const char* parameter;
    bool present;
    const char* value;
  } cases[] = {
      {"/EXT:BBS", true, "BBS"}, {"-EXT:BBS", true, "BBS"}, {"xEXT:BBS", true, "BBS"},
      {"EXT:BBS", false, ""},    {"/EXT:bbs", true, "BBS"}, {"/ext:Bbs", true, "BBS"},
      {"/EXT:", true, ""},       {"/EXT", false, ""},       {"//EXT:BBS", false, ""},
  };
  for (const Case& c : cases) {
    // The upload takes the first place, which is not searched, so the parameter under test has to
    // be the second.
    args = CommandLine({"UPLOAD.ZIP", c.parameter});
    EXPECT_EQ(args.OptionPresent("EXT:"), c.present) << c.parameter;
    EXPECT_EQ(args.OptionValue("EXT:").str(), c.value) << c.parameter;
  }
}

TEST(OptionSearch, TheFirstParameterIsTheUploadNeverAnOption) {
  CommandLine args;
  // Whoever uploads names the file: these are files, whatever they spell.
  for (const char* upload : {"X-QUIET.ZIP", "xEXT:EVIL", "xDESCLEN:1", "/-QUIET"}) {
    args = CommandLine({upload});
    EXPECT_FALSE(args.OptionPresent("-QUIET")) << upload;
    EXPECT_FALSE(args.OptionPresent("EXT:")) << upload;
    EXPECT_FALSE(args.OptionPresent("DESCLEN:")) << upload;
    EXPECT_EQ(args.OptionValue("EXT:").str(), "") << upload;
  }
  // Both parameters would match by their spelling; getting BBS shows that the first was passed
  // over.
  args = CommandLine({"xEXT:EVIL", "/EXT:BBS"});
  EXPECT_EQ(args.OptionValue("EXT:").str(), "BBS");
  // The dash is part of the name looked for here. "-QUIET" loses its first character to the search
  // and leaves "QUIET", so the option has to be written with one more character in front.
  args = CommandLine({"FILE.ZIP", "-QUIET"});
  EXPECT_FALSE(args.OptionPresent("-QUIET"));
  args = CommandLine({"FILE.ZIP", "/-QUIET"});
  EXPECT_TRUE(args.OptionPresent("-quiet"));
  args = CommandLine({"FILE.ZIP", "--QUIET"});
  EXPECT_TRUE(args.OptionPresent("-QUIET"));
}

// Help and version need three things: a single parameter, the exact spelling in small letters, and
// no file of that name. Whether the file exists is handed in, so these cases need no disk.
TEST(CommandLineRequest, HelpAndVersionOnlyAloneAndOnlyWithoutSuchAFile) {
  using Request = CommandLineRequest;
  struct Case {
    std::vector<std::string> parameters;
    bool firstNameExists;
    Request request;
  } cases[] = {
      {{"--help"}, false, Request::Help},
      {{"-h"}, false, Request::Help},
      {{"-h"}, true, Request::Describe},
      {{"-h", "/AUTO"}, false, Request::Describe},
      {{"--version"}, false, Request::Version},
      // An upload of that name is described like any other.
      {{"--help"}, true, Request::Describe},
      {{"--version"}, true, Request::Describe},
      // Options after it make it the upload: a BBS always adds its own.
      {{"--help", "/AUTO"}, false, Request::Describe},
      {{"--version", "--auto", "--output=-"}, false, Request::Describe},
      {{"UPLOAD.ZIP", "--help"}, false, Request::Describe},
      {{"UPLOAD.ZIP", "--version"}, true, Request::Describe},
      {{"--HELP"}, false, Request::Describe},
      {{"-help"}, false, Request::Describe},
      {{}, false, Request::Describe},
  };
  for (const Case& c : cases) {
    // Collects the parameters only to name the case when it fails.
    std::string shown;
    for (const std::string& p : c.parameters) shown += p + " ";
    EXPECT_EQ(RequestOf(c.parameters, c.firstNameExists), c.request)
        << shown << (c.firstNameExists ? "(exists)" : "");
  }
}

TEST(OptionSearch, TakesTheFirstMatchingParameter) {
  CommandLine args;
  // Both values are well formed, so 2 can only come from the order of the parameters.
  args = CommandLine({"FILE.ZIP", "/DESCLEN:2", "/DESCLEN:5"});
  EXPECT_EQ(args.OptionValue("DESCLEN:").str(), "2");
}

TEST(OptionSearch, CutsTheNameAtTenCharacters) {
  CommandLine args;
  // "ABCDEFGHIJ" is what is looked for; the rest of the name is dropped.
  args = CommandLine({"FILE.ZIP", "/ABCDEFGHIJZZZ"});
  EXPECT_TRUE(args.OptionPresent("ABCDEFGHIJK"));
  // The value starts after the ten characters compared, so the K of the longer name costs nothing:
  // "ZZZ" comes back whole.
  EXPECT_EQ(args.OptionValue("ABCDEFGHIJK").str(), "ZZZ");
}

TEST(OptionSearch, CutsTheValueAt127Characters) {
  CommandLine args;
  args = CommandLine({"FILE.ZIP", "/EXT:" + std::string(200, 'a')});
  // 200 letters go in; the first 127 come out, in capitals.
  EXPECT_EQ(args.OptionValue("EXT:").str(), std::string(127, 'A'));
}

TEST(OptionSearch, NoParametersFindNothing) {
  CommandLine args;
  EXPECT_FALSE(args.OptionPresent("EXT:"));
  EXPECT_TRUE(args.OptionValue("EXT:").empty());
}

// The whole text must be one number that fits 32 signed bits; otherwise the result is 0, with no
// clamping: 2147483647 is read and 2147483648 gives 0. A caller can't tell a written 0 from a
// malformed number.
TEST(OptionNumber, ReadsSignedDecimalNumbers) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"1", 1},
      {"262", 262},
      {"-1", -1},
      {"+7", 7},
      {"0", 0},
      {"ABC", 0},
      {"", 0},
      {"12X", 0},
      {"-", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 0},
      {"99999999999999999999", 0},
      {" 5", 0},
      // One sign, and only before a digit.
      {"+-5", 0},
      {"-+5", 0},
      {"--5", 0},
      {"++5", 0},
      {"+", 0},
      {"007", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(OptionNumber(c.text), c.value) << c.text;
}

// The brace comes directly after z in ASCII and would show a range one too wide; the two bytes
// above 127 must stay as they are.
TEST(UpperCase, ChangesOnlyTheLettersAToZ) {
  std::string text = "abc XYZ 123 \x84\x94 {sb} file_id.diz";
  UpperCase(text);
  EXPECT_EQ(text, "ABC XYZ 123 \x84\x94 {SB} FILE_ID.DIZ");
}

// Only '/' separates directories, so a path with backslashes is one long name. The dot is looked
// for in the name alone: the one in "/a.b/README" cuts nothing, and "archive.tar.gz" loses just
// its last part.
TEST(PathParts, SplitAtTheLastSlashAndDot) {
  struct Case {
    const char* path;
    const char* nameExt;
    const char* nameOnly;
  } cases[] = {
      {"/up/FILES.ZIP", "FILES.ZIP", "FILES"},
      {"FILES.ZIP", "FILES.ZIP", "FILES"},
      {"/a.b/README", "README", "README"},
      {"archive.tar.gz", "archive.tar.gz", "archive.tar"},
      {"/up/", "", ""},
      {"a very long name of an upload.zip", "a very long name of an upload.zip",
       "a very long name of an upload"},
      {"C:\\X\\BBS.CFG", "C:\\X\\BBS.CFG", "C:\\X\\BBS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameExt(c.path), c.nameExt) << c.path;
    EXPECT_EQ(NameOnly(c.path), c.nameOnly) << c.path;
  }
}

}  // namespace
}  // namespace sb

namespace sb {
namespace {

TEST(FileExists, FindsWhatADirectorySearchWithMask63Finds) {
  sbtest::ScratchDir dir;
  dir.Write("UPLOAD.ZIP", "PK");
  dir.Write("sub/inner.txt", "x");
  // The link's target is never created. The link still counts as present, so the lookup must
  // examine the directory entry itself and not follow it.
  std::filesystem::create_symlink(dir / "gone", dir / "dangling");
  struct Case {
    std::string path;
    bool exists;
  } cases[] = {
      {"", false},
      {dir / "UPLOAD.ZIP", true},
      {dir / "upload.zip", false},  // names keep their case on disk
      {dir / "sub", true},
      {dir / "*.ZIP", true},
      {dir / "*.zip", true},  // wildcards match as DOS did, in either case
      {dir / "UP????.*", true},
      {dir / "*.ARJ", false},
      {dir / "dangling", true},
      {dir / "missing", false},
      {dir / "missing/UPLOAD.ZIP", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
}

}  // namespace
}  // namespace sb
