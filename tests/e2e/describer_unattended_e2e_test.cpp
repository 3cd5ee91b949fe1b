// ext_sb /AUTO from end to end, as a BBS runs it: no terminal at all
// (standard input /dev/null, a session without a controlling terminal),
// the shipped SB_UNPACK.DAT and the real unzip, arj and lha, in a scratch
// work directory. The BBS recipes of the README are taken from it as they
// stand and run the same way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "describer_pane.h"
#include "support/test_support.h"
#include "tmux_pane.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;

// The code block that follows "<!-- recipe: name -->" in the README.
std::string Recipe(const std::string& name) {
  // SB_SOURCE_DIR is a string literal macro that the preprocessor joins to "/README.md", so the
  // file comes from the source tree whatever directory the tests run in.
  std::string readme = ReadFile(SB_SOURCE_DIR "/README.md");
  std::size_t mark = readme.find("<!-- recipe: " + name + " -->");
  // An empty string stands for a recipe that has no mark. The Envy and WWIV tests assert on it
  // before they run the script, because a shell given an empty script ends with code 0.
  if (mark == std::string::npos) return "";
  std::size_t open = readme.find("```", mark);
  // The body starts after the line break that ends the opening fence, so a language tag such as
  // "sh" behind the backticks stays out of the script.
  std::size_t body = readme.find('\n', open) + 1;
  std::size_t close = readme.find("```", body);
  // The last line break before the closing fence stays in the result. RecipeWords strips it, and a
  // shell script is not disturbed by it.
  return readme.substr(body, close - body);
}

// A one-line recipe's words, with the BBS's placeholders filled in.
std::vector<std::string> RecipeWords(const std::string& name,
                                     const std::vector<std::pair<std::string, std::string>>& fill) {
  // The recipe has to be a single command line without shell quoting: the text is cut at blanks
  // here and no shell sees it.
  std::string line = Recipe(name);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  std::vector<std::string> words;
  std::istringstream split(line);
  // The line is split before the placeholders are filled, so a value with blanks in it stays one
  // argument. With {"%s", "/x/F.DES"} the word "/OUT:%s" becomes "/OUT:/x/F.DES". Only the first
  // occurrence of a placeholder in a word is replaced, and the pairs apply in the order given,
  // each to the result of the one before.
  for (std::string word; split >> word;) {
    for (const auto& [placeholder, value] : fill) {
      std::size_t at = word.find(placeholder);
      if (at != std::string::npos) word.replace(at, placeholder.size(), value);
    }
    words.push_back(word);
  }
  return words;
}

