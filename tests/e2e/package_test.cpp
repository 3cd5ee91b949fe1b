// The Debian package made by cpack -G DEB from this build: its control
// fields, its files in the installed layout, what lintian says of it, its
// copyright file, and the installed nc_sb run from a scratch root on the
// bundled sample, finding its own SORBEL.DAT.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Tool(const char* name) {
  for (const char* dir : {"/usr/bin/", "/bin/"}) {
    std::string path = std::string(dir) + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// One package for all the tests of this file, made once into a scratch
// directory and unpacked into a scratch root below it.
class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (Tool("dpkg-deb").empty() || Tool("file").empty()) return;
    work_ = new ScratchDir;
    RunOutput made =
        RunCommand(SB_CPACK_COMMAND, {"-G", "DEB", "-B", work_->path()}, {}, SB_BINARY_DIR);
    made_ = made.exitCode == 0;
    log_ = made.out + made.err;
    for (const auto& entry : fs::directory_iterator(work_->path()))
      if (entry.path().extension() == ".deb") deb_ = entry.path();
    if (deb_.empty()) return;
    root_ = work_->path() + "/root";
    RunOutput unpacked = RunCommand(Tool("dpkg-deb"), {"-x", deb_, root_});
    made_ = made_ && unpacked.exitCode == 0;
    log_ += unpacked.err;
  }
  static void TearDownTestSuite() {
    delete work_;
    work_ = nullptr;
  }
  void SetUp() override {
    SB_NEED_PROGRAM("/usr/bin/dpkg-deb");
    SB_NEED_PROGRAM("/usr/bin/file");
    ASSERT_TRUE(made_ && !deb_.empty()) << log_;
  }
  static std::string Field(const std::string& name) {
    return Trimmed(RunCommand(Tool("dpkg-deb"), {"-f", deb_, name}).out);
  }

  // Whether the package's programs are linked statically, as the build
  // makes them by default.
  static bool StaticPrograms() {
    return RunCommand(Tool("file"), {"-b", root_ + "/usr/bin/nc_sb"})
               .out.find("statically linked") != std::string::npos;
  }

  static inline ScratchDir* work_ = nullptr;
  static inline bool made_ = false;
  static inline std::string log_;
  static inline std::string deb_;
  static inline std::string root_;
};

TEST_F(PackageTest, NamesWhatTheProgramsNeedAndSuggestsTheUnpackers) {
  EXPECT_EQ(Field("Package"), "sorbel");
  // The terminfo entries come from ncurses-base, which is essential and so
  // named by no package; static programs need nothing else.
  EXPECT_EQ(Field("Depends").find("ncurses-base"), std::string::npos) << Field("Depends");
  if (StaticPrograms()) {
    EXPECT_EQ(Field("Depends"), "");
  }
  // ext_sb unpacks every kind itself: the archivers are for a sysop's own
  // SB_UNPACK.DAT rows, which run in bubblewrap's sandbox.
  EXPECT_EQ(Field("Recommends"), "bubblewrap");
  EXPECT_EQ(Field("Suggests"), "unzip, arj, lhasa | jlha-utils, unar, mc");
  std::string arch = Trimmed(RunCommand(Tool("dpkg"), {"--print-architecture"}).out);
  EXPECT_EQ(Field("Architecture"), arch);
}

TEST_F(PackageTest, InstallsTheFilesWhereADebianSystemLooks) {
  for (const char* file :
       {"usr/bin/nc_sb", "usr/bin/ext_sb", "usr/share/sorbel/SORBEL.DAT",
        "usr/share/sorbel/SB_UNPACK.DAT", "usr/share/man/man1/nc_sb.1.gz",
        "usr/share/man/man1/ext_sb.1.gz", "usr/share/bash-completion/completions/nc_sb",
        "usr/share/bash-completion/completions/ext_sb", "usr/share/sorbel/mc/mc.ext.ini",
        "usr/share/sorbel/mc/mc.ext", "usr/share/sorbel/mc/menu", "usr/share/doc/sorbel/copyright",
        "usr/share/doc/sorbel/changelog.gz"})
    EXPECT_TRUE(IsFile(root_ + "/" + file)) << file;
  EXPECT_EQ(IsFile(root_ + "/usr/share/lintian/overrides/sorbel"), StaticPrograms());
  EXPECT_EQ(ReadFile(root_ + "/usr/share/sorbel/SORBEL.DAT"),
            ReadFile(SB_SOURCE_DIR "/data/SORBEL.DAT"));
  EXPECT_EQ(ReadFile(root_ + "/usr/share/sorbel/SB_UNPACK.DAT"),
            ReadFile(SB_SOURCE_DIR "/data/SB_UNPACK.DAT"));
  for (const char* program : {"usr/bin/nc_sb", "usr/bin/ext_sb"}) {
    std::string kind = RunCommand(Tool("file"), {"-b", root_ + "/" + program}).out;
    EXPECT_NE(kind.find("ELF"), std::string::npos) << kind;
    EXPECT_NE(kind.find(", stripped"), std::string::npos) << program << ": " << kind;
    EXPECT_EQ(kind.find("debug_info"), std::string::npos) << program << ": " << kind;
  }
}

