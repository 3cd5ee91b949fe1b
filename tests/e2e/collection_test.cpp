// nc_sb --print over collections, run as the program: directory walks with
// their order and what they report (links, a FIFO, an unreadable
// directory, awkward names), name lists, JSON Lines against the schema in
// doc/, several threads and several processes on one pipe, and the
// progress display.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using sbtest::ManyMemberZip;
using sbtest::RunCommand;
using sbtest::RunOutput;
using sbtest::ScratchDir;

const std::string Python = "/usr/bin/python3";

std::string Nc() {
  return sbtest::BinaryPath("nc_sb");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The value of a string field of one JSON line as the program writes it
// (the tests' names need no escapes but \n).
std::string Field(const std::string& line, const std::string& key) {
  std::string start = "\"" + key + "\":\"";
  std::size_t at = line.find(start);
  if (at == std::string::npos) return "";
  std::string value;
  for (std::size_t i = at + start.size(); i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      ++i;
      value += line[i] == 'n' ? '\n' : line[i];
    } else {
      value += line[i];
    }
  }
  return value;
}

// Runs a shell command line (for pipes and redirections).
RunOutput Shell(const std::string& command) {
  return RunCommand("/bin/sh", {"-c", command});
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Checks JSON Lines against the schema; the number of objects.
long ValidObjects(const std::string& jsonLines, const ScratchDir& dir) {
  std::string file = dir.Write("check.jsonl", jsonLines);
  RunOutput check =
      RunCommand(Python, {std::string(SB_SOURCE_DIR) + "/scripts/check_nc_sb_json.py", file});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  return check.exitCode == 0 ? std::stol(check.out) : -1;
}

// A tree with what a collection holds: nested directories, names with
// blanks, a line end and a byte that is no UTF-8, links to a file and to a
// directory, a FIFO and a directory that cannot be read.
class CollectionTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_ / "tree";
    const std::string gif = sbtest::ReadFile(sbtest::FixturePath("ident/gif87.gif"));
    const std::string zip = sbtest::ReadFile(sbtest::FixturePath("archive/stored.zip"));
    dir_.Write("tree/b dir/with blank.gif", gif);
    dir_.Write("tree/b dir/inner/deep.zip", zip);
    dir_.Write("tree/a.TXT", "a line of text\r\n");
    dir_.Write("tree/new\nline.TXT", "text\r\n");
    dir_.Write("tree/bad\xff.TXT", "text\r\n");
    ASSERT_EQ(::symlink("b dir/inner/deep.zip", (root_ + "/link.zip").c_str()), 0);
    ASSERT_EQ(::symlink("b dir", (root_ + "/link dir").c_str()), 0);
    ASSERT_EQ(::mkfifo((root_ + "/fifo").c_str(), 0600), 0);
    fs::create_directories(root_ + "/locked");
    dir_.Write("tree/locked/hidden.TXT", "text\r\n");
    ::chmod((root_ + "/locked").c_str(), 0);
    // The superuser reads every directory: the program then runs as nobody.
    if (::geteuid() == 0) {
      ::chmod(dir_.path().c_str(), 0755);
      fs::permissions(root_, fs::perms::all, fs::perm_options::add);
      asUser_ = {"--reuid=65534", "--regid=65534", "--clear-groups", ::Nc()};
    }
  }
  void TearDown() override { ::chmod((root_ + "/locked").c_str(), 0700); }

  RunOutput RunNc(const std::vector<std::string>& args) {
    if (asUser_.empty()) return RunCommand(::Nc(), args);
    std::vector<std::string> all = asUser_;
    all.insert(all.end(), args.begin(), args.end());
    return RunCommand("/usr/bin/setpriv", all);
  }

  ScratchDir dir_;
  std::string root_;
  std::vector<std::string> asUser_;
};

TEST_F(CollectionTree, AWalkListsEveryEntrySortedAndReportsWhatItDoesNotRead) {
  RunOutput run = RunNc({"--json", "-r", root_});
  EXPECT_EQ(run.exitCode, 1) << "the unreadable directory fails the run";
  EXPECT_EQ(run.err, "");
  std::vector<std::pair<std::string, std::string>> found;
  for (const std::string& line : Lines(run.out))
    found.emplace_back(Field(line, "path").substr(root_.size() + 1), Field(line, "what"));
  std::vector<std::pair<std::string, std::string>> expected = {
      {"a.TXT", "file"},
      {"b dir/inner/deep.zip", "archive"},
      {"b dir/with blank.gif", "file"},
      {"bad\xEF\xBF\xBD.TXT", "file"},
      {"fifo", "special"},
      {"link dir", "link"},
      {"link.zip", "link"},
      {"locked", "unreadable"},
      {"new\nline.TXT", "file"},
  };
  EXPECT_EQ(found, expected);
  // The exact bytes of the name that is no UTF-8.
  std::string hex;
  for (unsigned char c : root_ + "/bad\xff.TXT") {
    static const char* digits = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  EXPECT_NE(run.out.find("\"path_hex\":\"" + hex + "\""), std::string::npos);
  EXPECT_EQ(ValidObjects(run.out, dir_), 9);

  // As text, the unreadable directory is named on standard error.
  RunOutput text = RunNc({"-r", root_});
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_NE(text.err.find("nc_sb: cannot read directory " + root_ + "/locked: "), std::string::npos)
      << text.err;
  EXPECT_NE(text.out.find("==> " + root_ +
                          "/link.zip <==\n\n link.zip:\n    Symbolic link, not "
                          "followed.\n"),
            std::string::npos);
  EXPECT_NE(text.out.find("==> " + root_ +
                          "/fifo <==\n\n fifo:\n    FIFO, socket or device, "
                          "not read.\n"),
            std::string::npos);
}

TEST_F(CollectionTree, FollowingLinksWalksTheLinkedDirectoryAndListsTheLinkedArchive) {
  RunOutput run = RunNc({"--json", "-r", "-L", root_});
  std::map<std::string, std::string> what;
  for (const std::string& line : Lines(run.out))
    what[Field(line, "path").substr(root_.size() + 1)] = Field(line, "what");
  EXPECT_EQ(what["link.zip"], "archive");
  EXPECT_EQ(what["link dir/inner/deep.zip"], "archive");
  EXPECT_EQ(what["link dir/with blank.gif"], "file");
  EXPECT_EQ(what.count("link dir"), 0u);
  EXPECT_EQ(ValidObjects(run.out, dir_), 10);
}

TEST_F(CollectionTree, ANulSeparatedListGivesWhatTheSameNamesGiveAsArguments) {
  // Every entry of the tree, in an order of no walk's, as names: each is
  // taken as an argument is (a link followed, a directory not walked).
  std::vector<std::string> names;
  for (const char* name : {"new\nline.TXT", "locked", "link.zip", "link dir", "fifo", "bad\xff.TXT",
                           "b dir/with blank.gif", "b dir/inner/deep.zip", "a.TXT"})
    names.push_back(root_ + "/" + name);
  std::string list;
  for (const std::string& name : names) list += name + '\0';
  std::string listFile = dir_.Write("list", list);
  RunOutput asArguments = RunNc([&] {
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), names.begin(), names.end());
    return args;
  }());
  std::vector<std::string> records = Lines(asArguments.out);
  ASSERT_EQ(records.size(), names.size());
  EXPECT_EQ(Field(records[1], "what"), "directory");
  EXPECT_EQ(Field(records[2], "what"), "archive");
  RunOutput fromFile = RunNc({"--json", "-0", "--files-from=" + listFile});
  EXPECT_EQ(Lines(fromFile.out), records);
  // The same from standard input.
  std::string command;
  for (const std::string& word : asUser_.empty() ? std::vector<std::string>{::Nc()} : asUser_)
    command += Quoted(word) + " ";
  if (!asUser_.empty()) command = "/usr/bin/setpriv " + command;
  RunOutput fromInput = Shell(command + "--json -0 --files-from - < " + Quoted(listFile));
  EXPECT_EQ(Lines(fromInput.out), records);
  EXPECT_EQ(fromInput.exitCode, 0);
  EXPECT_EQ(ValidObjects(fromInput.out, dir_), 9);
}

