// The new-style executables behind an MZ stub: Windows and OS/2 programs and
// libraries of the NE, LE, LX and PE formats.
#pragma once

#include <string>

#include "host/file.h"

namespace sb {

// The line naming the new-style executable of the MZ file open in file: the
// format, program or library, the system and 16, 32 or 64 bits, such as "PE
// program for Windows, 32 bit". Empty when the file has none, or when its
// header lies past the end.
std::string NewStyleExecutableLine(host::InputFile& file);

}  // namespace sb
