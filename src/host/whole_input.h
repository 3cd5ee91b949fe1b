// All that a descriptor gives, read into memory: nc_sb's FILE "-", standard
// input as a pipe or a redirected file, examined as the bytes of a file.
//
//   std::vector<std::uint8_t> bytes;
//   std::string error;
//   if (!host::ReadWholeInput(0, limit, bytes, error)) ...;
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Reads fd from where it stands to its end into bytes. False, with error in
// the system's words, when a read fails (a directory, a closed descriptor)
// or fd gives more than limit bytes (the rest is not read, and error is
// "File too large"). fd stays open: it is the caller's.
bool ReadWholeInput(int fd, std::uint64_t limit, std::vector<std::uint8_t>& bytes,
                    std::string& error);

}  // namespace host
