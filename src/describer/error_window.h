// The describer's "(ERROR)" window.
#pragma once

#include <string>
#include <string_view>

namespace sb {

class CommandLine;

constexpr std::size_t ErrorMessageMax = 255;

// The text with (w - length) div 2 blanks in front, w the width of the
// console's current region (the current window's interior); at most 40.
std::string CentreInWindow(std::string_view text);

// The message centred in an "(ERROR)" window until a key is pressed; in an
// unattended run, a note on standard error.
void ShowError(const CommandLine& args, std::string_view message);

}  // namespace sb
