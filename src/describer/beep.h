// The describer's beep.
#pragma once

namespace sb {

// Nothing when "-QUIET" is among the options; otherwise one short beep:
// the terminal bell and a wait of 100 ms, the length of the PC's tone.
void Beep();

}  // namespace sb
