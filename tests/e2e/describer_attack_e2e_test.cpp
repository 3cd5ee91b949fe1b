// ext_sb against hostile uploads, from end to end: the real program on a
// terminal with the shipped SB_UNPACK.DAT copied as the sysop's own, whose
// lines hand even the kinds that ext_sb decodes itself to the real unzip,
// arj, jlha and unar (its own decoders meet the same uploads in
// describer_builtin_unpack_e2e_test.cpp), in a scratch BBS directory beside
// files of the BBS user's that the uploads aim at. Each test runs with
// bubblewrap and with it turned off: the limits and checks alone must hold
// too.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "describer_pane.h"
#include "support/test_support.h"
#include "tmux_pane.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;

enum class Fence { Sandbox, Plain };

std::string AttackFixture(const std::string& name) {
  return FixturePath("describer/attack/" + name);
}

struct FileState {
  std::string content;
  mode_t mode = 0;
  nlink_t links = 0;
  std::int64_t modified = 0;
  bool operator==(const FileState&) const = default;
};

FileState StateOf(const std::string& path) {
  FileState state;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return state;
  state.content = ReadFile(path);
  state.mode = st.st_mode & 07777;
  state.links = st.st_nlink;
  state.modified = st.st_mtim.tv_sec;
  return state;
}

class DescriberUnderAttack : public DescriberPaneTest, public ::testing::WithParamInterface<Fence> {
 protected:
  void SetUp() override {
    DescriberPaneTest::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"jlha", "unar", "bwrap"}) SB_NEED_PROGRAM(tool);
    if (GetParam() == Fence::Plain) env_.push_back("SB_SANDBOX=off");
    env_.push_back(ExternalUnpackers(root_ / "config"));
    // The BBS user's own files beside the work directory.
    users_ = bbs_ + "/USERS.DAT";
    std::ofstream(users_) << "private: alice pw=hunter2\r\n";
    fs::permissions(users_, fs::perms::owner_read | fs::perms::owner_write);
    fs::last_write_time(users_, fs::last_write_time(users_) - std::chrono::hours(24 * 400));
    home_ = root_ / "home";
    fs::create_directories(home_);
    std::ofstream(home_ + "/.profile") << "export PATH=/usr/bin\n";
  }
  std::unique_ptr<TmuxPane> Run(const std::vector<std::string>& args,
                                const std::vector<std::string>& env = {},
                                const std::string& after = "", const std::string& before = "") {
    std::vector<std::string> all = env_;
    all.insert(all.end(), env.begin(), env.end());
    return Start(args, after, all, before);
  }
  std::string Upload(const std::string& fixture) {
    std::string path = up_ + "/" + fixture;
    fs::copy_file(AttackFixture(fixture), path, fs::copy_options::overwrite_existing);
    return path;
  }
  // Only what the BBS had before the run is left.
  void ExpectNothingLeft(const std::set<std::string>& also = {}) {
    std::set<std::string> names = {"USERS.DAT"};
    names.insert(also.begin(), also.end());
    ExpectOnlyInBbs(names);
  }

  std::vector<std::string> env_;
  std::string users_;
  std::string home_;
};

TEST_P(DescriberUnderAttack, ALeftOverLinkIsNeverWrittenThrough) {
  // The first upload fails in unzip (a member named "/x") with a link
  // FILE_ID.DIZ -> ../../home/.profile among its files; an earlier version
  // left such a link in $TMP$ itself, aimed straight at the file.
  const FileState profile = StateOf(home_ + "/.profile");
  auto first = Run({Upload("LEFTLINK.ZIP"), "/-QUIET"});
  ASSERT_EQ(Finish(*first), 1) << first->Text();
  ExpectNothingLeft();
  fs::create_directories(TempDir());
  fs::create_symlink(home_ + "/.profile", TempDir() + "/FILE_ID.DIZ");
  for (const char* second : {"THROUGH.ARC", "THROUGH.LZH"}) {
    auto pane = Run({Upload(second), "/-QUIET"});
    ASSERT_EQ(Finish(*pane), 0) << second << pane->Text();
    // The upload's own description, written by neither unar nor jlha into
    // the link.
    EXPECT_EQ(ReadFile(Sb()), "OWNED BY UPLOAD 2\r\n") << second;
    EXPECT_EQ(StateOf(home_ + "/.profile"), profile) << second;
    EXPECT_TRUE(fs::is_symlink(TempDir() + "/FILE_ID.DIZ"));
  }
}

