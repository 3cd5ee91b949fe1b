/*
 * Converts between Unix time and a packed DOS stamp, date in the high 16 bits and time in the low
 * 16, through the C library's local calendar. Packing clamps years out of range, while unpacking
 * refuses impossible fields; odd seconds are rounded down.
 */
#include "host/local_time.h"

#include <ctime>

namespace host {

std::uint32_t LocalDosStamp(std::int64_t unixTime) {
  std::time_t when = static_cast<std::time_t>(unixTime);
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr) return 0x00210000u;  // 1 Jan 1980
  int year = local.tm_year + 1900;
  if (year < 1980) return 0x00210000u;
  if (year > 2107) return 0xFF9FBF7Du;  // 31 Dec 2107 23:59:58
  std::uint32_t date =
      static_cast<std::uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  // A leap second (60) would make a 30 in the two-second field, which no
  // DOS time holds.
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  // 13:45:31 packs as 0x6DAF: the seconds field holds 15, which reads back as 30.
  std::uint32_t time =
      static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2));
  return (date << 16) | time;
}

std::optional<std::int64_t> UnixTimeOfDosStamp(std::uint32_t packed) {
  const unsigned date = packed >> 16;
  const unsigned time = packed & 0xFFFF;
  const int year = 1980 + static_cast<int>(date >> 9);
  const int month = static_cast<int>((date >> 5) & 0x0F);
  const int day = static_cast<int>(date & 0x1F);
  const int hour = static_cast<int>(time >> 11);
  const int minute = static_cast<int>((time >> 5) & 0x3F);
  const int second = static_cast<int>(time & 0x1F) * 2;
  // A seconds field of 30 doubles to 60 and fails here; a day too high for its month is left to
  // mktime.
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // Negative makes mktime work out whether summer time applies on that date.
  local.tm_isdst = -1;
  // With years from 1980 on, -1 cannot be a real result, only failure.
  const std::time_t when = std::mktime(&local);
  // mktime carries 31 February into March: a day the month has not is no day.
  if (when == static_cast<std::time_t>(-1) || local.tm_mday != day) return std::nullopt;
  return static_cast<std::int64_t>(when);
}

}  // namespace host
