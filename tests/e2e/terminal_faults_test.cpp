// nc_sb on a real terminal when the terminal goes wrong: SIGHUP or SIGTERM
// while its window is open, a resize to 20 x 10 and back, and standard input
// at its end. Each time the program ends and the terminal is back in its
// normal state: the normal screen with what it showed before, the cursor
// shown, keypad and the other modes as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/tmux_pane.h"
#include "support/test_support.h"

namespace {

using sbtest::ShellQuoted;
using sbtest::TmuxPane;

class TerminalFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.Write("SORBEL.DAT", "TXT Plain text\r\n");
    file_ = scratch_.Write("NOTE.TXT", "Just a line of text.\r\n");
  }
  // The pane's script: a line of its own, nc_sb, its exit status, then idle
  // so that the pane can still be read.
  std::string Script(const std::string& redirect = "", const std::string& env = "") const {
    return "printf 'BEFORE\\n'; " + env + "SORBEL=" + ShellQuoted(scratch_.path()) + " " +
           ShellQuoted(sbtest::BinaryPath("nc_sb")) + " " + ShellQuoted(file_) + redirect +
           "; echo \"EXIT=$?\"; exec sleep 600\n";
  }
  // nc_sb, the one child of the pane's shell; 0 when it has ended.
  static pid_t Viewer(TmuxPane& pane) {
    std::string shell = pane.Format("#{pane_pid}");
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    pid_t child = 0;
    children >> child;
    return child;
  }
  static void ExpectNormalTerminal(TmuxPane& pane, const std::string& exitCode) {
    ASSERT_TRUE(pane.WaitFor("EXIT=" + exitCode)) << pane.Text();
    EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
    EXPECT_EQ(pane.Format("#{cursor_flag}"), "1");
    EXPECT_EQ(pane.Format("#{keypad_cursor_flag}#{keypad_flag}#{insert_flag}"), "000");
    EXPECT_EQ(pane.Format("#{wrap_flag}#{origin_flag}"), "10");
    // What the screen showed before, the shell's own report of a signal,
    // and nothing of the window.
    std::string text = pane.Text();
    EXPECT_EQ(text.rfind("BEFORE\n", 0), 0u) << text;
    EXPECT_EQ(text.find("NOTE.TXT"), std::string::npos) << text;
    EXPECT_EQ(text.find("\xE2\x95"), std::string::npos) << text;  // no frame glyph
  }
  void StartWithWindow(TmuxPane& pane) {
    ASSERT_TRUE(pane.Started()) << pane.Error();
    ASSERT_TRUE(pane.WaitFor("(File info)")) << pane.Text();
    ASSERT_TRUE(pane.WaitFor("NOTE.TXT:")) << pane.Text();
    EXPECT_EQ(pane.Format("#{alternate_on}"), "1");
  }
  sbtest::ScratchDir scratch_;
  std::string file_;
};

TEST_F(TerminalFaultsTest, TermWhileTheWindowIsOpen) {
  TmuxPane pane(Script());
  StartWithWindow(pane);
  ASSERT_GT(Viewer(pane), 0);
  ::kill(Viewer(pane), SIGTERM);
  ExpectNormalTerminal(pane, std::to_string(128 + SIGTERM));
}

TEST_F(TerminalFaultsTest, HangUpWhileTheWindowIsOpen) {
  TmuxPane pane(Script());
  StartWithWindow(pane);
  ASSERT_GT(Viewer(pane), 0);
  ::kill(Viewer(pane), SIGHUP);
  ExpectNormalTerminal(pane, std::to_string(128 + SIGHUP));
}

TEST_F(TerminalFaultsTest, ResizeToTwentyByTenAndBack) {
  TmuxPane pane(Script());
  StartWithWindow(pane);
  pane.Resize(20, 10);
  EXPECT_EQ(pane.Format("#{pane_width}x#{pane_height}"), "20x10");
  // Let it redraw the part that fits; it must still be running.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_GT(Viewer(pane), 0) << "nc_sb ended on the resize:\n" << pane.Text();
  pane.Resize(80, 25);
  EXPECT_EQ(pane.Format("#{pane_width}x#{pane_height}"), "80x25");
  // Drawn whole again.
  ASSERT_TRUE(pane.WaitFor("(File info)")) << pane.Text();
  EXPECT_TRUE(pane.WaitFor("[ESC] = exit.")) << pane.Text();
  pane.Send({"Escape"});
  ExpectNormalTerminal(pane, "0");
}

TEST_F(TerminalFaultsTest, StandardInputAtItsEnd) {
  // The window belongs on the terminal all the same, and its keys come from
  // there.
  TmuxPane pane(Script(" </dev/null"));
  StartWithWindow(pane);
  pane.Send({"Escape"});
  ExpectNormalTerminal(pane, "0");
}

TEST_F(TerminalFaultsTest, ATerminalThatCannotMoveItsCursorIsRefusedInOneLine) {
  // TERM=dumb on a real terminal: the one line that says why and exit code
  // 1, at once; no window drawn as a garbled line, no wait for a key.
  TmuxPane pane(Script("", "TERM=dumb "));
  ASSERT_TRUE(pane.Started()) << pane.Error();
  ASSERT_TRUE(pane.WaitFor("EXIT=1")) << pane.Text();
  std::string text = pane.Text();
  EXPECT_EQ(text.rfind("BEFORE\nnc_sb: the terminal type \"dumb\" (TERM) cannot move the cursor\n"
                       "EXIT=1\n",
                       0),
            0u)
      << text;
  EXPECT_EQ(text.find("NOTE.TXT"), std::string::npos) << text;
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
}

TEST_F(TerminalFaultsTest, NoTerminalAtAllEndsAtOnce) {
  // Standard input at its end and no controlling terminal to turn to: a
  // message and a failing exit code, not a wait for keys that cannot come.
  auto run = sbtest::RunCommand("/usr/bin/setsid", {"-w", sbtest::BinaryPath("nc_sb"), file_},
                                {"SORBEL=" + scratch_.path(), "TERM=xterm"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err, "");
}

}  // namespace
