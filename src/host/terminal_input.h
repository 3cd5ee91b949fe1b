// The controlling terminal's input queue: what the program that started us
// reads next.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// Puts the bytes into the controlling terminal's input queue, in order, as
// if typed. Where the kernel refuses (no controlling terminal, the facility
// switched off) the remaining bytes are lost; false then.
bool PushTerminalInput(std::string_view bytes);

// Discards everything typed but not yet read on the controlling terminal.
void FlushTerminalInput();

// The strings that the terminal's terminfo entry ($TERM) gives for the named
// capabilities, in the same order; an empty string where the entry has none
// or there is no usable entry.
std::vector<std::string> TerminalStrings(const std::vector<std::string>& capabilities);

}  // namespace host
