// nc_sb --print over collections, run as the program: directory walks with
// their order and what they report (links, a FIFO, an unreadable
// directory, awkward names), name lists, JSON Lines against the schema in
// doc/, several threads and several processes on one pipe, and the
// progress display.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
            "\"facts\":{\"font_name\":\"DejaVu Sans\"}}\n");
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

}  // namespace
