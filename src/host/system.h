// The process's place on the host: environment, own directory, paths.
#pragma once

#include <string>
#include <vector>

namespace host {

// The variable's value; empty when it is missing.
std::string GetEnv(const std::string& name);

// The directory of the running executable, links resolved, ending in '/'.
std::string ProgramDir();

// Where the programs' data files (SORBEL.DAT and its companions) are: the
// program's own directory when it holds SORBEL.DAT, as in the build tree,
// else the installed data directory beside the installed bin directory.
// Ends in '/'.
std::string ProgramDataDir();

// The places of a user's and of the system's own settings, looked at before
// the program's data directory: $XDG_CONFIG_HOME/sorbel/ (~/.config/sorbel/
// when the variable is unset, empty or not an absolute path), then
// /etc/sorbel/. Each ends in '/'; without HOME the user's place is left out.
std::vector<std::string> SettingsDirs();

// The first settings file called name: in SettingsDirs() in their order,
// then in fallbackDir (ending in '/'). With ignoreCase the name may be in any
// case on disk. Only something that is no directory counts. The file's full
// path, or empty when no place holds one.
std::string FindSettingsFile(const std::string& name, const std::string& fallbackDir,
                             bool ignoreCase = false);

// The first file (not a directory) named name in the absolute directories
// of PATH, links followed. Relative entries are skipped, and so is every
// entry that is the current directory under another spelling (compared by
// device and inode). Empty when there is none.
std::string FindInPath(const std::string& name);

// True when entry names the file that path names (the same device and
// inode): links in path are followed, in entry only with followEntry.
bool IsSameFile(const std::string& path, const std::string& entry, bool followEntry);

// path made absolute against the current directory, without resolving links
// and without touching the file system beyond reading the current directory.
std::string FullPath(const std::string& path);

// Test hooks: make ProgramDir answer dir (ending in '/') instead of the
// executable's directory; an empty dir restores the real one.
void OverrideProgramDir(const std::string& dir);
// Test hook: the system's settings directory (ending in '/') instead of
// /etc/sorbel/; an empty dir restores it.
void OverrideSystemSettingsDir(const std::string& dir);

}  // namespace host
