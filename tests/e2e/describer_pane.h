// ext_sb on a terminal for the end-to-end tests: the real program in a
// private tmux pane, started in a scratch BBS directory with the shipped
// SB_UNPACK.DAT, its exit code, {SB} and temporary directory read back.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "tmux_pane.h"

namespace sbtest {

namespace fs = std::filesystem;

// PC attributes as the pane shows them.
constexpr int Blue = 4, LightGrey = 7, Black = 0, White = 15, LightMagenta = 13;

inline bool Exists(const std::string& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// What "{SB}" holds for a file that is no archive: the lines of nc_sb's
// "(File info)" window after the name line, without their four blanks,
// each ended by CR LF.
inline std::string IdentificationOf(const std::string& path) {
  RunOutput run = RunCommand(BinaryPath("nc_sb"), {"--print", path});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::istringstream lines(run.out);
  std::string line, description;
  std::getline(lines, line);  // empty
  std::getline(lines, line);  // " name:"
  while (std::getline(lines, line)) {
    EXPECT_EQ(line.substr(0, 4), "    ");
    description += line.substr(4) + "\r\n";
  }
  return description;
}

// The glyphs of row y from column x0 to x1 as the pane shows them now.
inline std::string Row(TmuxPane& pane, int y, int x0, int x1) {
  return Glyphs(pane.Cells(), y, x0, x1);
}

// Waits until the pane's cells satisfy the test; false after 20 seconds.
inline bool WaitForCells(TmuxPane& pane, const std::function<bool(const PaneRows&)>& test) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (test(pane.Cells())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return false;
}

// For the tests of the unpackers that run as programs: makes a
// configuration directory below configHome whose SB_UNPACK.DAT is a copy of
// the shipped one, the sysop's own, whose lines then hand even the kinds
// that ext_sb decodes itself to their programs; returns the setting that
// has ext_sb read it.
inline std::string ExternalUnpackers(const std::string& configHome) {
  fs::create_directories(configHome + "/sorbel");
  std::ofstream(configHome + "/sorbel/SB_UNPACK.DAT", std::ios::binary)
      << ReadFile(SB_SOURCE_DIR "/data/SB_UNPACK.DAT");
  return "XDG_CONFIG_HOME=" + configHome;
}

class DescriberPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"tmux", "zip", "unzip", "arj"}) SB_NEED_PROGRAM(tool);
    fs::create_directories(up_);
    fs::create_directories(bbs_);
  }

  // Starts ext_sb in the BBS directory with the arguments; after it ends the
  // pane shows whether the terminal's modes came back and the exit code,
  // then runs after.
  // env: more NAME=value settings for the run; before: commands run in
  // the pane first.
  std::unique_ptr<TmuxPane> Start(const std::vector<std::string>& args,
                                  const std::string& after = "",
                                  const std::vector<std::string>& env = {},
                                  const std::string& before = "") {
    std::string settings;
    for (const std::string& setting : env) settings += ShellQuoted(setting) + " ";
    std::string command =
        (before.empty() ? "" : before + "; ") + "cd " + ShellQuoted(bbs_) +
        " && a=$(stty -g); env LANG=C.UTF-8 LC_ALL= " + "TERM=tmux-256color SORBEL= " + settings +
        ShellQuoted(BinaryPath("ext_sb"));
    for (const std::string& arg : args) command += " " + ShellQuoted(arg);
    command += "; rc=$?; b=$(stty -g); [ \"$a\" = \"$b\" ] && echo MODES-SAME; echo EXIT=$rc; " +
               after + (after.empty() ? "" : "; ") + "exec sleep 600";
    auto pane = std::make_unique<TmuxPane>(command);
    EXPECT_TRUE(pane->Started()) << pane->Error();
    return pane;
  }
  // Waits for the end of the run; the exit code, or -1 when it did not end.
  static int Finish(TmuxPane& pane) {
    if (!pane.WaitFor("EXIT=")) return -1;
    std::string screen = pane.Text();
    EXPECT_NE(screen.find("MODES-SAME"), std::string::npos) << screen;
    // Back on the normal screen: no frame is left.
    EXPECT_EQ(screen.find("\u2550"), std::string::npos) << screen;
    std::size_t at = screen.find("EXIT=");
    return std::atoi(screen.c_str() + at + 5);
  }
  std::string MakeZip(const std::string& name, const std::vector<std::string>& members,
                      const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"zip", "-q", "-X"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(up_ + "/" + name);
    args.insert(args.end(), members.begin(), members.end());
    RunOutput run = RunCommand("/usr/bin/env", args, {}, up_);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return up_ + "/" + name;
  }
  std::string Sb() const { return bbs_ + "/{SB}"; }
  std::string TempDir() const { return bbs_ + "/$TMP$"; }
  void ExpectOnlyInBbs(const std::set<std::string>& names) const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(bbs_)) found.insert(entry.path().filename());
    EXPECT_EQ(found, names);
  }

  ScratchDir root_;
  std::string up_ = root_ / "up";
  std::string bbs_ = root_ / "bbs";
};

// The processes whose working directory lies below dir.
inline std::vector<int> ProcessesIn(const std::string& dir) {
  std::vector<int> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* item = ::readdir(proc)) {
    if (item->d_name[0] < '0' || item->d_name[0] > '9') continue;
    std::error_code error;
    fs::path cwd = fs::read_symlink(std::string("/proc/") + item->d_name + "/cwd", error);
    if (!error && cwd.string().rfind(dir, 0) == 0) found.push_back(std::atoi(item->d_name));
  }
  ::closedir(proc);
  return found;
}

// The ext_sb process started in dir, or 0.
inline int DescriberIn(const std::string& dir) {
  for (int pid : ProcessesIn(dir)) {
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (!error && exe.filename() == "ext_sb") return pid;
  }
  return 0;
}

inline bool WaitFor(const std::function<bool()>& test, int timeoutMs = 20000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (test()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace sbtest
