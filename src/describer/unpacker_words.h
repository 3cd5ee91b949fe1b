// What an unpacker's failure means, said as a sysop would say it: the
// programs' own messages are made for someone at a shell ("cannot find
// zipfile directory in one of ..."), and one names the archive by the path
// it was handed (inside the sandbox, or a link of a plain name) rather than
// by the upload's.
#pragma once

#include <string>
#include <string_view>

namespace sb {

// The meaning of an unpacker's failure, from the program's name (without
// its directory), how it ended (its exit code, or 0100h + the signal that
// ended it) and what it wrote: "could not read the archive: it ends before
// its directory". Empty when nothing known fits.
std::string UnpackerFailureWords(std::string_view program, int ended, std::string_view said);

// What the unpacker wrote, with each place where it names the archive by
// the path it was given (given) naming it as the sysop knows it (shown).
std::string WithArchiveNamed(std::string_view said, std::string_view given, std::string_view shown);

}  // namespace sb
