// The first bytes of a file, read by both of the viewer's questions about it.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// Reads up to count bytes from the start of the regular file at path into
// buffer. Returns the number read, -1 when the file cannot be opened or read.
//
// The viewer asks of a file first whether it is an archive and then, when it
// is none, what it is, and each question reads the file's start. The first
// read keeps its bytes with the identity of the file they came from
// (ReadAndKeepFileHead); the second (ReadFileHead) takes them from there when
// it names the same path and the file is still the same and unchanged, which
// costs one stat instead of an open, a read and a close. The kept bytes serve
// one read only, and a file replaced or written to in between is read again.
long ReadAndKeepFileHead(const std::string& path, void* buffer, std::size_t count);
long ReadFileHead(const std::string& path, void* buffer, std::size_t count);

}  // namespace host
