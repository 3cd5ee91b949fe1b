// Time on the host: the time of day for the key timer, pauses, a steady clock.
#pragma once

#include <cstdint>

namespace host {

// The local time of day in tenths of a second since midnight:
// hour * 36000 + minute * 600 + second * 10 + hundredths div 10.
std::int32_t TenthsSinceMidnight();

// Sleeps for the given number of milliseconds (signals do not cut it short).
void SleepMilliseconds(unsigned milliseconds);

// Milliseconds on a clock that never jumps; only differences mean anything.
std::int64_t SteadyMilliseconds();

}  // namespace host
