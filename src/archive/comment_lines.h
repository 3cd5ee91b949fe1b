// An archive's comment as lines that any screen or terminal may be shown.
// The comment is code page 437 text, often a BBS's advert with ANSI colour
// sequences, and as hostile as any name: no byte of it reaches a terminal
// as a control.
//
//   for (const std::string& line : CommentLines(*reader.Comment)) show(line);
//
// The lines, in code page 437 like the property lines:
//   (an empty line)
//    Comment   :
//   the comment's lines as they are, each cut at MaxCommentWidth
//   characters, at most MaxCommentLines of them, then a line saying how
//   many there are in all where there are more
// and for a comment that could not be read
//   (an empty line)
//    Comment   : Not shown: REASON
//
// Within a line: an ANSI sequence ESC [ ... is taken out (a cursor move
// forward becomes as many blanks, so that art keeps its spacing), a tab
// goes to the next column of eight, any other control byte (ESC, NUL, DEL)
// shows as \e or \xNN as in a name. Lines end at CR LF, LF or CR; the
// empty lines and the DOS end-of-file bytes (1Ah) and zeros at the end are
// dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_reader.h"

namespace sb {

inline constexpr std::size_t MaxCommentLines = 50;
inline constexpr std::size_t MaxCommentWidth = 255;

std::vector<std::string> CommentLines(const ArchiveComment& comment);

// The comment's bytes as UTF-8 text for the JSON output: each byte as its
// code page 437 glyph, but the controls (CR, LF, ESC, ...) as themselves,
// which the JSON string escapes.
std::string CommentUtf8(std::string_view bytes);

}  // namespace sb