TEST_P(DescriberUnderAttack, ArjHardLinksReachNoFileOutside) {
  // A hard link is made to nothing in both fences, so HLINK.ARJ unpacks to
  // nothing at all; CHAIN.ARJ's symbolic links fail without the sandbox and
  // are removed in it, which leaves SETUID.EXE alone to describe.
  const bool plain = GetParam() == Fence::Plain;
  struct Case {
    const char* fixture;
    int code;
    bool described;
  } cases[] = {
      {"HLINK.ARJ", 0, false},
      {"CHAIN.ARJ", plain ? 1 : 0, !plain},
  };
  const FileState users = StateOf(users_);
  for (const Case& c : cases) {
    auto pane = Run({Upload(c.fixture), "/-QUIET"});
    ASSERT_EQ(Finish(*pane), c.code) << c.fixture << pane->Text();
    if (c.code != 0) {
      EXPECT_NE(pane->Text().find(std::string("ext_sb: ") + c.fixture + ": arj ended with exit"),
                std::string::npos)
          << pane->Text();
    }
    EXPECT_EQ(StateOf(users_), users) << c.fixture;
    EXPECT_EQ(Exists(Sb()), c.described) << c.fixture;
    fs::remove(Sb());
    ExpectNothingLeft();
  }
}

TEST_P(DescriberUnderAttack, AnEncryptedZipFailsWithoutAPrompt) {
  auto pane = Run({Upload("CRYPT.ZIP"), "/-QUIET"});
  ASSERT_EQ(Finish(*pane), 1) << pane->Text();
  EXPECT_EQ(pane->Text().find("password:"), std::string::npos) << pane->Text();
  EXPECT_NE(pane->Text().find("ext_sb: CRYPT.ZIP: unzip could not unpack an encrypted member"),
            std::string::npos)
      << pane->Text();
  ExpectNothingLeft();
}

TEST_P(DescriberUnderAttack, ASwappedTempDirRedirectsNeitherTheReadingNorTheCleanUp) {
  std::ofstream(up_ + "/A.TXT") << "the upload's own A\r\n";
  std::ofstream(up_ + "/B.TXT") << "b\r\n";
  std::string upload = MakeZip("TWO.ZIP", {"A.TXT", "B.TXT"});
  // Another directory of the user's, with files of the same names.
  std::string elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere + "/A.TXT") << "someone else's A\r\n";
  std::ofstream(elsewhere + "/keep.txt") << "keep me";
  auto pane = Run({upload, "/-QUIET"});
  ASSERT_TRUE(pane->WaitFor("(Directory info)")) << pane->Text();
  // While the browser is open, $TMP$ goes and a link to the other
  // directory takes its place, its run directory's name included.
  std::string runName;
  for (const auto& entry : fs::directory_iterator(TempDir())) runName = entry.path().filename();
  ASSERT_FALSE(runName.empty());
  fs::rename(TempDir(), root_ / "moved");
  fs::create_directory_symlink(elsewhere, TempDir());
  fs::create_directory_symlink(elsewhere, elsewhere + "/" + runName);
  pane->Send({"Enter"});
  ASSERT_EQ(Finish(*pane), 0) << pane->Text();
  EXPECT_EQ(ReadFile(Sb()), IdentificationOf(up_ + "/A.TXT"));
  std::set<std::string> kept;
  for (const auto& entry : fs::directory_iterator(elsewhere)) kept.insert(entry.path().filename());
  EXPECT_EQ(kept, (std::set<std::string>{"A.TXT", "keep.txt", runName}));
  EXPECT_EQ(ReadFile(elsewhere + "/A.TXT"), "someone else's A\r\n");
  // The run's own directory went from where it had been moved to.
  EXPECT_TRUE(fs::is_empty(root_ / "moved"));
  EXPECT_TRUE(fs::is_symlink(TempDir()));
}

