// Paths taken apart and files looked for, on the host's rules: the
// directory ends at the last '/', the extension starts at the last '.' of
// the name, and nothing is cut, since a cut host name names another file.
#pragma once

#include <string>
#include <string_view>

namespace sb {

// The name and extension of the path.
std::string NameExt(std::string_view path);
// The name without its extension.
std::string NameOnly(std::string_view path);

// True when a directory search with attribute mask 63 finds the path: a
// file, a directory or a wildcard that matches. False for an empty path.
bool FileExists(const std::string& path);

}  // namespace sb
