// What ext_sb tells a sysop whose set-up is at fault, and what it leaves
// alone: the help, a run without a terminal, a sysop's SB_UNPACK.DAT of a
// few lines over the shipped one, malformed lines and limits, an /OUT: path
// that is no plain file, an upload that cannot be read. The real program,
// unattended, in a scratch work directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "describer_pane.h"
#include "support/test_support.h"

namespace sbtest {
namespace {

namespace fs = std::filesystem;

class DescriberSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    SB_NEED_PROGRAM("setsid");
    fs::create_directories(up_);
    fs::create_directories(work_);
    fs::create_directories(config_ + "/sorbel");
  }
  // ext_sb as a BBS starts it, without a terminal, with the sysop's own
  // settings directory.
  RunOutput Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = {"-w", BinaryPath("ext_sb")};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> settings = {"SORBEL=", "TERM=", "XDG_CONFIG_HOME=" + config_,
                                         "PATH=" + std::string(std::getenv("PATH"))};
    settings.insert(settings.end(), env.begin(), env.end());
    return RunCommand(Setsid(), all, settings, work_);
  }
  static std::string Setsid() {
    return fs::exists("/usr/bin/setsid") ? "/usr/bin/setsid" : "/bin/setsid";
  }
  std::string OwnUnpackers(const std::string& lines) {
    std::string path = config_ + "/sorbel/SB_UNPACK.DAT";
    std::ofstream(path, std::ios::binary) << lines;
    return path;
  }
  std::string Upload(const std::string& name, const std::string& fixture) {
    std::string path = up_ + "/" + name;
    fs::copy_file(FixturePath(fixture), path, fs::copy_options::overwrite_existing);
    return path;
  }
  std::string Text(const std::string& name, const std::string& text) {
    std::string path = up_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  ScratchDir root_;
  std::string up_ = root_ / "up";
  std::string work_ = root_ / "work";
  std::string config_ = root_ / "config";
};

TEST_F(DescriberSetup, MinusHShowsTheHelpAndTheHelpNamesIt) {
  RunOutput shortForm = RunCommand(BinaryPath("ext_sb"), {"-h"}, {"TERM="}, work_);
  RunOutput longForm = RunCommand(BinaryPath("ext_sb"), {"--help"}, {"TERM="}, work_);
  EXPECT_EQ(shortForm.exitCode, 0) << shortForm.err;
  EXPECT_EQ(shortForm.out.rfind("Usage: ext_sb FILE", 0), 0u) << shortForm.out;
  EXPECT_EQ(shortForm.out, longForm.out);
  EXPECT_NE(shortForm.out.find("-h, --help"), std::string::npos);
}

