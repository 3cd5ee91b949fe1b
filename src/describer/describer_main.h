// ext_sb's main flow: start-up, the command line, extraction, the choice of
// a file, the import or the identification written to "{SB}", the clean-up,
// the keystrokes and the beep.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

class DescriberRun;

// The three banner lines, each ending in a line end.
extern const std::string_view DescriberBanner;
// What --help and --version print.
extern const std::string_view DescriberUsage;
std::string DescriberVersionLine();

// The temporary directory below the current one, and the start of what the
// operator is told when it cannot be used: what is there and what to do
// ("Refused $TMP$ (a symbolic link; remove it): "), before its full path.
constexpr const char* TempDirName = "./$TMP$/";
std::string UnsafeTempDirLead(const std::string& directory);

// The unattended run's exit codes. The interactive run keeps its own: 0,
// and 1 for a failed unpacker and the other failures.
constexpr int ExitDescribed = 0;
constexpr int ExitBadUpload = 1;   // damaged, encrypted, over a limit, unreadable, missing
constexpr int ExitSetupError = 2;  // a bad option, no unpacker program, no place to write

// The units in their start-up order, and their release at the end.
void StartDescriber();
void EndDescriber();

// Clears the current window (the wait window) and writes an empty line and
// the text centred in 40 columns.
void SetWaitText(std::string_view text);

// The main flow once the units are started, for the run's command line.
// Without a parameter the banner goes to out. With useTerminal the screens
// are shown on the terminal (one that cannot be used ends the program with a
// message and exit code 1), else on the screen grid as it is attached.
// Returns the exit code; a failing unpacker ends the program with exit code
// 1 itself. The screen and the wait window are closed on every way out; the
// run's directory goes with the run.
int RunDescriber(DescriberRun& run, std::ostream& out, bool useTerminal);

}  // namespace sb
