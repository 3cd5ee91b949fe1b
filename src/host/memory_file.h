// Files held in memory under a path, for tests and fuzzing: while a path is
// registered, host::InputFile (and so every reader built on it) opens these
// bytes instead of the file system, as a regular file of their size. Nothing
// is registered in the programs, whose files always come from the disk.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace host {

// Registers (or replaces) the bytes read under path. A file already open on
// the old bytes keeps reading them until it is closed.
void SetMemoryFile(const std::string& path, std::string_view bytes);
void RemoveMemoryFile(const std::string& path);
void ClearMemoryFiles();

// The bytes registered under path; null when there are none.
std::shared_ptr<const std::string> FindMemoryFile(const std::string& path);

}  // namespace host