TEST_F(DescriberSetup, WithoutATerminalTheMessageSaysToAddAuto) {
  std::string upload = Text("NOTES.TXT", "Words.\r\n");
  RunOutput run = Run({upload}, {"TERM=xterm"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "ext_sb: there is no terminal to show the screen on; add /AUTO for an unattended run "
            "(see ext_sb --help)\n");
}

// The shipped rows stay under a sysop's file of one line: the CP/M library
// still has its FILE_ID.DIZ imported. LBR's members are decoded here, so a
// row taken away with "-" leaves the library to the describer's own
// unpacking, which imports the same description.
TEST_F(DescriberSetup, ASysopsFileOfOneLineAddsToTheShippedRows) {
  SB_NEED_PROGRAM("unar");
  std::string upload = Upload("DIZ.LBR", "describer/DIZ.LBR");
  RunOutput shipped = Run({upload, "/AUTO", "/OUT:-"});
  ASSERT_EQ(shipped.exitCode, 0) << shipped.err;
  ASSERT_NE(shipped.out.find("SUPER"), std::string::npos) << shipped.out;

  OwnUnpackers(": my own LHA unpacker\nlha 0 lha -xifw=$T $F\n");
  RunOutput own = Run({upload, "/AUTO", "/OUT:-"});
  EXPECT_EQ(own.exitCode, 0) << own.err;
  EXPECT_EQ(own.out, shipped.out);
  EXPECT_EQ(own.err, "");

  OwnUnpackers("LBR -\n");
  RunOutput taken = Run({upload, "/AUTO", "/OUT:-"});
  EXPECT_EQ(taken.exitCode, 0) << taken.err;
  EXPECT_EQ(taken.out, shipped.out);
  EXPECT_EQ(taken.out.find("LBR archive, 2 files, "), std::string::npos) << taken.out;

  // An encrypted ZIP still fails: the describer's own unpacking stays.
  OwnUnpackers("lha 0 lha -xifw=$T $F\n");
  RunOutput crypt = Run({Upload("CRYPT.ZIP", "describer/attack/CRYPT.ZIP"), "/AUTO"});
  EXPECT_EQ(crypt.exitCode, 1) << crypt.err;
  EXPECT_NE(crypt.err.find("FILE_ID.DIZ: encrypted"), std::string::npos) << crypt.err;
}

TEST_F(DescriberSetup, MalformedLinesAndLimitsAreToldAndStopTheUnattendedRun) {
  std::string file = OwnUnpackers(
      ": comments, blank lines and row 10 are no faults\n"
      "\n"
      "10 0 unzip $F\n"
      "7 zero unzip $F\n"
      "LIMIT BYTES lots\n");
  std::ofstream(work_ + "/{SB}") << "from an earlier upload";
  std::string upload = Text("NOTES.TXT", "Words.\r\n");
  RunOutput run = Run({upload, "/AUTO"}, {"SB_LIMIT_FILES=banana"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err,
            "ext_sb: " + file + ":4: \"7 zero unzip $F\": the exit code \"zero\" is no number " +
                "from 0 to 255; the line is skipped\n" + "ext_sb: " + file +
                ":5: \"LIMIT BYTES lots\": \"lots\" is no amount (a whole number of 1 or more, K, "
                "M or G after it); the line is skipped\n"
                "ext_sb: SB_LIMIT_FILES=banana: no amount (a whole number of 1 or more, K, M or "
                "G after it); LIMIT FILES stays 10000\n");
  // Nothing is described, and no old description passes for this one's.
  EXPECT_FALSE(Exists(work_ + "/{SB}"));

  OwnUnpackers(": nothing wrong\n");
  RunOutput mended = Run({upload, "/AUTO"});
  EXPECT_EQ(mended.exitCode, 0) << mended.err;
  EXPECT_EQ(mended.err, "");
}

TEST_F(DescriberSetup, OutWritesIntoAFifoOrADeviceAndRefusesADirectory) {
  std::string upload = Text("NOTES.TXT", "Words.\r\n");
  const std::string expected = IdentificationOf(upload);

  std::string fifo = work_ + "/desc.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::future<std::string> read = std::async(std::launch::async, [&] { return ReadFile(fifo); });
  RunOutput intoFifo = Run({upload, "/AUTO", "/OUT:" + fifo});
  EXPECT_EQ(intoFifo.exitCode, 0) << intoFifo.err;
  EXPECT_EQ(read.get(), expected);
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);

  // A character device of its own (as root, the null device); /dev/null
  // where none can be made.
  std::string device = work_ + "/null";
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) device = "/dev/null";
  RunOutput intoDevice = Run({upload, "/AUTO", "/OUT:" + device});
  EXPECT_EQ(intoDevice.exitCode, 0) << intoDevice.err;
  EXPECT_EQ(fs::status(device).type(), fs::file_type::character);

  fs::create_directories(work_ + "/adir");
  RunOutput intoDir = Run({upload, "/AUTO", "/OUT:adir"});
  EXPECT_EQ(intoDir.exitCode, 2);
  EXPECT_EQ(intoDir.err,
            "ext_sb: the description cannot go to adir: it is a directory (a regular file is "
            "replaced, a FIFO or a character device written into)\n");
  EXPECT_TRUE(fs::is_directory(work_ + "/adir"));

  fs::create_symlink("elsewhere.txt", work_ + "/link.desc");
  RunOutput intoLink = Run({upload, "/AUTO", "/OUT:link.desc"});
  EXPECT_EQ(intoLink.exitCode, 2);
  EXPECT_NE(intoLink.err.find("it is a symbolic link"), std::string::npos) << intoLink.err;
  EXPECT_TRUE(fs::is_symlink(work_ + "/link.desc"));

  // A regular file is replaced.
  std::ofstream(work_ + "/old.desc") << "old words that were longer";
  RunOutput intoFile = Run({upload, "/AUTO", "/OUT:old.desc"});
  EXPECT_EQ(intoFile.exitCode, 0) << intoFile.err;
  EXPECT_EQ(ReadFile(work_ + "/old.desc"), expected);
}

// The upload is there but ext_sb's user may not read it: the BBS must keep
// it (its recipes delete a bad upload) while the sysop mends the set-up.
TEST_F(DescriberSetup, AnUploadThatCannotBeReadIsAFaultOfTheSetUp) {
  std::string upload = Text("SECRET.ZIP", "PK\x03\x04 whatever");
  ASSERT_EQ(::chmod(upload.c_str(), 0), 0);
  std::vector<std::string> args = {"-w", BinaryPath("ext_sb"), upload, "/AUTO"};
  std::string program = Setsid();
  if (::geteuid() == 0) {
    // Root reads every file: the run goes as nobody, in a work directory of
    // its own.
    SB_NEED_PROGRAM("setpriv");
    fs::permissions(root_.path(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(up_, fs::perms::others_exec, fs::perm_options::add);
    ASSERT_EQ(::chown(work_.c_str(), 65534, 65534), 0);
    args = {"setpriv", "--reuid=65534",      "--regid=65534", "--clear-groups", Setsid(),
            "-w",      BinaryPath("ext_sb"), upload,          "/AUTO"};
    program = "/usr/bin/env";
  }
  RunOutput run = RunCommand(program, args,
                             {"SORBEL=", "TERM=", "HOME=/nonexistent", "XDG_CONFIG_HOME=" + config_,
                              "PATH=" + std::string(std::getenv("PATH"))},
                             work_);
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_EQ(run.err, "ext_sb: Can't open file: " + upload + " (ext_sb's user may not read it)\n");
  EXPECT_TRUE(fs::exists(upload));
}

}  // namespace
}  // namespace sbtest
