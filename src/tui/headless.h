// The window system without a terminal, for tests of every screen.
//
//   sb::HeadlessScreen screen;               // fresh grid, schemes, 80 x 25
//   screen.keys.PressExtended(sb::ScanEnd).Press(sb::KeyEscape);
//   ShowSomething();                          // runs on the scripted keys
//   EXPECT_EQ(screen.Text(24), "...");        // read the cell grid back
//
// HeadlessScreen resets the screen (blanks in 07h, cursor visible), the
// console (whole screen, attribute 07h), ScreenColumns/ScreenRows, MonoDisplay,
// PromptTimeout and the colour schemes, and attaches its ScriptedKeys and
// FakeClock; its destructor detaches them. Only one lives at a time.
//
// ScriptedKeys hands out its keys in order. Pause(ms) is time that passes
// with no key (on the attached FakeClock); a wait that finds no key lets its
// time pass too. When the script has run out, a wait without limit throws
// KeyScriptEnded, so a screen that waits for more keys than the test gives
// fails instead of hanging.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tui/key_wait.h"
#include "tui/screen.h"

namespace sb {

class FakeClock final : public DayClock {
 public:
  void SetTime(int hour, int minute, int second, int hundredths = 0);
  // Passes the time on, across midnight when it gets there.
  void Advance(unsigned milliseconds);
  std::int32_t TenthsNow() override;
  void Sleep(unsigned milliseconds) override { Advance(milliseconds); }

 private:
  std::int64_t msOfDay_ = 12 * 3600 * 1000;
};

class KeyScriptEnded : public std::runtime_error {
 public:
  KeyScriptEnded() : std::runtime_error("the test's key script has run out") {}
};

class ScriptedKeys final : public host::KeySource {
 public:
  explicit ScriptedKeys(FakeClock* clock = nullptr) : clock_(clock) {}

  ScriptedKeys& Press(std::uint8_t character);
  ScriptedKeys& PressExtended(std::uint8_t scanCode);
  // Each character an ordinary key.
  ScriptedKeys& Type(std::string_view characters);
  ScriptedKeys& Pause(unsigned milliseconds);

  // Called each time a key is handed out, before the caller sees it: the
  // screen then shows what was drawn before the wait.
  std::function<void(const Key&)> OnKey;

  // Keys still to come.
  std::size_t PendingKeys() const;

  bool KeyAvailable(int waitMs) override;
  host::KeyPress ReadKey() override;
  void DiscardKeys() override;

 private:
  struct Step {
    Key key;
    unsigned pauseMs = 0;  // a pause when non-zero
  };
  void Pass(unsigned milliseconds);

  FakeClock* clock_;
  std::deque<Step> steps_;
  std::int64_t idleAfterEndMs_ = 0;
};

using ScreenCells = std::array<Cell, GridColumns * GridRows>;

class HeadlessScreen {
 public:
  HeadlessScreen();
  ~HeadlessScreen();
  HeadlessScreen(const HeadlessScreen&) = delete;
  HeadlessScreen& operator=(const HeadlessScreen&) = delete;

  FakeClock clock;
  ScriptedKeys keys{&clock};

  // Reading the grid (0-based cells).
  static Cell At(int x, int y);
  // The characters of row y from column fromX to toX, as code page 437 bytes.
  static std::string Text(int y, int fromX = 0, int toX = GridColumns - 1);
  // The same as UTF-8, the glyphs a terminal shows.
  static std::string Glyphs(int y, int fromX = 0, int toX = GridColumns - 1);
  // The whole screen as 25 lines of glyphs, for failure messages.
  static std::string Dump();
  static ScreenCells Snapshot();
};

}  // namespace sb