TEST_F(PackageTest, TheInstalledViewerDescribesTheSampleWithItsOwnData) {
  // The same lines as the build tree's nc_sb, without SORBEL set: the
  // installed program finds /usr/share/sorbel beside its /usr/bin.
  ScratchDir files;
  std::string unknown = files.Write("MUSIC.MOD", "\x01\x02\xff\xff");
  std::vector<std::string> args = {"--print", SB_SOURCE_DIR "/samples/SAMPLE.ZIP", unknown};
  RunOutput built = RunCommand(BinaryPath("nc_sb"), args, {"SORBEL=", "TZ=UTC"}, files.path());
  RunOutput installed =
      RunCommand(root_ + "/usr/bin/nc_sb", args, {"SORBEL=", "TZ=UTC"}, files.path());
  ASSERT_EQ(installed.exitCode, 0) << installed.err;
  EXPECT_EQ(installed.err, "");
  EXPECT_EQ(installed.out, built.out);
  EXPECT_NE(installed.out.find("README.TXT"), std::string::npos) << installed.out;
  EXPECT_NE(installed.out.find("MUSIC.MOD"), std::string::npos) << installed.out;
  // Its description comes from the table: without one it reads otherwise.
  ScratchDir noTable;
  RunOutput bare = RunCommand(root_ + "/usr/bin/nc_sb", args,
                              {"SORBEL=" + noTable.path(), "TZ=UTC"}, files.path());
  EXPECT_NE(bare.out, installed.out);
  RunOutput version = RunCommand(root_ + "/usr/bin/ext_sb", {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_NE(version.out.find(Field("Version")), std::string::npos) << version.out;
}

// What the completion offers for the words typed so far (the last one is
// being completed), as bash would ask for it; blank-separated.
std::string Completions(const std::string& file, const std::string& function,
                        const std::string& words) {
  std::string script = "source " + file + "; COMP_WORDS=(" + words +
                       "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); " + function +
                       "; echo \"${COMPREPLY[*]}\"";
  RunOutput run = RunCommand(Tool("bash"), {"--norc", "--noprofile", "-c", script});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return Trimmed(run.out);
}

TEST_F(PackageTest, TheBashCompletionsOfferTheOptions) {
  SB_NEED_PROGRAM("/bin/bash");
  std::string dir = root_ + "/usr/share/bash-completion/completions/";
  EXPECT_EQ(Completions(dir + "nc_sb", "_nc_sb", "nc_sb --pr"), "--print --progress");
  EXPECT_EQ(Completions(dir + "nc_sb", "_nc_sb", "nc_sb --"),
            "--print --brief --recursive --follow --files-from= --null --json --jobs= --progress "
            "--no-progress --summary --test --max-member-bytes= --max-ratio= --max-dictionary= "
            "--deep --depth= --deep-bytes= --deep-members= --deep-seconds= --help --version");
  // A file name is left to readline.
  EXPECT_EQ(Completions(dir + "nc_sb", "_nc_sb", "nc_sb SAM"), "");
  EXPECT_EQ(Completions(dir + "ext_sb", "_ext_sb", "ext_sb --v"), "--version");
  EXPECT_EQ(Completions(dir + "ext_sb", "_ext_sb", "ext_sb /up/FILE.ZIP /"),
            "/EXT: /DESCLEN: /-QUIET /AUTO /OUT:");
  EXPECT_EQ(Completions(dir + "ext_sb", "_ext_sb", "ext_sb /up/FILE.ZIP -Q"), "");
  EXPECT_EQ(Completions(dir + "ext_sb", "_ext_sb", "ext_sb /up/FILE.ZIP -D"), "-DESCLEN:");
  // The upload itself is a file name, even one starting with '/'.
  EXPECT_EQ(Completions(dir + "ext_sb", "_ext_sb", "ext_sb /"), "");
  RunOutput bound = RunCommand(Tool("bash"), {"--norc", "--noprofile", "-c",
                                              "source " + dir + "nc_sb; source " + dir +
                                                  "ext_sb; complete -p nc_sb ext_sb"});
  EXPECT_NE(bound.out.find("-F _nc_sb nc_sb"), std::string::npos) << bound.out << bound.err;
  EXPECT_NE(bound.out.find("-F _ext_sb ext_sb"), std::string::npos) << bound.out << bound.err;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// lintian's tags for the package, overridden ones ("O: ...") among them.
std::vector<std::string> LintianTags(const std::string& deb) {
  // Judged by the tags it writes: its exit code counts the overridden too.
  RunOutput run = RunCommand(Tool("lintian"), {"--fail-on", "none", "--tag-display-limit", "0",
                                               "--display-info", "--show-overrides", deb});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  std::vector<std::string> tags;
  for (const std::string& line : Lines(run.out))
    if (line.size() > 3 && line[1] == ':' && line[2] == ' ' && line[0] != 'N') tags.push_back(line);
  return tags;
}

// Errors, warnings and notes alike: each tag is either mended or overridden
// in the package, with the reason beside it.
TEST_F(PackageTest, LintianFindsNothingThatIsNotOverridden) {
  // The overrides are for the programs as shipped; a checked build's are
  // linked otherwise, with other tags.
  if (!StaticPrograms())
    GTEST_SKIP() << "the programs of this build are not the shipped, static ones";
  SB_NEED_PROGRAM("/usr/bin/lintian");
  std::string unexplained;
  for (const std::string& tag : LintianTags(deb_))
    if (tag[0] != 'O') unexplained += tag + "\n";
  EXPECT_EQ(unexplained, "");
  if (!StaticPrograms()) return;
  // Each override has its reason in a comment above it.
  std::string previous = "#";
  for (const std::string& line : Lines(ReadFile(root_ + "/usr/share/lintian/overrides/sorbel"))) {
    if (line.rfind("sorbel: ", 0) == 0) {
      EXPECT_TRUE(previous.rfind("#", 0) == 0 || previous.rfind("sorbel: ", 0) == 0) << line;
    }
    if (!line.empty()) previous = line;
  }
}

// The machine-readable copyright file (DEP-5) as paragraphs of fields; a
// continued value keeps its lines.
using Paragraph = std::vector<std::pair<std::string, std::string>>;
std::vector<Paragraph> Paragraphs(const std::string& text) {
  std::vector<Paragraph> paragraphs(1);
  for (const std::string& line : Lines(text)) {
    if (line.empty()) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
    } else if (line[0] == ' ' && !paragraphs.back().empty()) {
      paragraphs.back().back().second += "\n" + line.substr(1);
    } else {
      std::size_t colon = line.find(':');
      EXPECT_NE(colon, std::string::npos) << line;
      std::size_t start = line.find_first_not_of(' ', colon + 1);
      paragraphs.back().emplace_back(line.substr(0, colon),
                                     start == std::string::npos ? "" : line.substr(start));
    }
  }
  if (paragraphs.back().empty()) paragraphs.pop_back();
  return paragraphs;
}

std::string Value(const Paragraph& paragraph, const std::string& name) {
  for (const auto& [field, value] : paragraph)
    if (field == name) return value;
  return "";
}

// The licences of an expression such as "Expat and GPL-3+ with X exception".
std::vector<std::string> Licences(const std::string& expression) {
  std::vector<std::string> names;
  std::string first = expression.substr(0, expression.find('\n'));
  std::regex separator(" (and|or) ");
  for (std::sregex_token_iterator it(first.begin(), first.end(), separator, -1), end; it != end;
       ++it)
    names.push_back(*it);
  return names;
}

TEST_F(PackageTest, TheCopyrightFileGivesTheLicenceOfEveryPartOfThePrograms) {
  std::vector<Paragraph> paragraphs =
      Paragraphs(ReadFile(root_ + "/usr/share/doc/sorbel/copyright"));
  ASSERT_GE(paragraphs.size(), 3u);
  EXPECT_EQ(Value(paragraphs[0], "Format"),
            "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
  std::set<std::string> given;  // the licences whose text is there
  std::vector<Paragraph> files;
  for (const Paragraph& paragraph : paragraphs) {
    std::string licence = Value(paragraph, "License");
    if (!Value(paragraph, "Files").empty())
      files.push_back(paragraph);
    else if (licence.find('\n') != std::string::npos)
      given.insert(licence.substr(0, licence.find('\n')));
  }
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(Value(files[0], "Files"), "*");
  EXPECT_EQ(Value(files[0], "Copyright"), "2026 the nc_sb and ext_sb authors");
  EXPECT_EQ(Value(files[0], "License"), "Expat");
  for (const Paragraph& paragraph : files)
    for (const std::string& name : Licences(Value(paragraph, "License")))
      EXPECT_TRUE(given.count(name)) << Value(paragraph, "Files") << ": no text of " << name;

  // The project's licence is the MIT text of LICENSE, word for word.
  std::string expat;
  for (const Paragraph& paragraph : paragraphs)
    if (Value(paragraph, "Files").empty() && Value(paragraph, "License").rfind("Expat\n", 0) == 0)
      expat = Value(paragraph, "License").substr(6);
  std::string licence = ReadFile(SB_SOURCE_DIR "/LICENSE");
  std::string permission = licence.substr(licence.find("Permission"));
  std::string ours;
  for (const std::string& line : Lines(expat)) ours += (line == "." ? "" : line) + "\n";
  EXPECT_EQ(ours, permission);
  EXPECT_NE(licence.find("Copyright (c) 2026 the nc_sb and ext_sb authors"), std::string::npos);

  if (!StaticPrograms()) return;
  // A static program carries the C and C++ runtimes, and every library that
  // lintian finds in it: each is named with its copyright.
  std::string programs;
  for (const Paragraph& paragraph : files)
    if (Value(paragraph, "Files").find("usr/bin/nc_sb") != std::string::npos)
      programs = Value(paragraph, "Copyright");
  std::set<std::string> carried = {"GNU C Library", "libstdc++", "libgcc"};
  SB_NEED_PROGRAM("/usr/bin/lintian");
  std::regex embedded(R"(^.: sorbel: embedded-library (\S+) )");
  for (const std::string& tag : LintianTags(deb_))
    if (std::smatch found; std::regex_search(tag, found, embedded)) carried.insert(found[1]);
  EXPECT_GT(carried.size(), 3u) << "lintian finds ncurses in the programs";
  for (const std::string& library : carried)
    EXPECT_NE(programs.find(library), std::string::npos) << library << " in:\n" << programs;
}

TEST_F(PackageTest, TheChangelogAndTheManualPagesAreCompressedAndCurrent) {
  SB_NEED_PROGRAM("/usr/bin/zcat");
  std::string doc = root_ + "/usr/share/doc/sorbel/";
  std::string changelog = RunCommand(Tool("zcat"), {doc + "changelog.gz"}).out;
  EXPECT_EQ(changelog.substr(0, changelog.find('\n')),
            "sorbel (" + Field("Version") + ") unstable; urgency=medium");
  EXPECT_NE(changelog.find("\n -- " + Field("Maintainer") + "  "), std::string::npos) << changelog;
  for (const char* page : {"nc_sb", "ext_sb"})
    EXPECT_EQ(RunCommand(Tool("zcat"), {root_ + "/usr/share/man/man1/" + page + ".1.gz"}).out,
              ReadFile(std::string(SB_SOURCE_DIR "/man/") + page + ".1"))
        << page;
}

// The README's list of the archive kinds, each of which the package's
// description names.
TEST_F(PackageTest, TheDescriptionNamesEveryArchiveKind) {
  std::string readme = ReadFile(SB_SOURCE_DIR "/README.md");
  const std::string head = "Archives (listed member by member):";
  std::size_t start = readme.find(head);
  ASSERT_NE(start, std::string::npos);
  std::size_t end = readme.find("(below)", start);
  ASSERT_NE(end, std::string::npos);
  std::string list = readme.substr(start + head.size(), end - start - head.size());
  std::string description = Field("Description");
  std::regex kind(R"([0-9A-Z][0-9A-Za-z]+)");
  int kinds = 0;
  for (std::sregex_iterator it(list.begin(), list.end(), kind), stop; it != stop; ++it, ++kinds)
    EXPECT_TRUE(std::regex_search(description, std::regex("\\b" + it->str() + "\\b")))
        << it->str() << " in:\n"
        << description;
  EXPECT_GE(kinds, 19);
}

}  // namespace
}  // namespace sbtest