class UnattendedDescriber : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"zip", "unzip", "arj", "lha", "setsid"}) SB_NEED_PROGRAM(tool);
    fs::create_directories(up_);
    fs::create_directories(work_);
    path_ = "PATH=" + std::string(SB_BINARY_DIR) + ":" + std::getenv("PATH");
  }
  // ext_sb as a BBS starts it: in the work directory, without a terminal.
  RunOutput Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                const std::string& cwd = "") {
    std::vector<std::string> all = {"-w", BinaryPath("ext_sb")};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> settings = {"SORBEL=", "TERM=", path_};
    settings.insert(settings.end(), env.begin(), env.end());
    return RunCommand(Setsid(), all, settings, cwd.empty() ? work_ : cwd);
  }
  // A shell, as a BBS's script runs.
  RunOutput Shell(const std::string& script, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, const std::string& cwd) {
    std::vector<std::string> all = {"-w", "/bin/sh", "-c", script, "sh"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> settings = {"SORBEL=", "TERM=", path_};
    settings.insert(settings.end(), env.begin(), env.end());
    return RunCommand(Setsid(), all, settings, cwd);
  }
  static std::string Setsid() {
    return fs::exists("/usr/bin/setsid") ? "/usr/bin/setsid" : "/bin/setsid";
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = up_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string Zip(const std::string& name, const std::vector<std::string>& members,
                  const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"zip", "-q", "-X"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(up_ + "/" + name);
    args.insert(args.end(), members.begin(), members.end());
    RunOutput made = RunCommand("/usr/bin/env", args, {}, up_);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return up_ + "/" + name;
  }
  std::string Arj(const std::string& name, const std::vector<std::string>& members) {
    std::vector<std::string> args = {"arj", "a", "-y", up_ + "/" + name};
    args.insert(args.end(), members.begin(), members.end());
    RunOutput made = RunCommand("/usr/bin/env", args, {}, up_);
    EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
    return up_ + "/" + name;
  }
  std::string Lha(const std::string& name, const std::vector<std::string>& members) {
    std::vector<std::string> args = {"lha", "a", up_ + "/" + name};
    args.insert(args.end(), members.begin(), members.end());
    RunOutput made = RunCommand("/usr/bin/env", args, {}, up_);
    EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
    return up_ + "/" + name;
  }
  // A ZIP with a FILE_ID.DIZ and more members.
  std::string ToolZip() {
    Write("FILE_ID.DIZ", "Fine Tool 1.0\nDoes fine things.\n");
    Write("README.TXT", "Read me first.\r\n");
    Write("TOOL.EXE", "MZ" + std::string(600, 'x'));
    return Zip("TOOL.ZIP", {"FILE_ID.DIZ", "README.TXT", "TOOL.EXE"});
  }
  // The work directory holds only names after a run.
  void ExpectWorkHolds(const std::set<std::string>& names) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(work_)) found.insert(entry.path().filename());
    EXPECT_EQ(found, names);
  }

  // root_ must stay the first member: up_ and work_ are initialised from it, and members are
  // initialised in the order of their declaration.
  ScratchDir root_;
  std::string up_ = root_ / "up";
  std::string work_ = root_ / "work";
  std::string path_;
};

