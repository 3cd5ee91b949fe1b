// Keys the programs have no use for, on real terminals: under each terminal
// type that tmux panes meet, every key of a table goes to nc_sb's window and
// to ext_sb's directory browser. The window stays up, the keys it knows
// still do what they did, nothing of any key reaches the shell afterwards,
// and the describer is never aborted but by Escape.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "e2e/describer_pane.h"
#include "e2e/tmux_pane.h"
#include "support/test_support.h"

namespace sbtest {
namespace {

const char* const TerminalTypes[] = {"screen", "tmux-256color", "xterm-256color", "linux", "vt100"};

// What a key does to the highlighted line.
enum class Effect { None, Down, Up, Home, End, PgDn, PgUp };

struct KeyCase {
  std::string name;
  std::vector<std::string> send;  // send-keys arguments
  Effect effect;
};

// Raw bytes for send-keys -H.
std::vector<std::string> Raw(const std::string& bytes) {
  std::vector<std::string> args = {"-H"};
  for (unsigned char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", c);
    args.emplace_back(hex);
  }
  return args;
}

KeyCase Named(const std::string& key, Effect effect = Effect::None) {
  return {key, {key}, effect};
}
KeyCase Bytes(const std::string& name, const std::string& bytes, Effect effect = Effect::None) {
  return {name, Raw(bytes), effect};
}

// Keys neither program has a use for: tmux's own spellings and raw
// sequences of other terminals. None may close or abort anything.
std::vector<KeyCase> IgnoredKeys() {
  return {
      Named("C-Up"),
      Named("C-Down"),
      Named("M-Up"),
      Named("M-Down"),
      Named("M-Left"),
      Named("M-Right"),
      Named("C-M-Up"),
      Named("C-S-Down"),
      Named("M-Home"),
      Named("M-End"),
      Named("M-NPage"),
      Named("C-Left"),
      Named("C-Right"),
      Named("C-Home"),
      Named("C-End"),
      Named("C-PPage"),
      Named("C-NPage"),
      Named("C-IC"),
      Named("C-DC"),
      Named("S-IC"),
      Named("IC"),
      Named("DC"),
      Named("F2"),
      Named("F10"),
      Named("F11"),
      Named("F12"),
      Named("S-F2"),
      Named("C-F3"),
      Named("M-F4"),
      Named("S-F12"),
      Named("BTab"),
      Named("M-["),
      Named("M-O"),
      Named("M-."),
      Named("M-Enter"),
      Named("M-BSpace"),
      Named("x"),
      Named("A"),
      Named("5"),
      Named("~"),
      Bytes("rxvt Ctrl-Down", "\x1BOb"),
      Bytes("rxvt Alt-Up", "\x1B\x1B[A"),
      Bytes("rxvt Ctrl-Ins", "\x1B[2^"),
      Bytes("Linux F2", "\x1B[[B"),
      Bytes("Alt-Up by parameter", "\x1B[1;3A"),
      Bytes("Meta-Down", "\x1B[1;9B"),
      Bytes("an intermediate byte", "\x1B[1 q"),
      Bytes("focus in", "\x1B[I"),
      Bytes("an SGR mouse click", "\x1B[<0;10;5M"),
      Bytes("an X10 mouse click", "\x1B[M !!"),
      Bytes("a cursor report", "\x1B[12;40R"),
      Bytes("a sequence broken off", "\x1B[1;"),
      Bytes("a paste with Escape and Enter in it", "\x1B[200~\x1B\r\x1B[A\x1B[201~"),
      Bytes("a character beyond ASCII", "\xC3\xA9"),
      Bytes("Alt with a character beyond ASCII", "\x1B\xC3\xA9"),
      Bytes("bytes that are no UTF-8", "\xFF\xC0"),
  };
}

// Keys that move: each spelling of the same key moves the same way.
std::vector<KeyCase> MovingKeys() {
  return {
      Named("S-Down", Effect::Down),
      Named("S-Up", Effect::Up),
      Bytes("rxvt Shift-Down", "\x1B[b", Effect::Down),
      Named("Home", Effect::Home),
      Named("S-Home", Effect::Home),
      Bytes("vt220 Home", "\x1B[1~", Effect::Home),
      Bytes("xterm Home", "\x1B[H", Effect::Home),
      Bytes("application Home", "\x1BOH", Effect::Home),
      Bytes("rxvt Home", "\x1B[7~", Effect::Home),
      Bytes("rxvt Shift-Home", "\x1B[7$", Effect::Home),
      Named("End", Effect::End),
      Bytes("vt220 End", "\x1B[4~", Effect::End),
      Bytes("xterm End", "\x1B[F", Effect::End),
      Bytes("application End", "\x1BOF", Effect::End),
      Bytes("rxvt End", "\x1B[8~", Effect::End),
      Named("S-End", Effect::End),
      Named("PPage", Effect::PgUp),
      Named("S-PPage", Effect::PgUp),
      Named("NPage", Effect::PgDn),
      Bytes("vt220 PgDn", "\x1B[6~", Effect::PgDn),
  };
}

int Applied(Effect effect, int position, int count, int halfPage) {
  switch (effect) {
    case Effect::None:
      return position;
    case Effect::Down:
      return std::min(position + 1, count);
    case Effect::Up:
      return std::max(position - 1, 1);
    case Effect::Home:
      return 1;
    case Effect::End:
      return count;
    case Effect::PgDn:
      return std::min(position + halfPage, count);
    case Effect::PgUp:
      return std::max(position - halfPage, 1);
  }
  return position;
}

// After the run: whatever is still queued on the terminal, as od shows it.
const std::string LeftOver =
    "stty -icanon -echo min 0 time 5; left=$(dd bs=4096 count=1 2>/dev/null | od -An -c | "
    "tr -s ' \\n' ' '); echo \"LEFT=[$left]\"";

// The position and count that the list's status line shows.
bool ListPosition(const std::string& text, int& position, int& count) {
  static const std::regex counter("([0-9]+)/ *([0-9]+) \u2502");
  std::smatch match;
  if (!std::regex_search(text, match, counter)) return false;
  position = std::stoi(match[1]);
  count = std::stoi(match[2]);
  return true;
}

std::string Counter(int position, int count) {
  char text[32];
  std::snprintf(text, sizeof text, "%4d/%4d \u2502", position, count);
  return text;
}

class KeysOnTerminalsTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    SB_NEED_PROGRAM("tmux");
    SB_NEED_PROGRAM("zip");
  }
  ScratchDir scratch_;
};

