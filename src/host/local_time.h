// Time stamps written on Unix, seen as a DOS program sees file times.
#pragma once

#include <cstdint>

namespace host {

// A Unix time (seconds since 1970, UTC) as a packed DOS date and time in the
// local time zone, clamped to the years 1980 to 2107 that the packing holds.
std::uint32_t LocalDosStamp(std::int64_t unixTime);

}  // namespace host
