// Host names as a terminal may be shown them. A name is any bytes but '/'
// and NUL: an ESC or a CSI in one would drive the terminal that reads the
// messages, a line end would forge a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace sb {

// The bytes of a host name (or any word from the command line) for a line
// of text on a terminal, as GNU ls -b shows them, with one rule throughout:
//   - printable ASCII and every valid UTF-8 sequence of a printable
//     character stay as they are, so an ordinary name is unchanged;
//   - a backslash is doubled, so that what follows cannot be mistaken;
//   - the C0 controls and DEL become \a \b \t \n \v \f \r \e or \xNN;
//   - a UTF-8 sequence of a C1 control (U+0080 to U+009F, which some
//     terminals obey as ESC sequences) and every byte that is no part of a
//     valid UTF-8 sequence become \xNN, one for each byte.
// NN is two lower-case hexadecimal digits.
std::string TerminalName(std::string_view bytes);
// The same appended to out, for a line built in place.
void AppendTerminalName(std::string& out, std::string_view bytes);

}  // namespace sb
