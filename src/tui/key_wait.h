// Key waits, the tenth-of-a-second timer and the idle calls.
//
// A key is the pair (code, extended): an ordinary key gives its character
// with extended false, an extended key (function, cursor and Alt keys) its
// PC scan code with extended true (the Scan... constants below).
//
// - WaitKey / WaitKeyTimed: the waits of the press-any-key prompt. While no
//   key is there they give the time slice away (GiveTimeSlice), which on
//   this host blocks on the keyboard for a short slice, so an idle program
//   uses no processor time. WaitKeyTimed returns code 0, extended true on a
//   time-out.
// - ReadKey: the wait of the scrolling list and the directory browser; it
//   blocks on the keyboard until a key comes, without idle calls.
// - KeyTimer, TimerStart, TimerExpired: time-outs in tenths of a second on
//   the time of day, with the midnight rule: a timer whose deadline fell past
//   midnight expires only during the first hour after midnight.
// - GiveTimeSlice releases the processor IdleRepeat times (a short sleep
//   each: there is no multitasker to call).
// - Delay: a pause in milliseconds (the screen is presented first).
//
// Where keys and time come from: AttachKeys sets the key source (the
// terminal, or a scripted source in tests; with none attached no key ever
// comes: WaitKey and ReadKey report Escape at once, WaitKeyTimed times out). UseClock replaces the
// system's time of day (tests inject a clock; Delay then passes time on that clock).
#pragma once

#include <cstdint>

#include "host/terminal.h"

namespace sb {

using Key = host::KeyPress;

constexpr std::uint8_t KeyBackspace = 0x08;
constexpr std::uint8_t KeyTab = 0x09;
constexpr std::uint8_t KeyEnter = 0x0D;
constexpr std::uint8_t KeyEscape = 0x1B;

constexpr std::uint8_t ScanShiftTab = 0x0F;
constexpr std::uint8_t ScanAltI = 0x17;
constexpr std::uint8_t ScanAltV = 0x2F;
constexpr std::uint8_t ScanF1 = 0x3B;  // F2 to F10 follow: 3Ch to 44h
constexpr std::uint8_t ScanF10 = 0x44;
constexpr std::uint8_t ScanHome = 0x47;
constexpr std::uint8_t ScanUp = 0x48;
constexpr std::uint8_t ScanPgUp = 0x49;
constexpr std::uint8_t ScanLeft = 0x4B;
constexpr std::uint8_t ScanRight = 0x4D;
constexpr std::uint8_t ScanEnd = 0x4F;
constexpr std::uint8_t ScanDown = 0x50;
constexpr std::uint8_t ScanPgDn = 0x51;
constexpr std::uint8_t ScanIns = 0x52;
constexpr std::uint8_t ScanDel = 0x53;

constexpr std::int32_t TenthsPerDay = 864000;
constexpr int IdleRepeat = 5;

struct KeyTimer {
  std::int32_t Deadline = 0;  // tenths of a second since midnight
  bool Wrapped = false;       // the deadline fell past midnight
};

Key WaitKey();
Key WaitKeyTimed(std::uint16_t tenths);
void TimerStart(KeyTimer& timer, std::uint32_t duration);
bool TimerExpired(const KeyTimer& timer);
void GiveTimeSlice();

Key ReadKey();
// True when a key is waiting; does not wait.
bool KeyPressed();
// Drops every key that is waiting.
void DiscardKeys();
void Delay(unsigned milliseconds);

// The time of day in tenths of a second since midnight.
std::int32_t TimeOfDayTenths();

// A source of the time of day.
class DayClock {
 public:
  virtual ~DayClock() = default;
  virtual std::int32_t TenthsNow() = 0;
  // Lets the given time pass.
  virtual void Sleep(unsigned milliseconds) = 0;
};

// null: the system's local time and real pauses.
void UseClock(DayClock* clock);
// null: no key source.
void AttachKeys(host::KeySource* keys);
host::KeySource* AttachedKeys();

}  // namespace sb