// What the system refused is told with its reason, as the name was given:
// a file nobody may read, and a file inside a directory nobody may enter,
// which is not missing.
TEST_F(CollectionTree, AFileThatMayNotBeReadIsToldWithTheSystemsReason) {
  const std::string closed = dir_.Write("closed.TXT", "text\r\n");
  ::chmod(closed.c_str(), 0);
  const std::string hidden = root_ + "/locked/hidden.TXT";
  const std::string told =
      "nc_sb: " + closed + ": Permission denied\nnc_sb: " + hidden + ": Permission denied\n";
  for (const char* form : {"--print", "--brief"}) {
    RunOutput run = RunNc({form, closed, hidden});
    EXPECT_EQ(run.exitCode, 1) << form;
    EXPECT_EQ(run.out, "") << form;
    EXPECT_EQ(run.err, told) << form;
  }
  RunOutput json = RunNc({"--json", closed, hidden});
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_EQ(json.err, "");
  EXPECT_EQ(json.out, "{\"version\":1,\"path\":\"" + closed +
                          "\",\"what\":\"unreadable\",\"error\":\"Permission denied\"}\n"
                          "{\"version\":1,\"path\":\"" +
                          hidden + "\",\"what\":\"unreadable\",\"error\":\"Permission denied\"}\n");
  EXPECT_EQ(ValidObjects(json.out, dir_), 2);
  RunOutput counted = RunNc({"--summary", closed, hidden, root_ + "/gone"});
  EXPECT_NE(counted.err.find("  missing        1\n  unreadable     2\n"), std::string::npos)
      << counted.err;
  ::chmod(closed.c_str(), 0600);
}

// One line a file, for grep: the walk's names escaped (a line end in one
// cannot start another line), and what the walk does not read said so.
TEST_F(CollectionTree, BriefGivesEveryEntryOfAWalkOneLine) {
  RunOutput run = RunNc({"--brief", "-r", root_});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "nc_sb: cannot read directory " + root_ + "/locked: Permission denied\n");
  const std::vector<std::string> expected = {
      root_ + "/a.TXT: ASCII file",
      root_ + "/b dir/inner/deep.zip: ZIP archive, 2 members",
      root_ + "/b dir/with blank.gif: GIF File type GIF87a 40x30x244",
      root_ + "/bad\\xff.TXT: ASCII file",
      root_ + "/fifo: FIFO, socket or device, not read.",
      root_ + "/link dir: Symbolic link, not followed.",
      root_ + "/link.zip: Symbolic link, not followed.",
      root_ + "/new\\nline.TXT: ASCII file",
  };
  EXPECT_EQ(Lines(run.out), expected);
  // Followed, the links are what they lead to.
  RunOutput followed = RunNc({"-b", "-r", "-L", "-j", "4", root_});
  std::vector<std::string> lines = Lines(followed.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), root_ + "/link.zip: ZIP archive, 2 members"),
            lines.end())
      << followed.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      root_ + "/link dir/inner/deep.zip: ZIP archive, 2 members"),
            lines.end())
      << followed.out;
}

