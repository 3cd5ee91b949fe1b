// Host names as a terminal may be shown them. A name is any bytes but '/'
// and NUL: an ESC or a CSI in one would drive the terminal that reads the
// messages, a line end would forge a line of its own; a bidirectional
// control would make "a<U+202E>TXT.EXE" read as a .TXT file.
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
//     terminals obey as ESC sequences) or of a bidirectional control (see
//     IsHiddenControl), and every byte that is no part of a valid UTF-8
//     sequence become \xNN, one for each byte.
// NN is two lower-case hexadecimal digits.
std::string TerminalName(std::string_view bytes);
// The same appended to out, for a line built in place.
void AppendTerminalName(std::string& out, std::string_view bytes);

// The characters above ASCII that no shown name holds as themselves: the
// C1 controls U+0080 to U+009F, and the bidirectional controls, which turn
// the text around them or its order (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069). Every output escapes them as it escapes its
// control bytes.
constexpr bool IsHiddenControl(char32_t c) {
  if (c < 0x80) return false;
  if (c <= 0x9F) return true;
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace sb
