// Running the external unpackers, and the environment they are found by.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

// What a start yields: 00xxh a normal end with exit code xx, 01xxh an end
// by signal xx, 0201h a program that does not exist or is a directory (not
// started), 03xxh a start that failed (xx the host's error number). There
// is nothing to swap on the host, so the swap results never occur.
using RunResult = std::uint16_t;
constexpr RunResult RunMissingProgram = 0x0201;

// Starts program with the arguments, directly (no shell, nothing in them
// interpreted) and waits for it. The program gets the describer's standard
// input, output and error and its environment; workDir, when not empty, is
// its current directory (the describer's own stays as it is).
RunResult ExecuteProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir = "");

// True when the program ran and its RunResult equals expected.
bool RunProgram(const std::string& program, const std::vector<std::string>& args,
                std::uint16_t expected, const std::string& workDir = "");

// The tail's arguments: what stands between its blanks.
std::vector<std::string> SplitAtBlanks(std::string_view tail);

// The value of the environment variable, looked up by its name in upper
// case (at most 31 characters of it); empty when it is not set.
std::string GetEnvVar(std::string_view name);

}  // namespace sb