// Each key, then Down (or Up at the end of the list) as a probe: once the
// counter shows where both keys together lead, and still does a moment
// later, the key was read whole and did what it should.
TEST_P(KeysOnTerminalsTest, NcSbKeepsItsWindowAndTheShellGetsNothing) {
  const std::string term = GetParam();
  std::string members = scratch_ / "members";
  std::filesystem::create_directories(members);
  std::vector<std::string> zip = {"zip", "-q", "-X", scratch_ / "MANY.ZIP"};
  for (int i = 1; i <= 30; ++i) {
    std::string name = "F" + std::to_string(i) + ".TXT";
    std::ofstream(members + "/" + name) << "line " << i << "\r\n";
    zip.push_back(name);
  }
  ASSERT_EQ(RunCommand("/usr/bin/env", zip, {}, members).exitCode, 0);

  TmuxPane pane("printf 'BEFORE-MARK\\n'\nenv -u SORBEL LANG=C.UTF-8 LC_ALL= TERM=" + term + " " +
                ShellQuoted(BinaryPath("nc_sb")) + " " + ShellQuoted(scratch_ / "MANY.ZIP") +
                "\necho \"EXIT=$?\"\n" + LeftOver + "\nexec sleep 600\n");
  ASSERT_TRUE(pane.Started()) << pane.Error();
  ASSERT_TRUE(pane.WaitFor("[ESC] = exit.")) << pane.Text();
  int position = 0, count = 0;
  ASSERT_TRUE(ListPosition(pane.Text(), position, count)) << pane.Text();
  ASSERT_GT(count, 30);
  // The list area has 16 rows: PgUp and PgDn move 7 lines.
  const int halfPage = 7;

  std::vector<KeyCase> keys = IgnoredKeys();
  for (const KeyCase& moving : MovingKeys()) keys.push_back(moving);
  for (const KeyCase& key : keys) {
    SCOPED_TRACE(term + ": " + key.name);
    position = Applied(key.effect, position, count, halfPage);
    bool down = position < count;
    position += down ? 1 : -1;
    pane.Send(key.send);
    pane.Send({down ? "Down" : "Up"});
    std::string expected = Counter(position, count);
    ASSERT_TRUE(pane.WaitFor(expected, 5000)) << expected << "\n" << pane.Text();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    std::string text = pane.Text();
    ASSERT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    ASSERT_EQ(text.find("EXIT="), std::string::npos) << text;
  }

  pane.Send({"Escape"});
  ASSERT_TRUE(pane.WaitFor("LEFT=")) << pane.Text();
  std::string text = pane.Text();
  // Every terminal gets the shell's screen back, also linux and vt100,
  // whose entries name no alternate screen.
  EXPECT_EQ(text.rfind("BEFORE-MARK\n", 0), 0u) << text;
  EXPECT_NE(text.find("EXIT=0\nLEFT=[]"), std::string::npos) << text;
  EXPECT_EQ(text.find("\u2554"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeysOnTerminalsTest, ::testing::ValuesIn(TerminalTypes),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

class DescriberKeysTest : public DescriberPaneTest,
                          public ::testing::WithParamInterface<const char*> {};

// The browser's entries are tagged with Tab as the probe: the mark shows
// which entry was current, in colour and in monochrome alike.
TEST_P(DescriberKeysTest, OnlyEscapeAbortsTheBrowser) {
  const std::string term = GetParam();
  const char* names[] = {"A.TXT", "B.TXT", "C.TXT"};
  for (const char* name : names) std::ofstream(up_ + "/" + name) << name << " text\r\n";
  std::string upload = MakeZip("THREE.ZIP", {"A.TXT", "B.TXT", "C.TXT"});
  auto pane = Start({upload, "/-QUIET"}, LeftOver, {"TERM=" + term});
  ASSERT_TRUE(pane->WaitFor("Press [F1] for help")) << pane->Text();

  const std::string mark = "\u25BA";
  bool tagged[3] = {false, false, false};
  int current = 1;  // 1-based, as Applied counts
  std::vector<KeyCase> keys = IgnoredKeys();
  for (const KeyCase& moving : MovingKeys())
    if (moving.effect == Effect::Down || moving.effect == Effect::Up ||
        moving.effect == Effect::Home)
      keys.push_back(moving);
  for (const KeyCase& key : keys) {
    SCOPED_TRACE(term + ": " + key.name);
    current = Applied(key.effect, current, 3, 1);
    tagged[current - 1] = !tagged[current - 1];
    pane->Send(key.send);
    pane->Send({"Tab"});
    auto shows = [&](const PaneRows& rows) {
      for (int i = 0; i < 3; ++i)
        if ((rows[3 + i][3].glyph == mark) != tagged[i]) return false;
      return true;
    };
    ASSERT_TRUE(WaitForCells(*pane, shows)) << pane->Text();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    ASSERT_TRUE(shows(pane->Cells())) << pane->Text();
    ASSERT_EQ(pane->Text().find("EXIT="), std::string::npos) << pane->Text();
  }

  // Still the browser: B.TXT is picked and described.
  pane->Send({"Home"});
  pane->Send({"Down"});
  pane->Send({"Enter"});
  ASSERT_EQ(Finish(*pane), 0) << pane->Text();
  EXPECT_EQ(ReadFile(Sb()), IdentificationOf(up_ + "/B.TXT"));
  ASSERT_TRUE(pane->WaitFor("LEFT=")) << pane->Text();
  EXPECT_NE(pane->Text().find("LEFT=[]"), std::string::npos) << pane->Text();
}

INSTANTIATE_TEST_SUITE_P(Terminals, DescriberKeysTest, ::testing::ValuesIn(TerminalTypes),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace sbtest