// The brief line is the first line of the description that --print shows,
// or the archive's kind and its members as --json lists them; the same
// with one thread or several, from the arguments, a walk or a list.
TEST(CollectionTest, BriefSaysTheFirstDescriptionLineOrTheArchivesKindAndMembers) {
  ScratchDir dir;
  struct Case {
    std::string fixture;
    std::string words;  // for an archive; a file's come from its text
  };
  const Case cases[] = {
      {"archive/deflated.zip", "ZIP archive, 3 members"},
      {"archive/empty.zip", "ZIP archive, 0 members"},
      {"archive/sig_arj_holds_zip.arj", "ARJ archive, 1 member"},
      {"archive/level1.lzh", "LHA or LArc archive, 3 members"},
      {"archive/7z_encrypted_members.7z", "7-Zip archive, 3 members, 2 encrypted"},
      {"archive/cab_plain.cab", "Cabinet archive, 3 members"},
      {"ident/gif87.gif", ""},
      {"ident/song.MOD", ""},
      {"ident/exe_pklite.exe", ""},
      {"ident/truetype_dejavu_sans.ttf", ""},
      {"ident/bmp8.bmp", ""},
  };
  std::vector<std::string> names;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    std::string name = fs::path(c.fixture).filename().string();
    std::string copy = dir.Write("set/" + name, sbtest::ReadFile(sbtest::FixturePath(c.fixture)));
    names.push_back(copy);
    std::string json = RunCommand(Nc(), {"--json", copy}).out;
    std::string words = c.words;
    if (Field(json, "what") == "archive") {
      // The members that --json lists.
      std::size_t members = 0;
      for (std::size_t at = json.find("{\"name\":"); at != std::string::npos;
           at = json.find("{\"name\":", at + 1))
        ++members;
      EXPECT_NE(c.words.find(", " + std::to_string(members) + " member"), std::string::npos)
          << c.fixture << " lists " << members;
    } else {
      // " NAME:" and the first line, after its indent.
      std::vector<std::string> text = Lines(RunCommand(Nc(), {"--print", copy}).out);
      ASSERT_GE(text.size(), 3u) << c.fixture;
      EXPECT_EQ(text[1], " " + name + ":");
      words = text[2].substr(4);
    }
    EXPECT_EQ(RunCommand(Nc(), {"-b", copy}).out, copy + ": " + words + "\n") << c.fixture;
    expected.push_back(copy + ": " + words);
  }
  std::vector<std::string> args = {"--brief"};
  args.insert(args.end(), names.begin(), names.end());
  RunOutput asArguments = RunCommand(Nc(), args);
  EXPECT_EQ(asArguments.exitCode, 0) << asArguments.err;
  EXPECT_EQ(Lines(asArguments.out), expected);
  args.insert(args.begin() + 1, {"-j", "4"});
  EXPECT_EQ(RunCommand(Nc(), args).out, asArguments.out);
  std::string list;
  for (const std::string& name : names) list += name + "\n";
  EXPECT_EQ(RunCommand(Nc(), {"-b", "--files-from=" + dir.Write("list", list)}).out,
            asArguments.out);
  // A walk takes the names sorted.
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Lines(RunCommand(Nc(), {"-b", "-r", "-j", "3", dir / "set"}).out), sorted);
  // Tested, the counts follow; a listing that ends early says so.
  EXPECT_EQ(RunCommand(Nc(), {"-b", "-t", names[0]}).out,
            names[0] + ": ZIP archive, 3 members; tested: 3 OK\n");
  std::string cut = dir.Write("CUT.ZIP", sbtest::ReadFile(names[0]).substr(0, 100));
  EXPECT_EQ(RunCommand(Nc(), {"-b", cut}).out,
            cut + ": ZIP archive, 1 member, listing cut short\n");
}

// A FILE "-" is standard input, a pipe or a redirected file, examined as a
// file of its bytes called "-", in every form and among other files.
TEST(CollectionTest, AFileOfDashIsStandardInput) {
  ScratchDir dir;
  const std::string zip = sbtest::FixturePath("archive/deflated.zip");
  const std::string gif = sbtest::FixturePath("ident/gif87.gif");
  const std::string nc = Quoted(Nc());
  auto piped = [&](const std::string& file, const std::string& args) {
    return Shell("cat " + Quoted(file) + " | " + nc + " " + args);
  };
  auto redirected = [&](const std::string& file, const std::string& args) {
    return Shell(nc + " " + args + " < " + Quoted(file));
  };
  RunOutput named = RunCommand(Nc(), {"--print", zip});
  for (const RunOutput& run : {piped(zip, "--print -"), redirected(zip, "-p -")}) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, named.out);
  }
  std::string text = RunCommand(Nc(), {"--print", gif}).out;
  text.replace(text.find(" gif87.gif:"), 11, " -:");
  EXPECT_EQ(piped(gif, "-p -").out, text);
  EXPECT_EQ(redirected(gif, "-p -").out, text);
  // The JSON record of the file, under the path "-".
  std::string json = RunCommand(Nc(), {"--json", zip}).out;
  json.replace(json.find(zip), zip.size(), "-");
  RunOutput asJson = piped(zip, "--json -");
  EXPECT_EQ(asJson.out, json);
  EXPECT_EQ(ValidObjects(asJson.out, dir), 1);
  EXPECT_EQ(piped(gif, "-b -").out, "-: GIF File type GIF87a 40x30x244\n");
  EXPECT_EQ(redirected(zip, "-b -").out, "-: ZIP archive, 3 members\n");
  // Among other files and a walk, with its heading; every "-" is the same
  // bytes, read once.
  dir.Write("walked/a.TXT", "a line of text\r\n");
  RunOutput walk = piped(zip, "-r -j 4 - " + Quoted(dir / "walked") + " -");
  EXPECT_EQ(walk.exitCode, 0) << walk.err;
  EXPECT_EQ(
      walk.out.rfind("==> - <==\n" + named.out + "\n==> " + dir / "walked/a.TXT" + " <==\n", 0), 0u)
      << walk.out;
  EXPECT_EQ(walk.out.substr(walk.out.size() - named.out.size() - 10), "==> - <==\n" + named.out);
  EXPECT_EQ(piped(zip, "-b - -").out, "-: ZIP archive, 3 members\n-: ZIP archive, 3 members\n");
  // What cannot be read: a closed descriptor, a directory.
  RunOutput closed = Shell(nc + " -b - <&-");
  EXPECT_EQ(closed.exitCode, 1);
  EXPECT_EQ(closed.out, "");
  EXPECT_EQ(closed.err, "nc_sb: -: Bad file descriptor\n");
  RunOutput closedAmongFiles = Shell(nc + " -b " + Quoted(gif) + " - <&-");
  EXPECT_EQ(closedAmongFiles.err, "nc_sb: -: Bad file descriptor\n");
  RunOutput directory = Shell(nc + " --json - < /");
  EXPECT_EQ(directory.exitCode, 1);
  EXPECT_EQ(
      directory.out,
      "{\"version\":1,\"path\":\"-\",\"what\":\"unreadable\",\"error\":\"Is a directory\"}\n");
  // A name "-" in a list is a file of that name.
  dir.Write("-", "a line of text\r\n");
  RunOutput listed =
      RunCommand("/bin/sh", {"-c", "echo - | " + nc + " -b --files-from=-"}, {}, dir.path());
  EXPECT_EQ(listed.out, "-: ASCII file\n");
}

