// Running another program in the foreground, as DOS EXEC did.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// The outcome of a run: 00xxh a normal end with exit code xx, 01xxh an end
// by signal xx, 03xxh a start that failed with error number xx (cut to its
// low 8 bits).
std::uint16_t RunChild(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workDir = "");

// What to do with the terminal around a run: the screen presenter leaves
// its full-screen mode in leave, so that the child's output shows on the
// normal screen, and takes the terminal back in reenter. Either may be empty.
void SetChildTerminalHooks(std::function<void()> leave, std::function<void()> reenter);

}  // namespace host