TEST_P(DescriberUnderAttack, AnUnzipInTheWorkDirectoryIsNotRun) {
  std::string pwned = root_ / "PWNED";
  std::ofstream(bbs_ + "/unzip") << "#!/bin/sh\ntouch '" << pwned << "'\n";
  fs::permissions(bbs_ + "/unzip", fs::perms::owner_all);
  std::ofstream(up_ + "/ONLY.TXT") << "The one member.\r\n";
  std::string upload = MakeZip("ONE.ZIP", {"ONLY.TXT"});
  auto pane = Run({upload, "/-QUIET"}, {"PATH=.:" + std::string(std::getenv("PATH"))});
  ASSERT_EQ(Finish(*pane), 0) << pane->Text();
  EXPECT_FALSE(Exists(pwned));
  EXPECT_EQ(ReadFile(Sb()), IdentificationOf(up_ + "/ONLY.TXT"));
  ExpectNothingLeft({"{SB}", "unzip"});
}

TEST_P(DescriberUnderAttack, AnUploadNamedLikeAnOptionIsTheUpload) {
  // A profile EVIL.EXT would type into the program that started ext_sb.
  std::string name = "SBEVIL" + std::to_string(::getpid());
  std::string profile = BinaryPath(name + ".EXT");
  std::ofstream(profile) << "e v i l CR\r\n";
  // Uploaded into the work directory and named by the upload processor as
  // it stands there.
  std::string upload = bbs_ + "/xEXT:" + name;
  std::ofstream(upload) << "Just a text file.\r\n";
  // Whatever was pushed waits in the terminal's input; it is read without
  // waiting for more.
  auto pane = Run({"xEXT:" + name}, {},
                  "stty -icanon min 0 time 0; got=$(dd bs=64 count=1 2>/dev/null); "
                  "echo \"GOT=$got.\"");
  int code = Finish(*pane);
  bool nothingTyped = pane->WaitFor("GOT=.");
  fs::remove(profile);
  ASSERT_EQ(code, 0) << pane->Text();
  EXPECT_TRUE(nothingTyped) << pane->Text();
  EXPECT_EQ(ReadFile(Sb()), IdentificationOf(upload));
}

TEST_P(DescriberUnderAttack, AMemberNameCannotRetitleTheTerminal) {
  for (const char* fixture : {"OSCNAME.ARJ", "OSCNAME.LZH"}) {
    // The title is set in the pane before ext_sb starts, so that nothing
    // the unpacker writes can come before it.
    auto pane = Run({Upload(fixture), "/-QUIET"}, {}, "", "printf '\\033]2;CLEAN\\033\\\\'");
    ASSERT_TRUE(pane->WaitFor("(Directory info)")) << fixture << pane->Text();
    EXPECT_EQ(pane->Format("#{pane_title}"), "CLEAN") << fixture;
    pane->Send({"Escape"});
    ASSERT_EQ(Finish(*pane), 0) << fixture << pane->Text();
    EXPECT_EQ(pane->Format("#{pane_title}"), "CLEAN") << fixture;
    // Neither arj's nor jlha's own lines stay on the screen.
    EXPECT_EQ(pane->Text().find("Extracting"), std::string::npos) << pane->Text();
    ExpectNothingLeft();
  }
}

