// The lines of the "(Compressed file info)" window: one listing line per
// member under a narrowed heading, then the archive's properties. Both
// programs' screens and the viewer's print mode compose them here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_reader.h"

namespace sb {

class ArchiveTest;

// The columns of a member, as the listing shows them.
// The time: "hh:mm:ss dd Mon yyyy" (a host time in the local zone), and for
// a kind that keeps none, " Unsupported format ".
std::string StampField(const ArchiveEntry& entry);
// Eight hexadecimal digits, or four and four blanks for a 16-bit CRC.
std::string CrcField(const ArchiveEntry& entry);
// "-AV", "-SE" or nothing.
std::string_view SecurityField(const ArchiveEntry& entry);
// "Deleted" for a member that ZOO keeps as deleted.
std::string_view RemarkField(const ArchiveEntry& entry);

// How the lines are handed out: as code page 437 bytes, which the screen's
// cells hold, or as UTF-8 text for a terminal or a file (print mode). In
// UTF-8 a member name that the archive marks as UTF-8 is its own characters,
// where code page 437 shows Cp437NoGlyph for those it has no glyph for; a
// control character shows as Cp437NoGlyph in both. Every other character is
// the Unicode glyph of its code page 437 byte.
enum class LineText { Cp437, Utf8 };

// The width of the Name column at 80 x 25; a window that grows with a
// larger terminal gives the column its extra width.
inline constexpr std::size_t NameColumns = 12;

// One member: sizes right-aligned in 6, method, stamp, CRC, the name's last
// component padded to nameColumns (or, without padName, followed by one
// blank only), the security mark; cut at 255 characters.
std::string ListingLine(const ArchiveEntry& entry, bool padName = true,
                        LineText text = LineText::Cp437);
// The same line appended to out (which a walk reuses for every member).
void AppendListingLine(std::string& out, const ArchiveEntry& entry, bool padName = true,
                       LineText text = LineText::Cp437, std::size_t nameColumns = NameColumns);

// A heading line with the four characters at positions 65 to 68 removed, so
// that its Name column is 12 wide like the listing lines'.
std::string NarrowedHeading(std::string_view line);
// The narrowed heading with its Name column nameColumns wide.
std::string HeadingForNames(std::string_view line, std::size_t nameColumns);

// The property line after the four, when the archive has one (an SQZ
// volume label); empty otherwise.
std::string ExtraPropertyLine(const ArchiveReader& reader);

// The lines that the later kinds add for what ArchiveTraits holds:
// " Archive   : Solid, multi-volume, has a comment" and " Listing   : ..."
// where the members cannot be shown. None for the nine older kinds.
std::vector<std::string> TraitLines(const ArchiveTraits& traits);

// How a walk that did not end complete ended, after the members it listed:
// " Listing   : Cut short after 1 of 20 members" (the count where the
// archive's frame keeps one). Empty for a complete walk.
std::string WalkLine(const ArchiveReader& reader, std::uint64_t listed);
// "complete", "cut_short", "damaged_header" or "step_bound".
std::string_view WalkEndName(WalkEnd end);

// What a walk counted of the members it listed, for the property lines.
struct WalkTally {
  std::uint64_t listed = 0;
  std::uint64_t encrypted = 0;
  void Count(const ArchiveEntry& entry) {
    ++listed;
    if (entry.Encrypted) ++encrypted;
  }
};

// " Encrypted : 3 of 12 members" where any listed member is encrypted;
// empty otherwise. "Protected" keeps its meaning (a security envelope).
std::string EncryptedLine(const WalkTally& tally);

// Compressor, protection, self-extraction, paths, the extra line, the
// trait lines, the encrypted members and the walk line, for a walk that
// counted tally.
std::vector<std::string> PropertyLines(const ArchiveReader& reader, const WalkTally& tally);

// Walks the members of a freshly detected archive and composes every line
// of its window: an empty line, the two heading lines, a line per member, an
// empty line and the property lines. Nothing is cut. padNames as for
// ListingLine.
std::vector<std::string> ArchiveInfoLines(ArchiveReader& reader, bool padNames = true);

// The same lines handed to take one by one as the walk produces them, so
// that an archive of many members costs no more memory than one line. With
// test, each member is also tested as the walk passes it; its lines are
// the caller's to add (ArchiveTest::ForEachLine).
using LineSink = std::function<void(std::string_view)>;
// nameColumns: the Name column's width.
void ForEachArchiveInfoLine(ArchiveReader& reader, bool padNames, const LineSink& take,
                            LineText text = LineText::Cp437, ArchiveTest* test = nullptr,
                            std::size_t nameColumns = NameColumns);

}  // namespace sb