TEST(CollectionTest, ADirectoryNamedWithoutAWalkIsReportedAsADirectory) {
  ScratchDir dir;
  dir.Write("d/x.TXT", "text\r\n");
  RunOutput text = RunCommand(Nc(), {"--print", dir / "d"});
  EXPECT_EQ(text.out, "\n d:\n    Directory.\n");
  EXPECT_EQ(text.exitCode, 0);
  RunOutput json = RunCommand(Nc(), {"--json", dir / "d", dir / "gone"});
  EXPECT_EQ(json.out, "{\"version\":1,\"path\":\"" + dir / "d" +
                          "\",\"what\":\"directory\"}\n{\"version\":1,\"path\":\"" + dir / "gone" +
                          "\",\"what\":\"missing\",\"error\":\"No such file or directory\"}\n");
  EXPECT_EQ(json.exitCode, 1);
}

TEST(CollectionTest, EveryFixtureGivesAnObjectTheSchemaAccepts) {
  ScratchDir dir;
  RunOutput run = RunCommand(Nc(), {"--json", "-r", sbtest::FixturePath("")});
  long files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(sbtest::FixturePath("")))
    if (!entry.is_directory()) ++files;
  EXPECT_EQ(ValidObjects(run.out, dir), files);
  EXPECT_NE(run.out.find("\"what\":\"archive\""), std::string::npos);
  EXPECT_NE(run.out.find("\"bits_per_pixel\":"), std::string::npos);
}

// A member that its archive marks as no regular file says what it is; a
// regular file's record is as it was, without the key.
TEST(CollectionTest, AMemberThatIsNoRegularFileSaysWhatItIs) {
  ScratchDir dir;
  struct Case {
    const char* fixture;
    std::map<std::string, std::string> types;  // "": no type written
  } cases[] = {
      {"archive/zip_links.zip",
       {{"README.TXT", ""}, {"LINK.TXT", "link"}, {"EVIL.TXT", "link"}, {"PIPE", "special"}}},
      {"archive/rar50_links.rar",
       {{"README.TXT", ""}, {"LINK.TXT", "link"}, {"EVIL.TXT", "link"}, {"HARD.TXT", "hard_link"}}},
      {"archive/stored.zip", {{"HELLO.TXT", ""}, {"README.DOC", ""}}},
  };
  for (const Case& c : cases) {
    for (bool test : {false, true}) {
      std::vector<std::string> args = {"--json", sbtest::FixturePath(c.fixture)};
      if (test) args.insert(args.begin(), "--test");
      std::string json = RunCommand(Nc(), args).out;
      std::map<std::string, std::string> types;
      const std::string start = "{\"name\":";
      for (std::size_t at = json.find(start); at != std::string::npos;) {
        std::size_t next = json.find(start, at + 1);
        std::string member = json.substr(at, next == std::string::npos ? next : next - at);
        std::string type = Field(member, "type");
        types[Field(member, "name")] = type;
        // The type stands after "deleted", before the test's result.
        std::string after =
            "\"deleted\":false" + (type.empty() ? std::string() : ",\"type\":\"" + type + "\"");
        EXPECT_NE(member.find(after + (test ? ",\"test\":{\"result\":\"ok\"" : "}")),
                  std::string::npos)
            << member;
        at = next;
      }
      EXPECT_EQ(types, c.types) << c.fixture;
      EXPECT_EQ(ValidObjects(json, dir), 1) << c.fixture;
    }
  }
}

TEST(CollectionTest, TheFactsAreTheValuesWhereTheLinesKeepTheirQuirks) {
  auto facts = [](const std::string& fixture) {
    std::string line = RunCommand(Nc(), {"--json", sbtest::FixturePath(fixture)}).out;
    std::size_t at = line.find("\"facts\":");
    return at == std::string::npos ? line : line.substr(at);
  };
  // The GIF line shows the screen descriptor's flags byte (244), the BMP
  // line a colour count that wraps to 0 at 24 bits.
  EXPECT_EQ(facts("ident/gif87.gif"),
            "\"facts\":{\"width\":40,\"height\":30,\"bits_per_pixel\":5,\"colours\":32}}\n");
  EXPECT_EQ(facts("ident/bmp24.bmp"),
            "\"facts\":{\"width\":40,\"height\":30,\"bits_per_pixel\":24,\"colours\":16777216}}\n");
  EXPECT_EQ(facts("ident/truetype_dejavu_sans.ttf"),
            "\"facts\":{\"font_name\":\"DejaVu Sans\",\"tables\":10,\"version\":\"1.0\"}}\n");
}

