// What an archive's member is, in a window over the archive's listing: the
// key I on a member's line. The member is decoded in memory, as Enter's view
// decodes it (member_view.h), and its bytes are examined as a file on disk
// with the same bytes and name would be: an archive shows its own
// "(Compressed file info)" listing, where I works again on its members;
// any other file its "(File info)" lines. Escape goes back to the listing
// where it was.
//
//   ShowMemberInfo(pages.Source(), member, place, style, limits);
//
// Each window names the way to it in its first line
// ("GAME.ZIP//SETUP.ARJ//MUSIC.MOD"). A member that cannot be decoded, or
// that lies deeper than MemberInfoDepth archives, shows one line that says
// why: " SECRET.TXT: encrypted, not shown".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "decode/decoder.h"
#include "host/byte_source.h"
#include "tui/info_windows.h"

namespace sb {

// The key (in either case).
inline constexpr char MemberInfoKey = 'I';

// How many archives deep a member is still examined: the window of a
// member of a member of a member of a member of the file.
inline constexpr unsigned MemberInfoDepth = 4;

// The most bytes of a member that are held to examine it; a larger member
// says so instead. A window of each depth holds its member's bytes while
// it is open.
inline constexpr std::size_t MemberInfoBound = std::size_t{16} << 20;

// The window of member number member (the first is 0) of the archive that
// source holds, which stands at place; style and limits as the listing's.
void ShowMemberInfo(const host::ByteSource& archive, std::uint64_t member, const InfoPlace& place,
                    const InfoWindowStyle& style, const decode::Limits& limits);

// The line that names where a window stands, in a row of width columns:
// " " and inside, or where that is too wide, "..." and as much of its end
// as fits.
std::string PlaceLine(std::string_view inside, std::size_t width);

}  // namespace sb
