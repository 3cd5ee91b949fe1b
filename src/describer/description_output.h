// The identification path of "{SB}": the file identified and its lines
// written as DOS text.
#pragma once

#include <string>
#include <vector>

#include "host/file_head.h"

namespace sb {

// Empties DescriptionLines and identifies the file; with refuseLinks no
// file is opened through a link.
void IdentifyFile(const std::string& path, bool refuseLinks);
// The same for a file that is open already, read through that one open.
void IdentifyFile(const host::FileHead& file);

// Creates the file and writes each non-empty line of DescriptionLines
// followed by CR LF; an empty file when all are empty. False when creating,
// writing or closing failed.
bool WriteDescriptionLines(const std::string& path);

// Writes the lines, each followed by CR LF, with their control bytes made
// harmless; path "-" keeps them for standard output. False when creating,
// writing or closing failed.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace sb
