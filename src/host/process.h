// Running another program in the foreground, as DOS EXEC did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The outcome of a run: 00xxh a normal end with exit code xx, 01xxh an end
// by signal xx, 03xxh a start that failed with error number xx (cut to its
// low 8 bits).
std::uint16_t RunChild(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workDir = "");

}  // namespace host