TEST(CollectionTest, CountsAndVersionsAreValuesWhereTheLinesShowAPartOrAShiftedNumber) {
  ScratchDir dir;
  // A dBase III table of 70,000 records (11170h) and two fields, changed on
  // 5 March 1995: its line shows the low 16 bits of the count (4464).
  std::string table(32 + 2 * 32 + 1, '\0');
  table[0] = 3;
  table[1] = 95;
  table[2] = 3;
  table[3] = 5;
  sbtest::PutU32(table, 4, 70000);
  sbtest::PutU16(table, 8, static_cast<std::uint16_t>(table.size()));
  table[32] = 'A';
  table[64] = 'B';
  table.back() = 0x0D;
  struct Case {
    std::string path;
    std::string line;   // a line of the file's description, as it stays
    std::string facts;  // what the JSON carries
  };
  const Case cases[] = {
      {dir.Write("BIG.DBF", table), "Last modified: 05 Mar 95 4464 Record of 2 fields",
       "{\"records\":70000,\"fields\":2,\"last_update\":\"1995-03-05\"}"},
      {sbtest::FixturePath("ident/tune.MID"), "File containes 3 tracks.",
       "{\"midi_format\":1,\"tracks\":3}"},
      {sbtest::FixturePath("ident/tpu_crt7.tpu"), "Turbo Pascal v. 7.0 unit.",
       "{\"version\":\"7.0\"}"},
      // The line names the driver's layout, the value is its own version.
      {sbtest::FixturePath("ident/bgi_egavga.bgi"), "Borland BGI file type 2.02",
       "{\"version\":\"2.00\"}"},
      // The prefix says 0.1; the line adds 5 to the major.
      {sbtest::FixturePath("ident/wordperfect_letter.wp5"), "WordPerfect 5.1 document",
       "{\"product\":1,\"file_type\":10,\"version\":\"0.1\"}"},
      // The line doubles the colours of 8 bits (256) as the old one did.
      {sbtest::FixturePath("ident/anim.FLI"), "320x200x256 with 150 frames.",
       "{\"width\":320,\"height\":200,\"bits_per_pixel\":8,\"colours\":256,\"frames\":150}"},
      {sbtest::FixturePath("ident/datafile_sine.voc"), "Creative Labs sampled sound file.",
       "{\"version\":\"1.10\"}"},
      {sbtest::FixturePath("ident/nortonguide_clipper.ng"), "", "{\"menus\":5}"},
  };
  for (const Case& c : cases) {
    std::string json = RunCommand(Nc(), {"--json", c.path}).out;
    std::size_t at = json.find("\"facts\":");
    EXPECT_EQ(at == std::string::npos ? json : json.substr(at + 8), c.facts + "}\n") << c.path;
    EXPECT_NE(RunCommand(Nc(), {"--print", c.path}).out.find(c.line), std::string::npos) << c.path;
    if (!c.line.empty()) {
      EXPECT_NE(json.find("\"" + c.line + "\""), std::string::npos) << c.path;
    }
  }
  EXPECT_EQ(ValidObjects(RunCommand(Nc(), {"--json", cases[0].path}).out, dir), 1);
}

// The fixtures and the real files beside the checkout, each value against
// a reading of the header by Python's struct and against file -b where it
// names the value (tests/e2e/kind_facts_check.py).
TEST(CollectionTest, CountsAndVersionsAgreeWithAnIndependentReading) {
  std::vector<std::string> args = {"--json", "-r", sbtest::FixturePath("ident")};
  const fs::path real = fs::path(SB_SOURCE_DIR) / ".." / "shared" / "realfiles" / "ident";
  for (const char* kind :
       {"dbf", "midi", "ng", "tpu", "bgi", "wp", "voc", "pillow_fli", "pillow_ttf"})
    if (fs::is_directory(real / kind)) args.push_back((real / kind).string());
  std::string command = Quoted(Nc());
  for (const std::string& arg : args) command += " " + Quoted(arg);
  RunOutput check = Shell(command + " | " + Python + " " +
                          Quoted(std::string(SB_SOURCE_DIR) + "/tests/e2e/kind_facts_check.py"));
  EXPECT_EQ(check.exitCode, 0) << check.err;
  // The fixtures alone hold about twenty such files.
  EXPECT_GE(std::atol(check.out.c_str()), 15) << check.out;
}

// The walk of many directories runs ahead of the threads that examine
// their files: the records come in the walk's order all the same, each
// directory's entries sorted in its place, as one thread writes them.
TEST(CollectionTest, AWalkOnManyThreadsWritesWhatOneThreadWrites) {
  const std::string fixtures = sbtest::FixturePath("");
  RunOutput one = RunCommand(Nc(), {"-j", "1", "-r", fixtures + "/ident", fixtures + "/archive"});
  ASSERT_LE(one.exitCode, 1) << one.err;
  ASSERT_GT(one.out.size(), 100000u);
  for (const char* jobs : {"3", "15"}) {
    RunOutput many =
        RunCommand(Nc(), {"-j", jobs, "-r", fixtures + "/ident", fixtures + "/archive"});
    EXPECT_EQ(many.exitCode, one.exitCode) << jobs;
    EXPECT_TRUE(many.out == one.out) << jobs;
    EXPECT_EQ(many.err, one.err) << jobs;
  }
}

TEST_F(CollectionTree, TheSummaryCountsEachFileOnceWithOneThreadAndWithEight) {
  const std::string table =
      "nc_sb: summary\n"
      "  archives            1\n"
      "    ZIP archive       1\n"
      "  files               4\n"
      "    ANSI/ASCII text   3\n"
      "    GIF image         1\n"
      "  unknown             0\n"
      "  directories         0\n"
      "  links               2\n"
      "  special files       1\n"
      "  missing             1\n"
      "  unreadable          1\n"
      "  total              10\n";
  const std::string json =
      "{\"version\":1,\"summary\":{\"archives\":{\"zip\":1},\"files\":{\"gif\":1,"
      "\"text_art\":3},\"unknown\":0,\"directories\":0,\"links\":2,\"special\":1,"
      "\"missing\":1,\"unreadable\":1,\"total\":10}}\n";
  for (const char* jobs : {"1", "8"}) {
    RunOutput text = RunNc({"--summary", "-j", jobs, "-r", root_, root_ + "/gone"});
    EXPECT_EQ(text.exitCode, 1) << "the summary leaves the exit code as it was";
    ASSERT_GE(text.err.size(), table.size());
    EXPECT_EQ(text.err.substr(text.err.size() - table.size()), table) << text.err;
    RunOutput without = RunNc({"-j", jobs, "-r", root_, root_ + "/gone"});
    EXPECT_EQ(text.out, without.out);
    EXPECT_EQ(text.err, without.err + table);

    RunOutput objects = RunNc({"--json", "--summary", "-j", jobs, "-r", root_, root_ + "/gone"});
    EXPECT_EQ(objects.exitCode, 1);
    EXPECT_EQ(objects.err, "");
    std::vector<std::string> lines = Lines(objects.out);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines.back() + "\n", json) << jobs;
    EXPECT_EQ(ValidObjects(objects.out, dir_), 11);
  }
  // Every directory walked and every name of the list, counted.
  RunOutput none = RunCommand(Nc(), {"--summary", "--files-from=/dev/null"});
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_NE(none.err.find("\n  total          0\n"), std::string::npos) << none.err;
}

