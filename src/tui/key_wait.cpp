#include "tui/key_wait.h"

#include "host/clock.h"
#include "tui/screen.h"

namespace sb {


namespace {

// How long one release of the time slice waits on the keyboard.
constexpr int IdleSliceMs = 10;

class SystemClock final : public DayClock {
 public:
  std::int32_t TenthsNow() override { return host::TenthsSinceMidnight(); }
  void Sleep(unsigned milliseconds) override { host::SleepMilliseconds(milliseconds); }
};

SystemClock gSystemClock;
DayClock* gClock = &gSystemClock;
host::KeySource* gKeys = nullptr;

// One release of the processor: the wait ends early when a key comes.
void ReleaseSlice() {
  if (gKeys)
    gKeys->KeyAvailable(IdleSliceMs);
  else
    gClock->Sleep(IdleSliceMs);
}

// The key that a key available test found.
Key TakeKey() {
  return gKeys ? gKeys->ReadKey() : Key{KeyEscape, false};
}

}  // namespace

void UseClock(DayClock* clock) {
  gClock = clock ? clock : &gSystemClock;
}

void AttachKeys(host::KeySource* keys) {
  gKeys = keys;
}

host::KeySource* AttachedKeys() {
  return gKeys;
}

std::int32_t TimeOfDayTenths() {
  return gClock->TenthsNow();
}

bool KeyPressed() {
  return gKeys && gKeys->KeyAvailable(0);
}

void DiscardKeys() {
  if (gKeys) gKeys->DiscardKeys();
}

void Delay(unsigned milliseconds) {
  PresentScreen();
  gClock->Sleep(milliseconds);
}

void GiveTimeSlice() {
  for (int i = 0; i < IdleRepeat; ++i) ReleaseSlice();
}

Key WaitKey() {
  PresentScreen();
  while (!KeyPressed()) {
    if (!gKeys) return Key{KeyEscape, false};
    GiveTimeSlice();
  }
  return TakeKey();
}

Key WaitKeyTimed(std::uint16_t tenths) {
  PresentScreen();
  KeyTimer timer;
  TimerStart(timer, tenths);
  Key key{0, true};
  for (;;) {
    if (KeyPressed()) {
      key = TakeKey();
    } else {
      GiveTimeSlice();
    }
    if (key.code != 0) break;
    if (TimerExpired(timer)) break;
  }
  return key;
}

Key ReadKey() {
  PresentScreen();
  return TakeKey();
}

void TimerStart(KeyTimer& timer, std::uint32_t duration) {
  std::int64_t deadline = static_cast<std::int64_t>(TimeOfDayTenths()) + duration;
  timer.Wrapped = deadline >= TenthsPerDay;
  if (timer.Wrapped) deadline -= TenthsPerDay;
  timer.Deadline = static_cast<std::int32_t>(deadline);
}

bool TimerExpired(const KeyTimer& timer) {
  std::int32_t now = TimeOfDayTenths();
  int hour = now / 36000;
  // Until midnight has passed, the present moment still lies on the day
  // before the wrapped deadline.
  if (timer.Wrapped && hour != 0) now -= TenthsPerDay;
  return now > timer.Deadline;
}

}  // namespace sb
