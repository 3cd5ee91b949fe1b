// An archive member's text in the "(View file)" window, decoded in memory:
// Enter on a member's line of the archive listing. The member is found by
// its place in the walk (the first member is 0) and decoded with a fresh
// decoding of its kind; a member of a solid run is decoded after the
// members of its run before it, whose bytes go nowhere.
//
//   ShowMemberText(path, member, " \xB3 [F1] = help, [ESC] = exit.", limits);
//
// What is shown goes through the view's rules for a file (text_view.h): a
// member taken for a binary file shows nothing, as such a file shows
// nothing. A member that cannot be decoded shows one line that says why:
// "LICENSE: encrypted, not shown".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "decode/decoder.h"
#include "host/byte_source.h"

namespace sb {

// A member is decoded into memory up to this many bytes; the view shows
// what of them its 1000 lines hold, and says so when the member goes on.
inline constexpr std::size_t MemberTextBound = std::size_t{1} << 20;

// What the view of a member is made from.
struct MemberText {
  // The member's name as the walk lists it, and its last component.
  std::string Name;
  std::string FileName;
  // The decoded bytes, at most MemberTextBound of them.
  std::string Bytes;
  // The member goes on past MemberTextBound.
  bool Cut = false;
  // Why nothing of the member is shown, as the view's one line; empty
  // when Bytes are shown.
  std::string Reason;
  // A line shown above the bytes: a member whose check value differs.
  std::string Note;
};

// Decodes member number member of the archive at path, bounded by limits
// and MemberTextBound.
MemberText DecodeMemberText(const std::string& path, std::uint64_t member,
                            const decode::Limits& limits);
// The same for the archive that source holds (a file, or a member decoded
// in memory), keeping at most bound bytes: a member that goes on past them
// is Cut, or with whole, refused as over the limits (one that says it is
// larger is not decoded at all).
MemberText DecodeMemberText(const host::ByteSource& archive, std::uint64_t member,
                            const decode::Limits& limits, std::size_t bound = MemberTextBound,
                            bool whole = false);

// The member's names alone (Name and FileName; empty when the walk does not
// come to it), with nothing decoded.
MemberText MemberNames(const host::ByteSource& archive, std::uint64_t member);

// The "(View file)" window with the member's text until Escape; the status
// line shows its name and statusSuffix. Nothing shows for a member taken
// for a binary file.
void ShowMemberText(const std::string& path, std::uint64_t member, std::string_view statusSuffix,
                    const decode::Limits& limits);
void ShowMemberText(const host::ByteSource& archive, std::uint64_t member,
                    std::string_view statusSuffix, const decode::Limits& limits);

// F1 in the member's view: the view's key help, Escape going back to the
// listing.
void ShowMemberViewHelp();

// The line that closes a view cut at MemberTextBound.
std::string CutLine();

}  // namespace sb
