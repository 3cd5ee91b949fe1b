// The window system on a real terminal: tui_demo runs in a private tmux
// server, keys go in with send-keys and the screen comes back with
// capture-pane, colours included.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;

// The shell prints the path with a newline, which getline drops. Without tmux nothing is printed
// and the result is empty, which SetUp takes as the reason to skip.
std::string FindTmux() {
  std::stringstream path(sbtest::RunCommand("/usr/bin/env", {"sh", "-c", "command -v tmux"}).out);
  std::string found;
  std::getline(path, found);
  return found;
}

// One cell of a captured pane: its glyph and its colours in the terminal's
// numbering (0-7 black, red, green, yellow, blue, magenta, cyan, white, 8-15
// the bright ones, -1 the default).
struct PaneCell {
  std::string glyph;
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// The cells of `capture-pane -e -p` output; the SGR state runs on across
// the lines as tmux writes it.
std::vector<std::vector<PaneCell>> ParsePane(const std::string& text) {
  // One row exists from the start and each newline opens another, so text that ends in a newline
  // leaves an empty row at the end. A check on the number of rows should therefore ask for a
  // minimum, not an exact count.
  std::vector<std::vector<PaneCell>> rows(1);
  PaneCell state;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      // A sequence ends at the first letter of this set; only m changes the state, the others are
      // stepped over. If the text stops inside a sequence, parsing ends and the rows read so far
      // are returned.
      std::size_t end = text.find_first_of("ABCDEFGHJKSTfmhlr", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') {
        std::vector<int> codes;
        std::stringstream params(text.substr(i + 2, end - i - 2));
        std::string code;
        while (std::getline(params, code, ';')) codes.push_back(code.empty() ? 0 : std::stoi(code));
        // ESC[m without parameters is a reset, the same as ESC[0m, and so must reach the loop as
        // one 0.
        if (codes.empty()) codes.push_back(0);
        for (std::size_t k = 0; k < codes.size(); ++k) {
          int n = codes[k];
          if (n == 0) {
            state = PaneCell{};
          } else if (n == 1) {
            state.bold = true;
          } else if (n == 22) {
            state.bold = false;
          } else if (n == 5) {
            state.blink = true;
          } else if (n == 25) {
            state.blink = false;
          } else if (n == 7) {
            state.reverse = true;
          } else if (n == 27) {
            state.reverse = false;
          } else if (n >= 30 && n <= 37) {
            state.fg = n - 30;
          } else if (n >= 90 && n <= 97) {
            // Code 96 gives 96 - 90 + 8 = 14, light cyan, the same number that 38;5;14 gives
            // further down. The tests need not know which of the two forms tmux wrote.
            state.fg = n - 90 + 8;
          } else if (n == 39) {
            state.fg = -1;
          } else if (n >= 40 && n <= 47) {
            state.bg = n - 40;
          } else if (n >= 100 && n <= 107) {
            state.bg = n - 100 + 8;
          } else if (n == 49) {
            state.bg = -1;
          } else if ((n == 38 || n == 48) && k + 2 < codes.size() && codes[k + 1] == 5) {
            (n == 38 ? state.fg : state.bg) = codes[k + 2];
            // Steps over the 5 and the colour number, which would otherwise be read as codes of
            // their own: in 38;5;7 the 5 would set blink and the 7 reverse.
            k += 2;
          }
        }
      }
      i = end + 1;
      continue;
    }
    // The lead byte tells the length of a UTF-8 character: 0xE2, which starts the frame
    // characters, lies between 0xE0 and 0xF0 and so stands for three bytes. Each character becomes
    // one cell, so an index into a row is a screen column as long as no character is two columns
    // wide.
    std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    PaneCell cell = state;
    cell.glyph = text.substr(i, length);
    rows.back().push_back(cell);
    i += length;
  }
  return rows;
}

