// Where the description goes: "{SB}" in the current directory, the file
// that /OUT: names, or standard output ("-"), which is written once the
// screen is gone so that the description and the screen never mix.
#pragma once

#include <string>

#include "host/output_file.h"

namespace sb {

// Standard output as a target.
inline constexpr const char* StandardOutputTarget = "-";

// Creates the target for writing.
bool CreateDescription(host::OutputFile& output, const std::string& target);

// Removes the target, or forgets what was kept for standard output.
void DiscardDescription(const std::string& target);

// What is kept for standard output.
std::string& StandardOutputDescription();

}  // namespace sb
