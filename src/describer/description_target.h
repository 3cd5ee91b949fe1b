// Where the description goes: "{SB}" in the current directory, the file
// that /OUT: names, or standard output ("-"), which is written once the
// screen is gone so that the description and the screen never mix.
#pragma once

#include <string>

#include "host/output_file.h"

namespace sb {

// Standard output as a target.
inline constexpr const char* StandardOutputTarget = "-";

// Creates the target for writing: a regular file is replaced; a FIFO or a
// character device is written into as it is.
bool CreateDescription(host::OutputFile& output, const std::string& target);

// Why the description cannot go to the target ("it is a directory"), or
// empty when it can: standard output, nothing there yet, a regular file, a
// FIFO or a character device. A link is not followed: it is refused.
std::string TargetProblem(const std::string& target);

// Removes the target when it is a regular file (never a FIFO or a device),
// or forgets what was kept for standard output.
void DiscardDescription(const std::string& target);

// What is kept for standard output.
std::string& StandardOutputDescription();

}  // namespace sb