// One pane on a tmux server of its own, running script at the given size. The constructor starts
// it detached, so callers check Started before they wait for output. The destructor kills the
// server and with it the pane, which lets a test return early from a failed ASSERT without leaving
// a session behind.
class TmuxPane {
 public:
  TmuxPane(int width, int height, const std::string& script) {
    static int counter = 0;
    // The process id keeps test programs that run side by side apart, the counter the panes within
    // one program, so that kill-server reaches this pane's server only.
    socket_ = "sbtui-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    auto run = Tmux(
        {"new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height), script});
    started_ = run.exitCode == 0;
  }
  ~TmuxPane() { Tmux({"kill-server"}); }

  bool Started() const { return started_; }

  sbtest::RunOutput Tmux(std::vector<std::string> args) {
    // With -L the command goes to the private socket, and -f /dev/null leaves out the user's
    // configuration, which could change keys or colours. The empty TMUX lets the tests run from
    // inside a tmux session as well.
    std::vector<std::string> all = {"-L", socket_, "-f", "/dev/null"};
    all.insert(all.end(), args.begin(), args.end());
    return sbtest::RunCommand(tmux_, all, {"TMUX="});
  }
  // -N keeps the trailing spaces that capture-pane would cut. Cells passes it too, because the
  // tests index columns directly and a shortened row would be read past its end.
  std::string Screen() { return Tmux({"capture-pane", "-p", "-N", "-t", "0"}).out; }
  std::vector<std::vector<PaneCell>> Cells() {
    return ParsePane(Tmux({"capture-pane", "-p", "-e", "-N", "-t", "0"}).out);
  }
  void Keys(std::vector<std::string> keys) {
    std::vector<std::string> args = {"send-keys", "-t", "0"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }
  // Expands a tmux format such as #{alternate_on} for the pane. The newline that display-message
  // adds is taken off so that the result can be compared with a plain 1 or 0.
  std::string Format(const std::string& format) {
    std::string out = Tmux({"display-message", "-p", "-t", "0", format}).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Waits until the pane's text holds what; false after ten seconds.
  bool WaitFor(const std::string& what) {
    return WaitUntil([&] { return Screen().find(what) != std::string::npos; });
  }
  // Polls every 30 ms, since nothing tells the test when the pane's program has finished drawing.
  // The deadline is looked at only between two tries, so a slow condition can overrun the ten
  // seconds.
  static bool WaitUntil(const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(30ms))
      if (done()) return true;
    return false;
  }

 private:
  // Set before the constructor's body runs, which already calls Tmux and needs the path.
  std::string tmux_ = FindTmux();
  std::string socket_;
  bool started_ = false;
};

// The pane's shell: runs the demo with the given environment and arguments,
// then reports whether the terminal modes came back and the exit code, and
// stays so that the pane can be read.
std::string Script(const std::string& env, const std::string& args) {
  // The INT trap does nothing, but it keeps the shell alive when Ctrl-C reaches the whole
  // foreground group. A trapped signal, unlike an ignored one, is back at its default in the demo.
  // The exit code is saved at once, because the next stty overwrites $?. MODES-SAME appears only
  // if stty -g prints the same string before and after the demo. The empty LC_ALL lets LANG choose
  // UTF-8.
  return "trap : INT; a=$(stty -g); env LANG=C.UTF-8 LC_ALL= " + env + " " +
         sbtest::BinaryPath("tests/tui_demo") + " " + args +
         "; rc=$?; b=$(stty -g); [ \"$a\" = \"$b\" ] && echo MODES-SAME; echo EXIT=$rc; "
         "exec sleep 600";
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindTmux().empty()) {
      SB_NEED_PROGRAM("tmux");
    }
  }
  sbtest::ScratchDir scratch_;
};

