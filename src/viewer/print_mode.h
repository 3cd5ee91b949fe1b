// nc_sb --print: the information window's lines on standard output.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace sb {

// Prints the lines of every file's information window; returns the exit code
// (1 when a file was not found).
int PrintFileInfo(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);

}  // namespace sb
