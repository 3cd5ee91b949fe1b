/*
 * Sounds the terminal bell, then pauses, unless the options call for silence.
 */
#include "describer/beep.h"

#include "describer/options.h"
#include "host/bell.h"

namespace sb {

void Beep(const CommandLine& args) {
  if (args.OptionPresent("-QUIET") || args.UnattendedRun()) return;
  host::RingBell();
  host::Pause(100);
}

}  // namespace sb
