/*
 * Runs screens on a scripted keyboard and a simulated clock, and reads the drawn cells back from
 * the shared screen grid. Keys and pauses wait in one queue. KeyAvailable uses up pauses by moving
 * the clock forward instead of sleeping, and ReadKey takes the key it reaches. The clock counts
 * milliseconds since midnight, and HeadlessScreen attaches it and the keys for its own lifetime.
 */
#include "tui/headless.h"

#include <algorithm>

#include "common/cp437.h"
#include "tui/console.h"
#include "tui/window.h"

namespace sb {

namespace {
constexpr std::int64_t MsPerDay = 24LL * 3600 * 1000;
// How much idle time after the script's end a screen may spend waiting
// with time-outs before the test is taken to hang.
constexpr std::int64_t IdleLimitMs = 2LL * 3600 * 1000;
}  // namespace

void FakeClock::SetTime(int hour, int minute, int second, int hundredths) {
  msOfDay_ = ((hour * 60LL + minute) * 60 + second) * 1000 + hundredths * 10LL;
}

void FakeClock::Advance(unsigned milliseconds) {
  // The remainder carries the time over midnight: 86,399,990 ms plus 20 becomes 10 ms.
  msOfDay_ = (msOfDay_ + milliseconds) % MsPerDay;
}

std::int32_t FakeClock::TenthsNow() {
  return static_cast<std::int32_t>(msOfDay_ / 100);
}

ScriptedKeys& ScriptedKeys::Press(std::uint8_t character) {
  steps_.push_back({Key{character, false}, 0});
  return *this;
}

ScriptedKeys& ScriptedKeys::PressExtended(std::uint8_t scanCode) {
  steps_.push_back({Key{scanCode, true}, 0});
  return *this;
}

ScriptedKeys& ScriptedKeys::Type(std::string_view characters) {
  for (char c : characters) Press(static_cast<std::uint8_t>(c));
  return *this;
}

ScriptedKeys& ScriptedKeys::Pause(unsigned milliseconds) {
  // A step with pauseMs 0 counts as a key, so a zero pause must not be queued.
  if (milliseconds > 0) steps_.push_back({Key{}, milliseconds});
  return *this;
}

std::size_t ScriptedKeys::PendingKeys() const {
  return static_cast<std::size_t>(
      std::count_if(steps_.begin(), steps_.end(), [](const Step& s) { return s.pauseMs == 0; }));
}

void ScriptedKeys::Pass(unsigned milliseconds) {
  if (clock_) clock_->Advance(milliseconds);
}

// With a 250 ms pause before a key, a wait of 100 returns false and leaves 150 of the pause; a
// wait of 300 returns true after 250, the rest unspent.
bool ScriptedKeys::KeyAvailable(int waitMs) {
  for (;;) {
    if (steps_.empty()) {
      if (waitMs < 0) throw KeyScriptEnded();
      idleAfterEndMs_ += waitMs;
      if (idleAfterEndMs_ > IdleLimitMs) throw KeyScriptEnded();
      Pass(static_cast<unsigned>(waitMs));
      return false;
    }
    Step& step = steps_.front();
    if (step.pauseMs == 0) return true;
    unsigned passed = waitMs < 0 ? step.pauseMs : std::min<unsigned>(step.pauseMs, waitMs);
    Pass(passed);
    step.pauseMs -= passed;
    if (step.pauseMs == 0) steps_.pop_front();
    if (waitMs >= 0) {
      waitMs -= static_cast<int>(passed);
      // A wait that ends exactly with the pause still finds the key behind it.
      if (waitMs == 0) return !steps_.empty() && steps_.front().pauseMs == 0;
    }
  }
}

host::KeyPress ScriptedKeys::ReadKey() {
  // This throws or leaves a key at the front, so the step read next is never a pause.
  KeyAvailable(-1);
  Key key = steps_.front().key;
  // Removed before OnKey runs, so PendingKeys no longer counts it there.
  steps_.pop_front();
  if (OnKey) OnKey(key);
  return key;
}

// Stops at the first pause, since the keys behind it have not arrived yet.
void ScriptedKeys::DiscardKeys() {
  while (!steps_.empty() && steps_.front().pauseMs == 0) steps_.pop_front();
}

HeadlessScreen::HeadlessScreen() {
  TheScreen().Resize(GridColumns, GridRows);
  TheScreen().Reset();
  Console().Reset();
  ScreenColumns = GridColumns;
  ScreenRows = GridRows;
  MonoDisplay = false;
  PromptTimeout = 0;
  UseColourSchemes();
  AttachOutput(nullptr);
  AttachKeys(&keys);
  UseClock(&clock);
}

HeadlessScreen::~HeadlessScreen() {
  AttachKeys(nullptr);
  UseClock(nullptr);
}

Cell HeadlessScreen::At(int x, int y) {
  return TheScreen().At(x, y);
}

std::string HeadlessScreen::Text(int y, int fromX, int toX) {
  std::string text;
  for (int x = fromX; x <= toX; ++x) text += static_cast<char>(TheScreen().At(x, y).ch);
  return text;
}

std::string HeadlessScreen::Glyphs(int y, int fromX, int toX) {
  return Cp437ToUtf8(Text(y, fromX, toX));
}

std::string HeadlessScreen::Dump() {
  std::string all;
  for (int y = 0; y < GridRows; ++y) all += Glyphs(y) + "\n";
  return all;
}

ScreenCells HeadlessScreen::Snapshot() {
  ScreenCells cells;
  std::copy(TheScreen().Cells(), TheScreen().Cells() + cells.size(), cells.begin());
  return cells;
}

}  // namespace sb