TEST_F(TerminalTest, WindowsFramesShadowsAndTheListLookRightAndEscapeRestoresTheScreen) {
  TmuxPane pane(80, 25, "echo BEFORE-DEMO; " + Script("TERM=tmux-256color", ""));
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitFor("(Demo list)")) << pane.Screen();
  EXPECT_EQ(pane.Format("#{alternate_on}"), "1");
  auto cells = pane.Cells();
  ASSERT_GE(cells.size(), 25u);
  // Holds cells by reference, so after cells is assigned again below it reads the new capture. It
  // takes the column first, whereas cells is indexed by row first.
  auto at = [&](int x, int y) -> const PaneCell& { return cells[y][x]; };

  // The double frame and the title in light cyan on blue.
  EXPECT_EQ(at(4, 2).glyph, "\u2554");
  EXPECT_EQ(at(65, 2).glyph, "\u2557");
  EXPECT_EQ(at(4, 18).glyph, "\u255A");
  EXPECT_EQ(at(65, 18).glyph, "\u255D");
  EXPECT_EQ(at(5, 2).glyph, "\u2550");
  EXPECT_EQ(at(4, 10).glyph, "\u2551");
  std::string title;
  for (int x = 6; x <= 16; ++x) title += at(x, 2).glyph;
  EXPECT_EQ(title, "(Demo list)");
  for (int x : {4, 6, 16, 65}) {
    EXPECT_EQ(at(x, 2).fg, 14) << x;
    EXPECT_EQ(at(x, 2).bg, 4) << x;
  }
  // The list: the second line highlighted black on light grey.
  EXPECT_EQ(at(7, 4).glyph, "D");
  EXPECT_EQ(at(7, 4).fg, 15);
  EXPECT_EQ(at(7, 4).bg, 4);
  EXPECT_EQ(at(7, 5).glyph, "D");
  EXPECT_EQ(at(7, 5).fg, 0);
  EXPECT_EQ(at(7, 5).bg, 7);

  // The shadow keeps the characters: light cyan on blue becomes cyan on
  // black, white on blue dark grey on black.
  EXPECT_EQ(at(66, 5).glyph, "0");
  EXPECT_EQ(at(66, 5).fg, 6);
  EXPECT_EQ(at(66, 5).bg, 0);
  EXPECT_EQ(at(5, 19).glyph, "0");
  EXPECT_EQ(at(5, 19).fg, 6);
  EXPECT_EQ(at(5, 19).bg, 0);
  EXPECT_EQ(at(12, 19).glyph, "2");
  EXPECT_EQ(at(12, 19).fg, 8);
  EXPECT_EQ(at(12, 19).bg, 0);
  EXPECT_EQ(at(4, 19).bg, 4);  // the first column below the frame is not shaded
  EXPECT_EQ(at(68, 5).bg, 4);
  EXPECT_EQ(at(66, 2).bg, 4);  // nor the cells right of the top edge

  // The status line: no up mark, the down triangle, separators.
  std::string status;
  // These 18 columns hold the marks and the counter: the up mark belongs in column 6, the down
  // mark in column 10, and entry 2 of 100 is the current one.
  for (int x = 5; x <= 22; ++x) status += at(x, 17).glyph;
  EXPECT_EQ(status, "   \u2502 \u25BC \u2502    2/ 100");
  EXPECT_EQ(at(10, 17).fg, 0);
  EXPECT_EQ(at(10, 17).bg, 7);

  pane.Keys({"End"});
  ASSERT_TRUE(pane.WaitFor(" 100/ 100")) << pane.Screen();
  cells = pane.Cells();
  EXPECT_EQ(at(6, 17).glyph, "\u25B2");
  EXPECT_EQ(at(10, 17).glyph, " ");

  pane.Keys({"F1"});
  ASSERT_TRUE(pane.WaitFor("(Help)")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("Press [ANY KEY] to continue..")) << pane.Screen();
  pane.Keys({"x"});
  // Once the help window is gone, x has been used up by its prompt, and the Escape that follows
  // goes to the list.
  ASSERT_TRUE(
      TmuxPane::WaitUntil([&] { return pane.Screen().find("(Help)") == std::string::npos; }));
  pane.Keys({"Escape"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0")) << pane.Screen();
  std::string after = pane.Screen();
  EXPECT_NE(after.find("BEFORE-DEMO"), std::string::npos) << after;
  EXPECT_NE(after.find("MODES-SAME"), std::string::npos) << after;
  // No side of the frame may be left on the normal screen, which must show the shell's text again.
  EXPECT_EQ(after.find("\u2551"), std::string::npos) << after;
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "1");
}

TEST_F(TerminalTest, KeysArriveAsPcCodesWithScanCodes) {
  std::string log = scratch_ / "keys.log";
  TmuxPane pane(80, 25, Script("TERM=tmux-256color", "--keys " + log));
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitFor("KEYS-READY")) << pane.Screen();
  // Each pair is tmux's name for a key and the line the demo logs for it: the code in hex, then 1
  // for a scan code or 0 for a character. Alt-I gives 17 with or without Shift. No key follows q
  // and yet the demo has to exit, so q must stay last.
  const std::pair<std::string, std::string> keys[] = {
      {"F1", "3B 1"},    {"F10", "44 1"},    {"Home", "47 1"},  {"Up", "48 1"},
      {"PPage", "49 1"}, {"Left", "4B 1"},   {"Right", "4D 1"}, {"End", "4F 1"},
      {"Down", "50 1"},  {"NPage", "51 1"},  {"IC", "52 1"},    {"DC", "53 1"},
      {"M-i", "17 1"},   {"M-v", "2F 1"},    {"M-I", "17 1"},   {"M-1", "78 1"},
      {"M-q", "10 1"},   {"Escape", "1B 0"}, {"Enter", "0D 0"}, {"Tab", "09 0"},
      {"a", "61 0"},     {"BSpace", "08 0"}, {"C-a", "01 0"},   {"q", "71 0"}};
  std::string expected;
  for (const auto& [key, code] : keys) {
    pane.Keys({key});
    // The expected text grows with each key and is compared with the whole log, so a missing or
    // doubled code stops the test close to the key concerned.
    expected += code + "\n";
    // One key at a time, so that Escape is not taken for Alt with the next.
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return sbtest::ReadFile(log) == expected; }))
        << key << "\n"
        << sbtest::ReadFile(log);
  }
  ASSERT_TRUE(pane.WaitFor("EXIT=0")) << pane.Screen();
}

