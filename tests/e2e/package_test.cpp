// The Debian package made by cpack -G DEB from this build: its control
// fields, its files in the installed layout, and the installed nc_sb run
// from a scratch root on the bundled sample, finding its own SORBEL.DAT.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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
    if (Tool("dpkg-deb").empty() || Tool("file").empty())
      GTEST_SKIP() << "dpkg-deb and file are needed";
    ASSERT_TRUE(made_ && !deb_.empty()) << log_;
  }
  static std::string Field(const std::string& name) {
    return Trimmed(RunCommand(Tool("dpkg-deb"), {"-f", deb_, name}).out);
  }

  static inline ScratchDir* work_ = nullptr;
  static inline bool made_ = false;
  static inline std::string log_;
  static inline std::string deb_;
  static inline std::string root_;
};

TEST_F(PackageTest, NamesWhatTheProgramsNeedAndRecommendsTheUnpackers) {
  EXPECT_EQ(Field("Package"), "sorbel");
  EXPECT_NE(Field("Depends").find("ncurses-base"), std::string::npos) << Field("Depends");
  EXPECT_EQ(Field("Recommends"), "unzip, arj, lhasa | jlha-utils, unar, bubblewrap");
  std::string arch = Trimmed(RunCommand(Tool("dpkg"), {"--print-architecture"}).out);
  EXPECT_EQ(Field("Architecture"), arch);
}

TEST_F(PackageTest, InstallsTheFilesWhereADebianSystemLooks) {
  for (const char* file :
       {"usr/bin/nc_sb", "usr/bin/ext_sb", "usr/share/sorbel/SORBEL.DAT",
        "usr/share/sorbel/SB_UNPACK.DAT", "usr/share/man/man1/nc_sb.1",
        "usr/share/man/man1/ext_sb.1", "usr/share/bash-completion/completions/nc_sb",
        "usr/share/bash-completion/completions/ext_sb", "usr/share/sorbel/mc/mc.ext.ini",
        "usr/share/sorbel/mc/mc.ext", "usr/share/sorbel/mc/menu"})
    EXPECT_TRUE(IsFile(root_ + "/" + file)) << file;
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
  if (Tool("bash").empty()) GTEST_SKIP() << "bash is not installed";
  std::string dir = root_ + "/usr/share/bash-completion/completions/";
  EXPECT_EQ(Completions(dir + "nc_sb", "_nc_sb", "nc_sb --pr"), "--print");
  EXPECT_EQ(Completions(dir + "nc_sb", "_nc_sb", "nc_sb --"), "--print --help --version");
  // A file name is left to readline.
  EXPECT_EQ(Completions(dir + "nc_sb", "_nc_sb", "nc_sb SAM"), "");
  EXPECT_EQ(Completions(dir + "ext_sb", "_ext_sb", "ext_sb --v"), "--version");
  EXPECT_EQ(Completions(dir + "ext_sb", "_ext_sb", "ext_sb /up/FILE.ZIP /"),
            "/EXT: /DESCLEN: /-QUIET");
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

}  // namespace
}  // namespace sbtest
