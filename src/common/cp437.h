// Code page 437 text on a Unicode terminal.
#pragma once

#include <string>
#include <string_view>

namespace sb {

// The Unicode glyph that a PC screen shows for byte c (0 shows as a blank).
char32_t Cp437Glyph(unsigned char c);

// A code page 437 text as UTF-8; a zero byte becomes a blank.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace sb