TEST(CollectionTest, TheSchemaTellsASummaryFromARecord) {
  ScratchDir dir;
  std::string good = RunCommand(Nc(), {"--json", "--summary", dir.path()}).out;
  EXPECT_EQ(ValidObjects(good, dir), 2) << "the directory's record and the summary";
  // A summary that lacks a count, and one with a field of a record, fail.
  for (const std::string& bad :
       {std::string("{\"version\":1,\"summary\":{\"archives\":{},\"files\":{}}}\n"),
        good.substr(0, good.size() - 3) + "},\"path\":\"x\"}\n"}) {
    std::string file = dir.Write("bad.jsonl", bad);
    RunOutput check =
        RunCommand(Python, {std::string(SB_SOURCE_DIR) + "/scripts/check_nc_sb_json.py", file});
    EXPECT_EQ(check.exitCode, 1) << bad;
  }
}

// Names as the terminal gets them: the control bytes of every name that
// nc_sb writes in its text (the heading, the not-found message, the lines
// of a directory, a link or a FIFO, the options it refuses) are escaped,
// an ordinary name stays as it is, and JSON escapes as JSON does.
TEST(CollectionTest, NamesOnTheTerminalHaveTheirControlBytesEscaped) {
  ScratchDir dir;
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"x\x1b[31mRED", "x\\e[31mRED"},  {"line\nend", "line\\nend"},
      {"c1\xc2\x9bm", "c1\\xc2\\x9bm"}, {"bad\xff", "bad\\xff"},
      {"del\x7f", "del\\x7f"},          {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"plain name", "plain name"},
  };
  for (const Case& c : cases) {
    RunOutput missing = RunCommand(Nc(), {"--print", dir / ("gone " + c.name)});
    EXPECT_EQ(missing.err, "nc_sb: " + dir / ("gone " + c.shown) + ": No such file or directory\n");
    EXPECT_EQ(missing.exitCode, 1);
    fs::create_directories(dir / ("d " + c.name));
    ASSERT_EQ(::mkfifo((dir / ("f " + c.name)).c_str(), 0600), 0);
    RunOutput both = RunCommand(Nc(), {"--print", dir / ("d " + c.name), dir / ("f " + c.name)});
    EXPECT_NE(both.out.find("==> " + dir / ("d " + c.shown) + " <==\n\n d " + c.shown +
                            ":\n    Directory.\n"),
              std::string::npos)
        << both.out;
    EXPECT_NE(both.out.find("==> " + dir / ("f " + c.shown) + " <==\n"), std::string::npos);
    RunOutput walked = RunCommand(Nc(), {"-r", dir.path()});
    EXPECT_NE(walked.out.find("\n f " + c.shown + ":\n    FIFO, socket or device, not read.\n"),
              std::string::npos);
    RunOutput option = RunCommand(Nc(), {"--print", "--" + c.name});
    EXPECT_EQ(option.err.rfind("nc_sb: unknown option '--" + c.shown + "'\n", 0), 0u) << option.err;
    EXPECT_EQ(option.exitCode, 2);
    RunOutput list = RunCommand(Nc(), {"--files-from=" + dir / ("list " + c.name)});
    EXPECT_EQ(list.err, "nc_sb: cannot read the list " + dir / ("list " + c.shown) +
                            ": No such file or directory\n");
  }
  // No raw ESC anywhere, and none in the JSON, which escapes it its own way.
  RunOutput walked = RunCommand(Nc(), {"-r", dir.path()});
  EXPECT_EQ(walked.out.find('\x1b'), std::string::npos);
  RunOutput json = RunCommand(Nc(), {"--json", "-r", dir.path()});
  EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
  EXPECT_NE(json.out.find("x\\u001b[31mRED"), std::string::npos);
}

// One thread's readers serve archive after archive: a member's UTF-8 name
// must not outlive its archive (a RAR 1.4 member has none of its own).
TEST(CollectionTest, AMembersNameIsItsOwnAfterAnArchiveWithUtf8Names) {
  const std::string utf8 = sbtest::FixturePath("archive/rar50_plain.rar");
  const std::string old = sbtest::FixturePath("archive/rar14_flags.rar");
  for (const char* mode : {"--print", "--json"}) {
    std::string alone = RunCommand(Nc(), {mode, old}).out;
    std::string after = RunCommand(Nc(), {mode, "-j", "1", utf8, old}).out;
    ASSERT_GT(after.size(), alone.size());
    std::string tail = after.substr(after.size() - alone.size());
    if (std::string(mode) == "--print") {
      EXPECT_EQ(tail, alone) << after;
    } else {
      EXPECT_EQ(Lines(after).back() + "\n", alone);
    }
  }
}

TEST(CollectionTest, SoundsVideoIconsAndSauceRecordsGiveTheirFacts) {
  auto facts = [](const std::string& fixture) {
    std::string line = RunCommand(Nc(), {"--json", sbtest::FixturePath(fixture)}).out;
    std::size_t at = line.find("\"facts\":");
    return at == std::string::npos ? line : line.substr(at);
  };
  EXPECT_EQ(facts("ident/bbs/aifc_stereo.aifc"),
            "\"facts\":{\"channels\":2,\"sample_rate\":8000,\"bits_per_sample\":16,"
            "\"duration_ms\":250,\"sample_frames\":2000}}\n");
  // soxi: 2 channels, 8000 Hz, 16 bits, 2000 samples, 0.25 s.
  EXPECT_EQ(facts("ident/bbs/wave_pcm16_stereo.wav"),
            "\"facts\":{\"channels\":2,\"sample_rate\":8000,\"bits_per_sample\":16,"
            "\"duration_ms\":250,\"sample_frames\":2000}}\n");
  // The main AVI header: 3 frames of 32x24.
  EXPECT_EQ(facts("ident/bbs/avi_uncompressed.avi"),
            "\"facts\":{\"width\":32,\"height\":24,\"frames\":3}}\n");
  EXPECT_EQ(facts("ident/bbs/icon_png_256.ico"),
            "\"facts\":{\"width\":256,\"height\":256,\"bits_per_pixel\":8,\"colours\":256,"
            "\"image_count\":3}}\n");
  // The record's facts beside the kind's, whichever kind took the file.
  EXPECT_EQ(facts("ident/bbs/sauce_xbin.xb"),
            "\"facts\":{\"width\":80,\"height\":2,\"sauce\":{\"title\":\"Packed rows\","
            "\"author\":\"Tester\",\"date\":\"20010911\",\"data_type\":6,\"file_type\":0}}}\n");
}