// The description is the last of 3,001 members, so a limit on how many are unpacked or searched
// would make the run miss it. Nothing may appear on standard output, since without an output
// option the text goes to {SB}.
TEST_F(UnattendedDescriber, AnArchivesOwnDescriptionAmongThousandsOfMembers) {
  std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    for i in range(3000): z.writestr('A%04d.TXT' % i, 'member %d\\r\\n' % i)\n"
      "    z.writestr('FILE_ID.DIZ', 'Three thousand files\\r\\nand a description\\r\\n')\n";
  std::string upload = up_ + "/BIG.ZIP";
  // Python writes the archive straight from memory, which spares the test 3,000 files on disk and
  // a command line with as many names.
  ASSERT_EQ(RunCommand("/usr/bin/python3", {"-c", script, upload}).exitCode, 0);
  RunOutput run = Run({upload, "/AUTO"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(work_ + "/{SB}"), "Three thousand files\r\nand a description\r\n");
  ExpectWorkHolds({"{SB}"});
}

// With no FILE_ID.DIZ the text has three parts: a summary, the main file and that file's
// identification. The size is the sum of the unpacked members: 16 bytes of README.TXT, 900 of
// NOTES.DOC and 602 of TOOL.EXE make 1518.
TEST_F(UnattendedDescriber, AnArchiveWithoutADescriptionIsComposedFromItsListing) {
  Write("README.TXT", "Read me first.\r\n");
  Write("NOTES.DOC", std::string(900, 'n'));
  std::string tool = Write("TOOL.EXE", "MZ" + std::string(600, 'x'));
  std::string upload = Zip("TOOL.ZIP", {"README.TXT", "NOTES.DOC", "TOOL.EXE"});
  RunOutput run = Run({upload, "--auto", "--output=-"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "ZIP archive, 3 files, 1518 bytes\r\nMain file: TOOL.EXE\r\n" + IdentificationOf(tool));
  // With "-" as the output the description goes to standard output, so not even {SB} may be left.
  ExpectWorkHolds({});
}

// An archive with a single file is described by that file's identification alone, without the
// summary line of larger archives. The LHA archive also has its description as the second member,
// so its place in the archive must not matter. The relative output names resolve against the work
// directory.
TEST_F(UnattendedDescriber, AOneFileArjAndAnLhaWithItsDiz) {
  std::string only = Write("ONLY.BAT", "@echo off\r\necho only\r\n");
  RunOutput arj = Run({Arj("ONE.ARJ", {"ONLY.BAT"}), "/AUTO", "/OUT:one.desc"});
  EXPECT_EQ(arj.exitCode, 0) << arj.err;
  EXPECT_EQ(ReadFile(work_ + "/one.desc"), IdentificationOf(only));

  Write("FILE_ID.DIZ", "An LHA upload\r\n");
  Write("MAIN.C", "int main(void) { return 0; }\n");
  RunOutput lha = Run({Lha("PAIR.LZH", {"MAIN.C", "FILE_ID.DIZ"}), "/AUTO", "/OUT:pair.desc"});
  EXPECT_EQ(lha.exitCode, 0) << lha.err;
  EXPECT_EQ(ReadFile(work_ + "/pair.desc"), "An LHA upload\r\n");
  ExpectWorkHolds({"one.desc", "pair.desc"});
}

TEST_F(UnattendedDescriber, AnEncryptedZipIsABadUploadAndNothingWaits) {
  std::string upload = up_ + "/CRYPT.ZIP";
  fs::copy_file(FixturePath("describer/attack/CRYPT.ZIP"), upload);
  std::ofstream(work_ + "/{SB}") << "from an earlier upload";
  // unzip, which would ask for the password.
  RunOutput run = Run({upload, "/AUTO"}, {ExternalUnpackers(root_ / "config")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("ext_sb: CRYPT.ZIP: unzip could not unpack an encrypted member: no "
                         "password is given; unzip ended with exit code"),
            std::string::npos)
      << run.err;
  // No old description passes for this upload's.
  ExpectWorkHolds({});
}

TEST_F(UnattendedDescriber, AFileADirectoryAndOddNames) {
  std::string text = Write("notes.txt", "Plain words.\r\n");
  RunOutput plain = Run({text, "/AUTO", "/OUT:-"});
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.out, IdentificationOf(text));

  fs::create_directories(up_ + "/adir.zip");
  RunOutput dir = Run({up_ + "/adir.zip", "/AUTO"});
  EXPECT_EQ(dir.exitCode, 1);
  EXPECT_NE(dir.err.find("Not a regular file: adir.zip"), std::string::npos) << dir.err;

  RunOutput missing = Run({up_ + "/gone.zip", "/AUTO"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("File not found: " + up_ + "/gone.zip\n"), std::string::npos)
      << missing.err;

  Write("ODD.TXT", "odd\r\n");
  std::string odd = "with blanks; $(touch pwned) `id`.zip";
  fs::rename(Zip("plain.zip", {"ODD.TXT"}), up_ + "/" + odd);
  // Relative, from another directory.
  RunOutput named = Run({"../up/" + odd, "/AUTO", "/OUT:odd.desc"});
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(ReadFile(work_ + "/odd.desc"), IdentificationOf(up_ + "/ODD.TXT"));
  for (const auto& entry : fs::recursive_directory_iterator(root_.path()))
    EXPECT_NE(entry.path().filename(), "pwned");
  ExpectWorkHolds({"odd.desc"});
}

// A RAR upload (tools/make_rar_fixtures.py, stored members) unpacked by
// unar: its FILE_ID.DIZ is imported; a renamed one is found by its bytes.
TEST_F(UnattendedDescriber, ARarUploadWithItsDiz) {
  SB_NEED_PROGRAM("unar");
  const std::string diz =
      "SUPER UTILITY v1.0 - does everything\r\nShareware, registered version $10\r\n";
  for (const char* name : {"SUPER.RAR", "SUPER.DAT"}) {
    std::string upload = up_ + "/" + name;
    fs::copy_file(FixturePath("describer/DIZ.RAR"), upload);
    RunOutput run = Run({upload, "/AUTO", "/OUT:-"});
    EXPECT_EQ(run.exitCode, 0) << name << run.err;
    EXPECT_EQ(run.out, diz) << name;
  }
  ExpectWorkHolds({});
}

// A CP/M library upload (tools/make_cpm_fixtures.py) unpacked by unar: its
// FILE_ID.DIZ is imported, under the library's name or another.
TEST_F(UnattendedDescriber, AnLbrUploadWithItsDiz) {
  SB_NEED_PROGRAM("unar");
  const std::string diz =
      "SUPER UTILITY v1.0 - does everything\r\nShareware, registered version $10\r\n";
  for (const char* name : {"SUPER.LBR", "SUPER.DAT"}) {
    std::string upload = up_ + "/" + name;
    fs::copy_file(FixturePath("describer/DIZ.LBR"), upload);
    RunOutput run = Run({upload, "/AUTO", "/OUT:-"});
    EXPECT_EQ(run.exitCode, 0) << name << run.err;
    EXPECT_EQ(run.out, diz) << name;
  }
  ExpectWorkHolds({});
}

// 7z and CAB uploads (tools/make_7z_cab_fixtures.sh: 7z's default with
// packed headers, gcab's MSZIP) unpacked flat by 7z: their FILE_ID.DIZ is
// imported, under their own names and renamed.
TEST_F(UnattendedDescriber, SevenZipAndCabUploadsWithTheirDiz) {
  SB_NEED_PROGRAM("7z");
  const std::string diz =
      "SUPER UTILITY v1.0 - does everything\r\nShareware, registered version $10\r\n";
  const std::pair<const char*, const char*> cases[] = {
      {"describer/DIZ.7Z", "SUPER.7Z"},
      {"describer/DIZ.7Z", "SUPER7.DAT"},
      {"describer/DIZ.CAB", "SUPER.CAB"},
      {"describer/DIZ.CAB", "SUPERC.DAT"},
  };
  for (const auto& [fixture, name] : cases) {
    std::string upload = up_ + "/" + name;
    fs::copy_file(FixturePath(fixture), upload);
    RunOutput run = Run({upload, "/AUTO", "/OUT:-"});
    EXPECT_EQ(run.exitCode, 0) << name << run.err;
    EXPECT_EQ(run.out, diz) << name;
  }
  ExpectWorkHolds({});
}

// An ACE upload (tools/make_ace_ha_fixtures.py, ACE 1 with stored members)
// unpacked by Debian's unace: its FILE_ID.DIZ is imported, under any name
// of the upload.
TEST_F(UnattendedDescriber, AnAceUploadWithItsDiz) {
  SB_NEED_PROGRAM("unace");
  const std::string diz =
      "SUPER UTILITY v1.0 - does everything\r\nShareware, registered version $10\r\n";
  for (const char* name : {"SUPER.ACE", "SUPER.DAT", "super"}) {
    std::string upload = up_ + "/" + name;
    fs::copy_file(FixturePath("describer/DIZ.ACE"), upload);
    RunOutput run = Run({upload, "/AUTO", "/OUT:-"});
    EXPECT_EQ(run.exitCode, 0) << name << run.err;
    EXPECT_EQ(run.out, diz) << name;
  }
  ExpectWorkHolds({});
}

// 7z would ask for the password of encrypted members or headers on a
// terminal that the run does not have; the rows that name it give it one
// that fails at once, so the upload is refused and nothing waits.
TEST_F(UnattendedDescriber, AnEncrypted7zIsABadUploadAndNothingWaits) {
  SB_NEED_PROGRAM("7z");
  for (const char* fixture :
       {"archive/7z_encrypted_members.7z", "archive/7z_encrypted_headers.7z"}) {
    std::string upload = up_ + "/CRYPT.7Z";
    fs::copy_file(FixturePath(fixture), upload, fs::copy_options::overwrite_existing);
    RunOutput run = Run({upload, "/AUTO", "/OUT:-"}, {ExternalUnpackers(root_ / "config")});
    EXPECT_EQ(run.exitCode, 1) << fixture;
    EXPECT_NE(run.err.find("ext_sb: CRYPT.7Z: 7z could not unpack an encrypted member: no "
                           "password is given; 7z ended with exit code"),
              std::string::npos)
        << fixture << run.err;
  }
  ExpectWorkHolds({});
}

// DWC and MDCD, which no Linux program unpacks, are decoded here (as SQZ,
// HYP and HA are: describer_builtin_unpack_e2e_test.cpp): the headers of
// these fixtures stand before filler, so the upload fails at the member
// whose bytes do not decode, and says so.
TEST_F(UnattendedDescriber, KindsWithoutALinuxUnpackerAreDecodedHere) {
  struct Case {
    const char* fixture;
    const char* error;
  } cases[] = {
      {"dwc_plain.dwc",
       "ext_sb: dwc_plain.dwc: README.TXT: damaged (DWC LZW: a code not yet defined)\n"},
      {"mdcd_plain.md",
       "ext_sb: mdcd_plain.md: README.TXT: bad CRC (MDCD stored: the CRC-16 differs)\n"},
  };
  for (const Case& c : cases) {
    RunOutput run = Run({FixturePath(std::string("archive/") + c.fixture), "/AUTO", "/OUT:-"});
    EXPECT_EQ(run.exitCode, 1) << c.fixture << run.err;
    EXPECT_EQ(run.out, "") << c.fixture;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << c.fixture << run.err;
  }
  ExpectWorkHolds({});
}

TEST_F(UnattendedDescriber, FaultsOfTheSetUpHaveTheirOwnCode) {
  std::string upload = ToolZip();
  RunOutput option = Run({upload, "/AUTO", "/BOGUS"});
  EXPECT_EQ(option.exitCode, 2);
  EXPECT_NE(option.err.find("unknown option /BOGUS"), std::string::npos) << option.err;

  // No unzip along PATH, where SB_UNPACK.DAT names it: the sysop is told
  // which package brings it.
  ScratchDir bin;
  fs::create_symlink(BinaryPath("ext_sb"), bin / "ext_sb");
  RunOutput unpacker =
      Run({upload, "/AUTO"}, {"PATH=" + bin.path(), ExternalUnpackers(root_ / "config")});
  EXPECT_EQ(unpacker.exitCode, 2);
  EXPECT_NE(unpacker.err.find("no unpacker unzip found along PATH (Debian's package unzip)"),
            std::string::npos)
      << unpacker.err;

  RunOutput output = Run({upload, "/AUTO", "/OUT:" + root_ / "no/such/dir/x.desc"});
  EXPECT_EQ(output.exitCode, 2) << output.err;
  ExpectWorkHolds({});
}

// The two runs share the work directory, so their temporary files must not collide, and neither
// may remove what the other still uses. Such a clash depends on timing, hence the five rounds.
TEST_F(UnattendedDescriber, TwoRunsAtOnceInOneWorkDirectory) {
  std::string tool = ToolZip();
  Write("OTHER.TXT", "The other upload's only file.\r\n");
  std::string other = Zip("OTHER.ZIP", {"OTHER.TXT"});
  RunOutput first, second;
  for (int round = 0; round < 5; ++round) {
    // Each thread writes its own result variable, and both are read only after the joins, so no
    // lock is needed.
    std::thread a([&] { first = Run({tool, "/AUTO", "/OUT:a.desc"}); });
    std::thread b([&] { second = Run({other, "/AUTO", "/OUT:b.desc"}); });
    a.join();
    b.join();
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(ReadFile(work_ + "/a.desc"), "Fine Tool 1.0\r\nDoes fine things.\r\n");
    EXPECT_EQ(ReadFile(work_ + "/b.desc"), IdentificationOf(up_ + "/OTHER.TXT"));
  }
  ExpectWorkHolds({"a.desc", "b.desc"});
}

TEST_F(UnattendedDescriber, TheGenericRecipe) {
  // The recipe gets its two paths through the environment and starts in root_, not in the work
  // directory. {SB} appears in work_ only if the script itself honours WORK.
  RunOutput run =
      Shell(Recipe("generic"), {}, {"WORK=" + work_, "FILE=" + ToolZip()}, root_.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(work_ + "/{SB}"), "Fine Tool 1.0\r\nDoes fine things.\r\n");
}

TEST_F(UnattendedDescriber, TheSynchronetRecipe) {
  // Synchronet runs the line in the node's directory and reads %s back; a
  // code other than 0 removes the upload.
  std::string node = root_ / "node1";
  fs::create_directories(node);
  std::string desc = node + "/FILE.DES";
  std::vector<std::string> words = RecipeWords("synchronet", {{"%f", ToolZip()}, {"%s", desc}});
  ASSERT_EQ(words.front(), "ext_sb");
  // The first word is dropped because Run supplies the program by its own path. The assertion
  // before it makes sure that the word dropped is the program's name and not an argument.
  RunOutput good = Run({words.begin() + 1, words.end()}, {}, node);
  EXPECT_EQ(good.exitCode, 0) << good.err;
  EXPECT_EQ(ReadFile(desc), "Fine Tool 1.0\r\nDoes fine things.\r\n");

  fs::copy_file(FixturePath("describer/attack/CRYPT.ZIP"), up_ + "/CRYPT.ZIP");
  words = RecipeWords("synchronet", {{"%f", up_ + "/CRYPT.ZIP"}, {"%s", desc}});
  RunOutput bad = Run({words.begin() + 1, words.end()}, {}, node);
  EXPECT_NE(bad.exitCode, 0);
  // The description of the good run lay at this same path, so its absence shows that the refused
  // run removed it.
  EXPECT_FALSE(fs::exists(desc));
}

TEST_F(UnattendedDescriber, TheEnigmaRecipe) {
  std::string only = Write("ONLY.BAT", "@echo off\r\n");
  std::vector<std::string> words =
      RecipeWords("enigma", {{"{filePath}", Arj("ONLY.ARJ", {"ONLY.BAT"})}});
  ASSERT_EQ(words.front(), "ext_sb");
  RunOutput run = Run({words.begin() + 1, words.end()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // This recipe delivers the description on standard output, so the work directory must stay
  // empty.
  EXPECT_EQ(run.out, IdentificationOf(only));
  ExpectWorkHolds({});
}

TEST_F(UnattendedDescriber, TheMysticRecipe) {
  Write("FILE_ID.DIZ", "Mystic upload\r\n");
  Write("MAIN.C", "int main(void) { return 0; }\n");
  std::vector<std::string> words =
      RecipeWords("mystic", {{"%1", Lha("M.LZH", {"MAIN.C", "FILE_ID.DIZ"})}});
  // The recipe names no output that the test could fill in, and the result is looked for in {SB},
  // in the directory where the run started.
  RunOutput run = Run({words.begin() + 1, words.end()});
  EXPECT_EQ(run.exitCode, 0) << run.err;  // the pass level
  EXPECT_EQ(ReadFile(work_ + "/{SB}"), "Mystic upload\r\n");
}

TEST_F(UnattendedDescriber, TheEnvyRecipe) {
  std::string script = Recipe("envy");
  ASSERT_FALSE(script.empty());
  std::string bbs = root_ / "envy";
  // Only the files directory is made here. The tmp/3 directory for node 3 has to come from the
  // recipe.
  fs::create_directories(bbs + "/files");
  fs::copy_file(ToolZip(), bbs + "/files/TOOL.ZIP");
  fs::copy_file(FixturePath("describer/attack/CRYPT.ZIP"), bbs + "/files/CRYPT.ZIP");
  // Envy starts it from its own directory: PROGRAM NODE FILE.
  RunOutput good = Shell(script, {"3", "files/TOOL.ZIP"}, {}, bbs);
  EXPECT_EQ(good.exitCode, 0) << good.err;
  EXPECT_EQ(ReadFile(bbs + "/tmp/3/file.desc"), "Fine Tool 1.0\r\nDoes fine things.\r\n");
  EXPECT_FALSE(fs::exists(bbs + "/tmp/3/file.bad"));
  RunOutput bad = Shell(script, {"3", "files/CRYPT.ZIP"}, {}, bbs);
  // The script ends with 0 for a refused upload too. The verdict is in the files: file.desc for a
  // good upload, file.bad for a refused one, and not both. The second run uses the same node, so
  // it must also clear the file.desc of the first.
  EXPECT_EQ(bad.exitCode, 0) << bad.err;
  EXPECT_TRUE(fs::exists(bbs + "/tmp/3/file.bad"));
  EXPECT_FALSE(fs::exists(bbs + "/tmp/3/file.desc"));
}

TEST_F(UnattendedDescriber, TheWwivRecipe) {
  std::string script = Recipe("wwiv");
  ASSERT_FALSE(script.empty());
  std::string good = ToolZip();
  std::string bad = up_ + "/CRYPT.ZIP";
  fs::copy_file(FixturePath("describer/attack/CRYPT.ZIP"), bad);
  RunOutput kept = Shell(script, {good}, {}, work_);
  EXPECT_EQ(kept.exitCode, 0) << kept.err;
  EXPECT_TRUE(fs::exists(good));
  EXPECT_EQ(ReadFile(work_ + "/{SB}"), "Fine Tool 1.0\r\nDoes fine things.\r\n");
  // The recipe reports a refused upload by deleting the file and still ends with 0, so the test
  // looks at the file itself. The good upload before it had to stay in place.
  RunOutput removed = Shell(script, {bad}, {}, work_);
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_FALSE(fs::exists(bad));
}

// The interactive browser lists every member: FILE_ID.DIZ, last of 3,001
// entries, is reached with End and imported.
TEST(DescriberBrowserEndToEnd, EndReachesTheLastOfThousandsOfFiles) {
  for (const char* tool : {"tmux", "unzip"}) SB_NEED_PROGRAM(tool);
  ScratchDir dir;
  std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    for i in range(3000): z.writestr('A%04d.TXT' % i, 'member %d\\r\\n' % i)\n"
      "    z.writestr('FILE_ID.DIZ', 'The last entry\\r\\n')\n";
  std::string upload = dir / "BIG.ZIP";
  ASSERT_EQ(RunCommand("/usr/bin/python3", {"-c", script, upload}).exitCode, 0);
  fs::create_directories(dir / "bbs");
  TmuxPane pane("cd " + ShellQuoted(dir / "bbs") +
                " && TERM=tmux-256color SORBEL= " + ShellQuoted(BinaryPath("ext_sb")) + " " +
                ShellQuoted(upload) + " /-QUIET; echo EXIT=$?; exec sleep 600");
  ASSERT_TRUE(pane.Started()) << pane.Error();
  ASSERT_TRUE(pane.WaitFor("3001 \u2502 Press [F1] for help")) << pane.Text();
  pane.Send({"End"});
  ASSERT_TRUE(pane.WaitFor(" file_id  diz ")) << pane.Text();
  pane.Send({"Enter"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0")) << pane.Text();
  EXPECT_EQ(ReadFile(dir / "bbs/{SB}"), "The last entry\r\n");
}

}  // namespace
}  // namespace sbtest
