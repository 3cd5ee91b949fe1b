/*
 * Reads the host's wall clock, its monotonic clock and sleeps, each through one system interface
 * and without shared state.
 */
#include "host/clock.h"

#include <sys/time.h>
#include <time.h>

#include <cerrno>

namespace host {

std::int32_t TenthsSinceMidnight() {
  struct timeval now;
  ::gettimeofday(&now, nullptr);
  time_t seconds = now.tv_sec;
  struct tm local;
  // A time that cannot be converted reads as midnight.
  if (::localtime_r(&seconds, &local) == nullptr) return 0;
  // A leap second (tm_sec 60) counts as the last second of its minute.
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  int hundredths = static_cast<int>(now.tv_usec / 10000);
  // At 13:05:07.89 this gives 468000 + 3000 + 70 + 8 = 471078; the last hundredths digit is cut,
  // not rounded.
  return local.tm_hour * 36000 + local.tm_min * 600 + second * 10 + hundredths / 10;
}

void SleepMilliseconds(unsigned milliseconds) {
  struct timespec left;
  left.tv_sec = milliseconds / 1000;
  left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::int64_t SteadyMilliseconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace host
