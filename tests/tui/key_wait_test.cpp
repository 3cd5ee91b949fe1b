/*
 * Tests waiting for keys and the timers behind it, on a clock and a key script that the headless
 * screen supplies, so no real time has to pass. Times are tenths of a second since midnight, which
 * makes the day change the hard case: a deadline beyond it is reduced by a whole day and flagged
 * as wrapped. A pause in the script moves the clock on before the next key arrives.
 */
#include "tui/key_wait.h"

#include <gtest/gtest.h>

#include "tui/headless.h"

namespace sb {
namespace {

class KeyWaitTest : public ::testing::Test {
 protected:
  HeadlessScreen screen_;
  FakeClock& clock_ = screen_.clock;
  ScriptedKeys& keys_ = screen_.keys;
};

TEST_F(KeyWaitTest, TheTimeOfDayCountsTenths) {
  EXPECT_EQ(TenthsPerDay, 864000);
  clock_.SetTime(23, 59, 59, 99);
  EXPECT_EQ(TimeOfDayTenths(), 863999);
  clock_.SetTime(1, 2, 3, 45);
  // The 45 hundredths count as 4 tenths; the rest is dropped, not rounded.
  EXPECT_EQ(TimeOfDayTenths(), 36000 + 2 * 600 + 30 + 4);
}

TEST_F(KeyWaitTest, ATimerStartedBeforeMidnightWrapsAndExpiresJustAfterIt) {
  clock_.SetTime(23, 59, 59, 50);
  KeyTimer timer;
  TimerStart(timer, 10);
  // The start is 863995; adding 10 gives 864005, and less the 864000 of a day that is 5.
  EXPECT_EQ(timer.Deadline, 5);
  EXPECT_TRUE(timer.Wrapped);
  clock_.SetTime(23, 59, 59, 90);
  // The clock reads 863999, far above the deadline of 5, but a wrapped timer cannot expire before
  // midnight.
  EXPECT_FALSE(TimerExpired(timer));
  clock_.SetTime(0, 0, 0, 0);
  EXPECT_FALSE(TimerExpired(timer));
  clock_.SetTime(0, 0, 0, 50);  // the deadline tenth itself: not yet
  EXPECT_FALSE(TimerExpired(timer));
  clock_.SetTime(0, 0, 0, 60);
  EXPECT_TRUE(TimerExpired(timer));
  clock_.SetTime(0, 59, 59, 90);
  EXPECT_TRUE(TimerExpired(timer));
  // From one o'clock on the moment counts as the day before again.
  clock_.SetTime(1, 0, 0, 0);
  EXPECT_FALSE(TimerExpired(timer));
}

TEST_F(KeyWaitTest, ATimerWithinTheDayComparesStrictly) {
  clock_.SetTime(12, 0, 0, 0);
  KeyTimer timer;
  TimerStart(timer, 25);
  // Noon is 432000. The timer expires only when the clock has passed the deadline, so at 2.5
  // seconds it still runs.
  EXPECT_EQ(timer.Deadline, 432025);
  EXPECT_FALSE(timer.Wrapped);
  clock_.SetTime(12, 0, 2, 50);
  EXPECT_FALSE(TimerExpired(timer));
  clock_.SetTime(12, 0, 2, 60);
  EXPECT_TRUE(TimerExpired(timer));
}

TEST_F(KeyWaitTest, AWrappedDeadlineAnHourPastMidnightNeverExpires) {
  clock_.SetTime(23, 30, 0, 0);
  KeyTimer timer;
  // The deadline is 42000, but a wrapped timer compares only during the first hour, up to 35999,
  // so no time of day satisfies it.
  TimerStart(timer, 60000);  // 01:10 the next day
  EXPECT_TRUE(timer.Wrapped);
  for (int hour : {23, 0, 1, 2, 12, 22}) {
    clock_.SetTime(hour, 45, 0, 0);
    EXPECT_FALSE(TimerExpired(timer)) << hour;
  }
  // So a timed wait with that deadline ends only by a key.
  clock_.SetTime(23, 30, 0, 0);
  keys_.Pause(3 * 3600 * 1000).Press('k');
  EXPECT_EQ(WaitKeyTimed(60000), (Key{'k', false}));
}

TEST_F(KeyWaitTest, KeysComeAsCodeAndExtended) {
  keys_.PressExtended(ScanF1).Press('a').Pause(700).PressExtended(ScanAltV);
  EXPECT_EQ(WaitKey(), (Key{0x3B, true}));
  EXPECT_EQ(WaitKey(), (Key{'a', false}));
  // The key comes after 0.7 seconds, within the limit of one second.
  EXPECT_EQ(WaitKeyTimed(10), (Key{0x2F, true}));
}

TEST_F(KeyWaitTest, ATimedWaitWithoutAKeyEndsWithCodeZeroExtended) {
  clock_.SetTime(10, 0, 0, 0);
  EXPECT_EQ(WaitKeyTimed(10), (Key{0, true}));
  std::int32_t now = TimeOfDayTenths();
  EXPECT_GT(now, 360010);
  EXPECT_LT(now, 360020);
  keys_.Pause(2000).Press('x');
  EXPECT_EQ(WaitKeyTimed(10), (Key{0, true}));
  // The key was due only after two seconds, so the wait timed out first and left it in the script.
  EXPECT_EQ(keys_.PendingKeys(), 1u);
}

TEST_F(KeyWaitTest, ATimedWaitAcrossMidnightEndsJustAfterIt) {
  clock_.SetTime(23, 59, 59, 50);
  EXPECT_EQ(WaitKeyTimed(10), (Key{0, true}));
  std::int32_t now = TimeOfDayTenths();
  // The deadline is tenth 5, and it has to be passed, so 6 is the earliest end.
  EXPECT_GE(now, 6);
  EXPECT_LT(now, 12);
}

TEST_F(KeyWaitTest, ATimeSliceIsReleasedFiveTimesAtOnce) {
  EXPECT_EQ(IdleRepeat, 5);
}

TEST_F(KeyWaitTest, TheListsKeyWaitTakesKeysAsTheyComeAndDiscardDropsThem) {
  keys_.Pause(5000).Press('q').Press('r').Press('s');
  EXPECT_EQ(ReadKey(), (Key{'q', false}));
  EXPECT_TRUE(KeyPressed());
  DiscardKeys();
  EXPECT_FALSE(KeyPressed());
}

TEST_F(KeyWaitTest, AScreenThatWaitsForMoreKeysThanTheScriptHoldsFails) {
  keys_.Press('a');
  EXPECT_EQ(WaitKey(), (Key{'a', false}));
  // An exhausted script throws instead of waiting, so a test that queues too few keys fails rather
  // than hangs.
  EXPECT_THROW(WaitKey(), KeyScriptEnded);
  EXPECT_THROW(ReadKey(), KeyScriptEnded);
}

TEST_F(KeyWaitTest, DelayPassesTimeOnTheClock) {
  clock_.SetTime(8, 0, 0, 0);
  Delay(100);
  EXPECT_EQ(TimeOfDayTenths(), 8 * 36000 + 1);
}

}  // namespace
}  // namespace sb
