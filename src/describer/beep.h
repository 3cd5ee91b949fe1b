// The describer's beep.
#pragma once

namespace sb {

class CommandLine;

// Nothing when "-QUIET" is among the options or the run is unattended; otherwise one short beep:
// the terminal bell and a wait of 100 ms, the length of the PC's tone.
void Beep(const CommandLine& args);

}  // namespace sb