TEST_F(TerminalTest, EveryWayOutPutsTheTerminalBack) {
  struct Case {
    const char* name;
    int signal;  // 0: exit() with code 3 after a key
    // The line the shell prints. For a signal the code is 128 plus its number: SIGTERM (15) gives
    // 143, SIGHUP (1) 129 and SIGINT (2) 130.
    const char* exit;
  } cases[] = {{"exit", 0, "EXIT=3"},
               {"SIGTERM", SIGTERM, "EXIT=143"},
               {"SIGHUP", SIGHUP, "EXIT=129"},
               {"SIGINT", SIGINT, "EXIT=130"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pidFile = scratch_ / (std::string(c.name) + ".pid");
    TmuxPane pane(
        80, 25,
        "echo BEFORE-DEMO; " + Script("TERM=tmux-256color", "--pidfile " + pidFile + " --exit 3"));
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitFor("EXIT-READY")) << pane.Screen();
    if (c.signal == 0) {
      pane.Keys({"x"});
    } else if (c.signal == SIGINT) {
      // Typed instead of sent with kill, so that the signal comes from the terminal and reaches
      // the shell in the pane too. The trap in Script lets that shell go on and print the exit
      // code.
      pane.Keys({"C-c"});
    } else {
      // Read only after EXIT-READY is on the screen, as the demo must have written the file by
      // then; stoi throws if the text is empty.
      int pid = std::stoi(sbtest::ReadFile(pidFile));
      ASSERT_EQ(::kill(pid, c.signal), 0);
    }
    ASSERT_TRUE(pane.WaitFor(c.exit)) << pane.Screen();
    std::string after = pane.Screen();
    EXPECT_NE(after.find("MODES-SAME"), std::string::npos) << after;
    EXPECT_NE(after.find("BEFORE-DEMO"), std::string::npos) << after;
    EXPECT_EQ(after.find("(Exit)"), std::string::npos) << after;
    EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
    EXPECT_EQ(pane.Format("#{cursor_flag}"), "1");
  }
}

