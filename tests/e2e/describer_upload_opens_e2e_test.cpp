// ext_sb opens the upload once: detection, identification and the unpacker
// all read it through that one descriptor, so that nothing put in the
// upload's place between two opens can be described or unpacked instead.
// The opens are counted with strace; the unpacker's own (it is handed the
// file, and may open what it is given) are not ext_sb's.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace sbtest {
namespace {

class DescriberUploadOpens : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"strace", "zip", "unzip"}) SB_NEED_PROGRAM(tool);
    // LeakSanitizer stops a program that is being traced.
    if (SanitizedBuild) GTEST_SKIP() << "the sanitizers cannot run under strace";
    strace_ = NeededProgram("strace");
    // A system that forbids tracing cannot count anything.
    RunOutput probe = RunCommand(strace_, {"-f", "-o", "/dev/null", "/bin/true"});
    if (probe.exitCode != 0) GTEST_SKIP() << "strace cannot trace here: " << probe.err;
  }

  // The opens of upload's path by ext_sb's own process in one unattended
  // run, its children's left out.
  int OpensOfUpload(const std::string& upload) {
    const std::string log = work_ / "strace.log";
    RunOutput run = RunCommand(
        strace_,
        {"-f", "-e", "trace=open,openat,openat2", "-o", log, BinaryPath("ext_sb"), upload, "/AUTO"},
        {"SORBEL=", "TERM="}, work_.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(ReadFile(work_ / "{SB}").empty());
    // Each line starts with the pid; the first is ext_sb's, which opens
    // its own files before it starts anything.
    std::ifstream lines(log);
    std::string line;
    std::string describer;
    int opens = 0;
    const std::string quoted = "\"" + upload + "\"";
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string pid;
      fields >> pid;
      if (describer.empty()) describer = pid;
      if (pid == describer && line.find(quoted) != std::string::npos) ++opens;
    }
    EXPECT_FALSE(describer.empty());
    return opens;
  }

  ScratchDir up_;
  ScratchDir work_;
  std::string strace_;
};

TEST_F(DescriberUploadOpens, AZipUploadIsOpenedOnce) {
  up_.Write("FILE_ID.DIZ", "Fine Tool 1.0\r\n");
  up_.Write("README.TXT", "Read me first.\r\n");
  RunOutput made =
      RunCommand("/usr/bin/env", {"zip", "-q", "-X", up_ / "TOOL.ZIP", "FILE_ID.DIZ", "README.TXT"},
                 {}, up_.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(OpensOfUpload(up_ / "TOOL.ZIP"), 1);
  EXPECT_EQ(ReadFile(work_ / "{SB}"), "Fine Tool 1.0\r\n");
}

TEST_F(DescriberUploadOpens, ATextUploadIsOpenedOnce) {
  const std::string upload = up_.Write("NOTE.TXT", "Just a plain text file.\r\nLine two.\r\n");
  EXPECT_EQ(OpensOfUpload(upload), 1);
}

}  // namespace
}  // namespace sbtest
