// nc_sb's main flow: start-up, the command line, the existence test, the
// information window or the "(Error)" window, and the end.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "decode/decoder.h"

namespace sb {

// The banner, an empty line and the syntax line, each ending in a line end.
extern const std::string_view ViewerHelpText;

// True when a first parameter asks for the help text: it is a piece of
// "/? /h /H" (upper and lower case differ).
bool IsHelpRequest(std::string_view parameter);

// The units in their start-up order, and their release at the end.
void StartViewer();
void EndViewer();

// The main flow once the units are started. The help text goes to out; with
// useTerminal the windows are shown on the terminal (a terminal that cannot
// be used ends the run with a message on standard error and exit code 1),
// else on the screen grid as it is attached. Returns the exit code. With
// test, an archive's members are tested within those limits, and the exit
// code is --print's: 1 when a member failed, 3 when some could not be tested.
int RunViewer(const std::vector<std::string>& parameters, std::ostream& out, bool useTerminal,
              const decode::Limits* test = nullptr);

// The "(Error)" window for a spec that does not exist.
void ShowNotFound(const std::string& spec);

}  // namespace sb