// A terminal too small for the window says so, with the size it needs,
// rather than show the part that fits (the names and the key line would be
// cut off without a word); a resize draws the window, in the middle of a
// terminal larger than the PC screen.
TEST_F(TerminalTest, ASmallTerminalSaysWhatItNeedsAndAResizeRedraws) {
  TmuxPane pane(50, 12, Script("TERM=tmux-256color", ""));
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitFor("This window needs a terminal of at least")) << pane.Screen();
  std::string small = pane.Screen();
  EXPECT_NE(small.find("this one is 50x12."), std::string::npos) << small;
  EXPECT_EQ(small.find("bg01-00"), std::string::npos) << small;
  pane.Tmux({"resize-window", "-t", "0", "-x", "100", "-y", "30"});
  ASSERT_TRUE(pane.WaitFor("[ESC] = exit.")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("bg25-70")) << pane.Screen();
  auto cells = pane.Cells();
  // The corner that stands at (65, 18) on an 80 x 25 screen, moved by
  // (100 - 80) / 2 and (30 - 25) / 2.
  EXPECT_EQ(cells[20][75].glyph, "\u255D");
  pane.Keys({"Escape"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0")) << pane.Screen();
}

TEST_F(TerminalTest, AChildProgramRunsOnTheNormalScreenAndTheWindowsComeBack) {
  std::string seen = scratch_ / "alternate";
  TmuxPane pane(80, 25, Script("TERM=tmux-256color", "--child " + seen));
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitFor("AFTER-CHILD")) << pane.Screen();
  // 0 is the value alternate_on has on the normal screen. The 1 expected next shows that the demo
  // has gone back to the alternate one.
  EXPECT_EQ(sbtest::ReadFile(seen), "0\n");
  EXPECT_EQ(pane.Format("#{alternate_on}"), "1");
  std::string screen = pane.Screen();
  EXPECT_NE(screen.find("(Child)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("BEFORE-CHILD"), std::string::npos) << screen;
  EXPECT_NE(screen.find("bg01-00"), std::string::npos) << screen;
  pane.Keys({"x"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0")) << pane.Screen();
}

TEST_F(TerminalTest, KeyWaitsWithoutAKeyUseNoProcessorTime) {
  std::string result = scratch_ / "idle";
  TmuxPane pane(80, 25, Script("TERM=tmux-256color", "--idle " + result));
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitFor("IDLE-UNTIMED")) << pane.Screen();
  // Lets the untimed wait last about a second, so that its share of processor time is measured
  // over more than an instant.
  std::this_thread::sleep_for(1s);
  pane.Keys({"x"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0")) << pane.Screen();
  std::istringstream lines(sbtest::ReadFile(result));
  std::string name, code;
  long cpu = 0, wall = 0;
  int extended = 0;
  // Each line has the wait's name, the processor time in microseconds, the elapsed time in
  // milliseconds, the key's code in hex and its extended flag.
  lines >> name >> cpu >> wall >> code >> extended;
  EXPECT_EQ(name, "timed");
  EXPECT_EQ(code, "00");  // the time-out
  EXPECT_EQ(extended, 1);
  EXPECT_LT(cpu, 50000) << "a one-second wait used " << cpu << " us of processor time";
  lines >> name >> cpu >> wall >> code >> extended;
  EXPECT_EQ(name, "untimed");
  EXPECT_EQ(code, "78");
  EXPECT_EQ(extended, 0);
  // Allows less than a twentieth of the elapsed time: 1000 ms permit under 50000 us, the same
  // limit as for the timed wait.
  EXPECT_LT(cpu * 20, wall * 1000) << cpu << " us in " << wall << " ms";
}

TEST_F(TerminalTest, EightColourTerminalsShowBrightColoursAsBold) {
  TmuxPane pane(80, 25, Script("TERM=screen", ""));
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitFor("(Demo list)")) << pane.Screen();
  auto cells = pane.Cells();
  EXPECT_EQ(cells[2][4].glyph, "\u2554");
  // Light cyan may come back as colour 14 or as 6 with bold, and the remainder accepts both. The
  // default colour stays -1 under % 8, so it cannot pass for black in the shadow check below.
  EXPECT_EQ(cells[2][4].fg % 8, 6);
  EXPECT_TRUE(cells[2][4].bold || cells[2][4].fg == 14);
  EXPECT_EQ(cells[2][4].bg, 4);
  EXPECT_EQ(cells[19][12].fg % 8, 0);  // dark grey: black made bright
  EXPECT_TRUE(cells[19][12].bold || cells[19][12].fg == 8);
  pane.Keys({"Escape"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0")) << pane.Screen();
}

TEST_F(TerminalTest, NoColourGivesTheMonochromeLook) {
  TmuxPane pane(80, 25, Script("TERM=tmux-256color NO_COLOR=1", ""));
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitFor("(Demo list)")) << pane.Screen();
  auto cells = pane.Cells();
  EXPECT_EQ(cells[2][4].glyph, "\u2554");
  EXPECT_TRUE(cells[2][4].reverse);  // 70h
  // Both colours stay at the terminal's default, so reverse and bold alone have to tell the frame,
  // the lines and the highlight apart.
  EXPECT_EQ(cells[2][4].fg, -1);
  EXPECT_EQ(cells[2][4].bg, -1);
  EXPECT_FALSE(cells[5][7].reverse);  // the highlighted line, 0Fh
  EXPECT_TRUE(cells[5][7].bold);
  EXPECT_TRUE(cells[4][7].reverse);  // the other lines, 70h
  pane.Keys({"Escape"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0")) << pane.Screen();
}

// Runs the demo directly, without a pane and outside the fixture, so it is not skipped where tmux
// is absent. The empty standard output shows that no screen codes were written before the terminal
// type was turned down.
TEST(TerminalTypeTest, AnUnusableTerminalTypeGivesOneLineAndExitCodeOne) {
  for (const char* term : {"TERM=", "TERM=no-such-terminal-type", "TERM=dumb"}) {
    auto run = sbtest::RunCommand(sbtest::BinaryPath("tests/tui_demo"), {}, {term});
    EXPECT_EQ(run.exitCode, 1) << term;
    EXPECT_EQ(run.out, "") << term;
    // Needed for the next check: for an empty text find returns npos and size() - 1 wraps round to
    // the same value, so the comparison would hold.
    ASSERT_FALSE(run.err.empty()) << term;
    // The first newline is also the last character, which means exactly one complete line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_NE(run.err.find("TERM"), std::string::npos) << run.err;
  }
}

}  // namespace
