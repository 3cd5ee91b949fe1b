// The process's place on the host: environment, own directory, paths.
#pragma once

#include <string>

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

// path made absolute against the current directory, without resolving links
// and without touching the file system beyond reading the current directory.
std::string FullPath(const std::string& path);

// Test hooks: make ProgramDir answer dir (ending in '/') instead of the
// executable's directory; an empty dir restores the real one.
void OverrideProgramDir(const std::string& dir);

}  // namespace host