TEST(CollectionTest, EightThreadsWriteWhatOneWrites) {
  for (const char* mode : {"--print", "--json"}) {
    RunOutput one = RunCommand(Nc(), {mode, "-r", "-j", "1", sbtest::FixturePath("")});
    RunOutput eight = RunCommand(Nc(), {mode, "-r", "-j", "8", sbtest::FixturePath("")});
    EXPECT_GT(one.out.size(), 10000u);
    EXPECT_TRUE(one.out == eight.out) << mode;
  }
}

TEST(CollectionTest, RecordsAndMessagesOnOneOutputComeAsOneThreadWritesThem) {
  // Small records, names that are missing (their message goes to standard
  // error, between the records), listings that are written as they grow,
  // and a listing just short of that: all on one pipe.
  ScratchDir dir;
  const std::string gif = sbtest::ReadFile(sbtest::FixturePath("ident/gif87.gif"));
  const std::string big = ManyMemberZip(2000);
  const std::string nearlyBig = ManyMemberZip(600);
  std::string list;
  for (int i = 0; i < 3000; ++i) {
    std::string name = dir / ("f" + std::to_string(i));
    if (i % 7 == 3) {
      name += ".missing";
    } else if (i % 400 == 11) {
      dir.Write("f" + std::to_string(i) + ".ZIP", big);
      name += ".ZIP";
    } else if (i % 150 == 5) {
      dir.Write("f" + std::to_string(i) + ".ZIP", nearlyBig);
      name += ".ZIP";
    } else {
      dir.Write("f" + std::to_string(i) + ".GIF", gif);
      name += ".GIF";
    }
    list += name + '\n';
  }
  std::string listFile = dir.Write("list", list);
  for (const char* mode : {"--print", "--json"}) {
    auto run = [&](int jobs) {
      return Shell(Nc() + " " + mode + " -j " + std::to_string(jobs) + " --files-from " +
                   Quoted(listFile) + " 2>&1 | cat");
    };
    RunOutput one = run(1);
    EXPECT_GT(one.out.size(), 500000u);
    EXPECT_NE(one.out.find(".missing"), std::string::npos);
    for (int jobs : {3, 8, 15}) {
      RunOutput many = run(jobs);
      EXPECT_TRUE(many.out == one.out) << mode << " on " << jobs << " threads";
    }
  }
}

TEST(CollectionTest, TwoProcessesOnOnePipeWriteOnlyWholeRecords) {
  ScratchDir dir;
  std::string names;
  const std::string gif = sbtest::ReadFile(sbtest::FixturePath("ident/gif87.gif"));
  const std::string big = ManyMemberZip(3000);
  for (int i = 0; i < 400; ++i) {
    std::string name = "f" + std::to_string(1000 + i) + (i % 50 == 7 ? ".ZIP" : ".GIF");
    names += Quoted(dir.Write(name, i % 50 == 7 ? big : gif)) + " ";
  }
  for (const char* mode : {"--json", "--print"}) {
    std::string one = Nc() + " -j 4 " + mode + " " + names;
    RunOutput alone = Shell(one);
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    RunOutput both = Shell("(" + one + " & " + one + "; wait) | cat");
    ASSERT_EQ(both.exitCode, 0) << both.err;
    EXPECT_EQ(both.out.size(), 2 * alone.out.size());
    // Each record of one run, as a whole, and how often the two runs
    // together must have written it.
    std::map<std::string, int> wanted;
    auto records = [&](const std::string& text) {
      std::vector<std::string> split;
      if (std::string(mode) == "--json") return Lines(text);
      // The text records start at their headings.
      std::size_t at = 0;
      while (at < text.size()) {
        std::size_t next = text.find("\n==> ", at + 1);
        if (next == std::string::npos) next = text.size();
        // A process's first record has no empty line before it.
        std::string record = text.substr(at, next - at);
        while (!record.empty() && record.front() == '\n') record.erase(0, 1);
        while (!record.empty() && record.back() == '\n') record.pop_back();
        split.push_back(record);
        at = next;
      }
      return split;
    };
    for (const std::string& record : records(alone.out)) wanted[record] += 2;
    std::map<std::string, int> got;
    for (const std::string& record : records(both.out)) got[record] += 1;
    for (const auto& [record, count] : got) {
      if (wanted[record] != count) {
        ADD_FAILURE() << mode << ": written " << count << " times, wanted " << wanted[record]
                      << ":\n"
                      << record.substr(0, 300);
        break;
      }
    }
    EXPECT_EQ(got.size(), wanted.size()) << mode;

    EXPECT_GT(alone.out.size(), 8 * 70000u) << "several listings longer than one write";
  }
}