TEST_P(DescriberUnderAttack, BombsStopAtTheLimitsAndLeaveNothing) {
  auto bomb = Run({Upload("BOMB.ZIP"), "/-QUIET"}, {"SB_LIMIT_BYTES=64M"});
  ASSERT_EQ(Finish(*bomb), 1) << bomb->Text();
  EXPECT_NE(bomb->Text().find("more than 67108864 bytes (LIMIT BYTES)"), std::string::npos)
      << bomb->Text();
  ExpectNothingLeft();

  // A million empty members, under the default limit of 10,000 files.
  std::string many = up_ + "/MANY.ZIP";
  RunOutput made = RunCommand("/usr/bin/python3", {FixturePath("tools/make_attack_archives.py"),
                                                   "many-members", many, "1000000"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  auto pane = Run({many, "/-QUIET"});
  ASSERT_EQ(Finish(*pane), 1) << pane->Text();
  EXPECT_NE(pane->Text().find("more than 10000 files"), std::string::npos) << pane->Text();
  ExpectNothingLeft();
  fs::remove(many);
}

TEST_P(DescriberUnderAttack, AHugeDescriptionBecomesABoundedSb) {
  // 100 MB of description lines, as the upload itself.
  std::string upload = up_ + "/FILE_ID.DIZ";
  {
    std::ofstream out(upload, std::ios::binary);
    std::string line = std::string(78, 'D') + "\r\n";
    for (int i = 0; i < 100 * 1024 * 1024 / 80; ++i) out << line;
  }
  auto pane = Run({upload, "/-QUIET"});
  ASSERT_EQ(Finish(*pane), 0) << pane->Text();
  std::string sb = ReadFile(Sb());
  EXPECT_EQ(sb.size(), 200u * 80u);
  fs::remove(upload);
}

TEST_P(DescriberUnderAttack, SignalsDuringUnpackingLeaveNoDirectoryAndNoUnpacker) {
  // BOMB.ZIP keeps unzip busy for seconds under a limit of 512 MiB.
  for (int sig : {SIGTERM, SIGHUP}) {
    auto pane = Run({Upload("BOMB.ZIP"), "/-QUIET"});
    int describer = 0;
    ASSERT_TRUE(WaitFor([&] {
      describer = DescriberIn(bbs_);
      if (describer == 0 || !fs::exists(TempDir())) return false;
      for (const auto& run : fs::directory_iterator(TempDir()))
        for (const auto& file : fs::directory_iterator(run.path()))
          if (fs::file_size(file.path()) > 0) return true;
      return false;
    })) << pane->Text();
    ::kill(describer, sig);
    ASSERT_TRUE(pane->WaitFor("EXIT=")) << pane->Text();
    EXPECT_NE(pane->Text().find("EXIT=" + std::to_string(128 + sig)), std::string::npos)
        << pane->Text();
    EXPECT_TRUE(WaitFor([&] { return ProcessesIn(bbs_).size() <= 1; })) << sig;
    ExpectNothingLeft();
  }
}

TEST_P(DescriberUnderAttack, TwoRunsAtOnceEachDescribeTheirOwnUpload) {
  std::ofstream(up_ + "/A1.TXT") << "first upload, first file\r\n";
  std::ofstream(up_ + "/A2.BAT") << "@echo first upload\r\n";
  std::ofstream(up_ + "/B1.TXT") << "second upload, first file\r\n";
  std::ofstream(up_ + "/B2.BAT") << "@echo second upload\r\n";
  std::string a = MakeZip("A.ZIP", {"A1.TXT", "A2.BAT"});
  std::string b = MakeZip("B.ZIP", {"B1.TXT", "B2.BAT"});
  auto first = Run({a, "/-QUIET"});
  auto second = Run({b, "/-QUIET"});
  ASSERT_TRUE(first->WaitFor(" a2       bat ")) << first->Text();
  ASSERT_TRUE(second->WaitFor(" b2       bat ")) << second->Text();
  EXPECT_EQ(first->Text().find(" b1 "), std::string::npos) << first->Text();
  EXPECT_EQ(second->Text().find(" a1 "), std::string::npos) << second->Text();
  first->Send({"Down"});
  ASSERT_TRUE(
      WaitForCells(*first, [](const PaneRows& cells) { return cells[4][5].bg == LightGrey; }));
  first->Send({"Enter"});
  ASSERT_EQ(Finish(*first), 0) << first->Text();
  EXPECT_EQ(ReadFile(Sb()), IdentificationOf(up_ + "/A2.BAT"));
  second->Send({"Enter"});
  ASSERT_EQ(Finish(*second), 0) << second->Text();
  EXPECT_EQ(ReadFile(Sb()), IdentificationOf(up_ + "/B1.TXT"));
  ExpectNothingLeft({"{SB}"});
}

INSTANTIATE_TEST_SUITE_P(Fences, DescriberUnderAttack,
                         ::testing::Values(Fence::Sandbox, Fence::Plain),
                         [](const ::testing::TestParamInfo<Fence>& info) {
                           return info.param == Fence::Sandbox ? "Sandbox" : "Plain";
                         });

}  // namespace
}  // namespace sbtest
