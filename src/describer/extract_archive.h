// Unpacking an uploaded archive into the temporary directory.
#pragma once

#include <string>

#include "describer/unpacker_table.h"

namespace sb {

enum class ExtractOutcome { NotAnArchive, Unpacked, UnpackerFailed };

// Detects the archive's kind, creates the directory (a full path ending in
// '/') and runs the kind's unpacker into it.
ExtractOutcome TryExtractArchive(const std::string& path, const std::string& directory);

// Runs the entry's unpacker for the archive into the directory (a full path
// ending in '/'); true when it was found, ran and ended with its expected
// exit code.
bool UnpackWith(const UnpackerEntry& entry, const std::string& archive,
                const std::string& directory);

// The path itself when the file is no archive of a registered kind; empty
// when it was unpacked into the directory. When the unpacker cannot be run
// or fails, two beeps 50 ms apart and the program ends with exit code 1,
// leaving the directory and the screen as the unpacker left them.
std::string ExtractArchive(const std::string& path, const std::string& directory);

}  // namespace sb
