// Code page 437 text on a Unicode terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sb {

// The Unicode glyph that a PC screen shows for byte c (0 shows as a blank).
char32_t Cp437Glyph(unsigned char c);

// The plain ASCII character (20h to 7Eh) that comes nearest to what a PC
// screen shows for byte c, for a terminal that shows nothing else: a letter
// for an accented one, '#' for a block, '+', '-' and '|' for the line
// pieces, '?' where nothing comes near. Plain ASCII is itself.
char Cp437AsciiStandIn(unsigned char c);

// A code page 437 text as UTF-8; a zero byte becomes a blank.
std::string Cp437ToUtf8(std::string_view text);
// How many of text's first bytes are plain ASCII (20h to 7Eh): the same
// in code page 437 and in UTF-8.
std::size_t PlainAsciiLength(std::string_view text);
inline bool IsPlainAscii(std::string_view text) {
  return PlainAsciiLength(text) == text.size();
}

// What stands in code page 437 for a character that has no glyph there.
constexpr char Cp437NoGlyph = '?';

// The code page 437 byte whose glyph is c (a printable ASCII character is
// itself), or Cp437NoGlyph. Control characters have no glyph.
char Cp437Byte(char32_t c);

// The characters of a UTF-8 text, or nothing when the text is no valid UTF-8:
// a cut or overlong sequence, a stray continuation byte, a surrogate or a
// value above 10FFFFh.
std::optional<std::u32string> DecodeUtf8(std::string_view text);

// Appends character c as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace sb