TEST(CollectionTest, AHundredThousandRecordsOnSeveralThreadsComeOutWholeAndInOrder) {
  ScratchDir dir;
  constexpr int Files = 100000;
  constexpr int Distinct = 1000;
  std::string list;
  {
    // A thousand small files of a few kinds, every tenth name missing, and
    // a hundred links to their directory: a hundred thousand names.
    const std::string gif = sbtest::ReadFile(sbtest::FixturePath("ident/gif87.gif"));
    fs::create_directories(dir / "f");
    for (int i = 0; i < Distinct; ++i) {
      if (i % 10 == 9) continue;
      std::ofstream(dir / ("f/" + std::to_string(i) + (i % 3 == 0 ? ".GIF" : ".TXT")),
                    std::ios::binary)
          << (i % 3 == 0 ? gif : "text " + std::to_string(i));
    }
    for (int d = 0; d < Files / Distinct; ++d)
      fs::create_directory_symlink("f", dir / ("d" + std::to_string(d)));
    for (int i = 0; i < Files; ++i) {
      int file = i % Distinct;
      list += dir / ("d" + std::to_string(i / Distinct) + "/" + std::to_string(file) +
                     (file % 3 == 0 ? ".GIF" : ".TXT")) +
              '\n';
    }
  }
  std::string listFile = dir.Write("list", list);
  RunOutput run = RunCommand(Nc(), {"--json", "-j", "6", "--files-from", listFile});
  EXPECT_EQ(run.exitCode, 1) << "some are missing";
  std::vector<std::string> records = Lines(run.out);
  ASSERT_EQ(records.size(), static_cast<std::size_t>(Files));
  std::vector<std::string> names = Lines(list);
  std::size_t bad = 0;
  for (int i = 0; i < Files; ++i) {
    const std::string& record = records[static_cast<std::size_t>(i)];
    bool whole = record.rfind("{\"version\":1,\"path\":\"", 0) == 0 && record.back() == '}' &&
                 Field(record, "path") == names[static_cast<std::size_t>(i)] &&
                 (i % 10 == 9) == (Field(record, "what") == "missing");
    if (!whole && bad++ < 3) ADD_FAILURE() << "record " << i << ": " << record;
  }
  EXPECT_EQ(bad, 0u);
}

// Runs the program with standard error on a pseudo-terminal and standard
// output into a file; what reached the terminal.
std::string OnTerminal(const std::vector<std::string>& args, const std::string& outFile) {
  std::string script =
      "import os, pty, sys\n"
      "pid, fd = pty.fork()\n"
      "if pid == 0:\n"
      "    out = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC)\n"
      "    os.dup2(out, 1)\n"
      "    os.execv(sys.argv[2], sys.argv[2:])\n"
      "seen = b''\n"
      "while True:\n"
      "    try:\n"
      "        chunk = os.read(fd, 65536)\n"
      "    except OSError:\n"
      "        break\n"
      "    if not chunk:\n"
      "        break\n"
      "    seen += chunk\n"
      "os.waitpid(pid, 0)\n"
      "sys.stdout.buffer.write(seen)\n";
  std::vector<std::string> all = {"-c", script, outFile, Nc()};
  all.insert(all.end(), args.begin(), args.end());
  return RunCommand(Python, all).out;
}

TEST(CollectionTest, TheProgressLineShowsOnATerminalAndNeverInRedirectedOutput) {
  ScratchDir dir;
  for (int i = 0; i < 50; ++i) dir.Write("t/" + std::to_string(i) + ".TXT", "text\r\n");
  std::string shown = OnTerminal({"--progress", "-r", dir / "t"}, dir / "out");
  EXPECT_NE(shown.find("nc_sb: 50 files"), std::string::npos) << shown;
  // Cleared at the end.
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K");
  std::string out = sbtest::ReadFile(dir / "out");
  EXPECT_EQ(out.find("files/s"), std::string::npos);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);

  EXPECT_EQ(OnTerminal({"--no-progress", "-r", dir / "t"}, dir / "out"), "");
  // Standard error not a terminal: nothing, even when asked for.
  RunOutput redirected = RunCommand(Nc(), {"--progress", "-r", dir / "t"});
  EXPECT_EQ(redirected.err, "");
  EXPECT_EQ(redirected.out.find('\x1b'), std::string::npos);
}

// The README's recipe that shards a collection with GNU parallel, as it
// stands but for the machines (two job slots on this one) and the tree:
// the merged pieces are what one run writes.
TEST(CollectionTest, TheReadmeShardingRecipeMergesToWhatOneRunWrites) {
  SB_NEED_PROGRAM("parallel");
  std::string readme = sbtest::ReadFile(SB_SOURCE_DIR "/README.md");
  std::size_t mark = readme.find("<!-- recipe: shard -->");
  ASSERT_NE(mark, std::string::npos);
  std::size_t body = readme.find('\n', readme.find("```", mark)) + 1;
  std::string recipe = readme.substr(body, readme.find("```", body) - body);
  auto replace = [&](const std::string& from, const std::string& to) {
    std::size_t at = recipe.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    recipe.replace(at, from.size(), to);
  };
  ScratchDir dir;
  replace("/srv/files", Quoted(sbtest::FixturePath("")));
  replace("--sshlogin 8/node1,8/node2,:", "--sshlogin 2/:");
  std::string path = "PATH=" + std::string(SB_BINARY_DIR) + ":" + std::getenv("PATH");
  RunOutput sharded = RunCommand("/bin/sh", {"-ec", recipe}, {path}, dir.path());
  ASSERT_EQ(sharded.exitCode, 0) << sharded.err;
  RunOutput one = RunCommand(Nc(), {"--json", "-0", "--files-from=" + dir / "names"});
  std::string merged = sbtest::ReadFile(dir / "collection.jsonl");
  EXPECT_GT(Lines(one.out).size(), 100u);
  EXPECT_TRUE(merged == one.out) << "the pieces in order are one run's output";
  // The list was cut into several pieces, each of whole names.
  RunOutput pieces =
      RunCommand("/bin/sh",
                 {"-c",
                  "parallel --will-cite --pipe-part -a names --recend '\\0' --block -4 -S 2/: "
                  "'tr -cd \"\\\\000\" | wc -c'"},
                 {path}, dir.path());
  std::vector<std::string> counts = Lines(pieces.out);
  EXPECT_GE(counts.size(), 4u) << pieces.err;
  long names = 0;
  for (const std::string& count : counts) names += std::atol(count.c_str());
  EXPECT_EQ(static_cast<std::size_t>(names), Lines(one.out).size());
  EXPECT_EQ(ValidObjects(merged, dir), names);
}

}  // namespace
