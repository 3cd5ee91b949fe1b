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
  std::uint32_t time =
      static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2));
  return (date << 16) | time;
}

}  // namespace host
