// Time stamps written on Unix, seen as a DOS program sees file times.
#pragma once

#include <cstdint>
#include <optional>

namespace host {

// A Unix time (seconds since 1970, UTC) as a packed DOS date and time in the
// local time zone, clamped to the years 1980 to 2107 that the packing holds.
std::uint32_t LocalDosStamp(std::int64_t unixTime);

// The other way: the Unix time of a packed DOS date and time taken as local
// time; nothing for a stamp of no real day or time (a month 0 or 13, a
// minute 60).
std::optional<std::int64_t> UnixTimeOfDosStamp(std::uint32_t packed);

}  // namespace host
