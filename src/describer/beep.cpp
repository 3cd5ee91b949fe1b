/*
 * Sounds one beep, silent when unattended; its closing pause separates consecutive calls.
 */
#include "describer/beep.h"

#include "describer/options.h"
#include "host/bell.h"

namespace sb {

void Beep() {
  if (OptionPresent("-QUIET") || UnattendedRun()) return;
  host::RingBell();
  host::Pause(100);
}

}  // namespace sb
