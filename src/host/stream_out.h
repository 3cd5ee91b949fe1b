// Standard output and error as a collection run writes them: whole records,
// each with as few writes as the system allows, and a lock that other
// processes writing to the same pipe or file can respect.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace host {

// Writes all of bytes to fd, again after an interrupted or partial write.
// False when the system refuses (a closed pipe, a full disk).
bool WriteAll(int fd, std::string_view bytes);
// The same for pieces that follow each other, with as few calls as the
// system takes them in.
bool WriteAllPieces(int fd, std::span<const std::string_view> pieces);

// An advisory lock on what fd is open on, held between Lock and Unlock, so
// that a record longer than one pipe write (a pipe takes only PIPE_BUF
// bytes in one piece) is not cut by another process's writes to the same
// pipe: another nc_sb takes the same lock. Where the system has no such
// lock for fd, Lock does nothing.
void LockStream(int fd);
void UnlockStream(int fd);

// True when fd is a terminal.
bool IsTerminal(int fd);

}  // namespace host
