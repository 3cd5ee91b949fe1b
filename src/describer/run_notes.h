// What the describer has to tell the sysop beyond its windows: why an
// upload failed, and that unpackers ran without their sandbox. Kept while
// the screen is in use and written to standard error at the end, each line
// free of control bytes.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace sb {

// Adds a line; a line that is there already is not added again.
void AddNote(std::string_view line);

// Writes the lines, "ext_sb: " before each, and forgets them.
void WriteNotes(std::ostream& out);

// The text with every byte that a terminal could take for a control (below
// 20h, 7Fh and every byte from 80h on) replaced by '?'; line ends become
// blanks.
std::string HarmlessText(std::string_view text);

}  // namespace sb
