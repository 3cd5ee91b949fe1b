// How much an upload may make: the limits on unpacking and on importing a
// description file. Each has a default that suits a BBS; a "LIMIT" line of
// SB_UNPACK.DAT changes it, and an environment variable SB_LIMIT_<NAME>
// (read after the file) changes it for one run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

struct UnpackLimits {
  // All unpacked files together; also the largest a single file may grow.
  std::uint64_t Bytes = 512ull << 20;
  // Files, directories and anything else an unpacker makes.
  std::uint64_t Files = 10000;
  // Wall-clock time of one unpacker run; each of its processes may use
  // half of it in processor time (at least a second).
  std::uint64_t Seconds = 120;
  // Of a description file, at most this many bytes are read ...
  std::uint64_t ImportBytes = 65536;
  // ... and at most this many lines written.
  std::uint64_t ImportLines = 200;
};

// "LIMIT <name> <number>" with the name BYTES, FILES, SECONDS, IMPORTBYTES
// or IMPORTLINES in any case and a number of 1 or more (decimal; a K, M or G
// after it multiplies by 1024 once, twice or three times) into limits.
// False, and nothing changed, for any other line; for a line that starts
// with the word LIMIT but is not one, problem (when given) says what is
// wrong with it.
bool ApplyLimitLine(UnpackLimits& limits, std::string_view line, std::string* problem = nullptr);

// Applies the environment variables SB_LIMIT_BYTES, SB_LIMIT_FILES,
// SB_LIMIT_SECONDS, SB_LIMIT_IMPORTBYTES and SB_LIMIT_IMPORTLINES that are
// set and well-formed. Each one that is set but malformed changes nothing
// and is named in what it returns ("SB_LIMIT_BYTES=banana: ..."), for the
// sysop.
std::vector<std::string> ApplyLimitEnvironment(UnpackLimits& limits);

// The limits on what an upload unpacks to, both of them: "10000 files or
// 536870912 bytes".
std::string LimitText(const UnpackLimits& limits);

// The one of those two limits that an upload went over.
enum class UnpackLimit { Files, Bytes };

// That limit as a message names it, with the line that sets it: "more than
// 10000 files (LIMIT FILES)".
std::string OverLimitText(const UnpackLimits& limits, UnpackLimit over);

// Which limit what lies in the directory (held open) goes over: the files
// when there are more than their limit, else the bytes.
UnpackLimit LimitReachedIn(int dirFd, const UnpackLimits& limits);

}  // namespace sb
