/*
 * Turns archive entries and archive-wide properties into display lines, in code page 437 or UTF-8.
 * ForEachArchiveInfoLine drives it: it walks the reader until AtEnd, formats a copy of each entry
 * with AppendListingLine and hands the line to a sink, then adds the property lines. A listing
 * line is laid out with one byte per character and converted to UTF-8 last, so that the column
 * widths and the cut count characters. ListingLine and ArchiveInfoLines wrap these two for callers
 * that want whole strings.
 */
#include "archive/archive_lines.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>

#include "archive/archive_routines.h"
#include "common/cp437.h"
#include "common/helpers.h"
#include "host/local_time.h"

namespace sb {

// A host time wins over a DOS stamp, though SetHostTime and SetDosStamp each clear the other. The
// fallback text is 20 characters wide, like a stamp, so the columns after it stay in line.
std::string StampField(const ArchiveEntry& entry) {
  if (entry.HostTime) return FormatStamp(host::LocalDosStamp(*entry.HostTime));
  if (entry.DosStamp) return FormatStamp(*entry.DosStamp);
  return " Unsupported format ";
}

namespace {

// The CRC column, appended in place: the listing builds its lines without
// a string per column.
void AppendCrcField(std::string& out, const ArchiveEntry& entry) {
  // A width of 0 without NoneKept adds nothing, and the name then starts eight columns further
  // left.
  if (entry.Crc.Width == 32) {
    AppendCrcText32(out, entry.Crc.Value);
  } else if (entry.Crc.Width == 16) {
    AppendCrcText16(out, static_cast<std::uint16_t>(entry.Crc.Value));
  } else if (entry.Crc.NoneKept) {
    out.append(8, ' ');
  }
}

}  // namespace

std::string CrcField(const ArchiveEntry& entry) {
  std::string out;
  AppendCrcField(out, entry);
  return out;
}

std::string_view SecurityField(const ArchiveEntry& entry) {
  switch (entry.Security) {
    case SecurityMark::Authenticity:
      return "-AV";
    case SecurityMark::Envelope:
      return "-SE";
    case SecurityMark::None:
      break;
  }
  return "";
}

std::string_view RemarkField(const ArchiveEntry& entry) {
  return entry.Deleted ? "Deleted" : "";
}

namespace {

bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// The line in UTF-8, with count characters of entry's UTF-8 name from
// character first on in place of the code page 437 ones at nameAt.
std::string WithUtf8Name(const ArchiveEntry& entry, std::string_view line, std::size_t nameAt,
                         std::size_t first, std::size_t count) {
  std::optional<std::u32string> characters = DecodeUtf8(entry.Utf8Name);
  // Name holds one byte per character, so an index serves both forms only while their lengths
  // agree. Otherwise, or if the name is no valid UTF-8, the whole line falls back to its code page
  // 437 glyphs. The range tests keep the indexing and the substr calls below within bounds.
  if (!characters || characters->size() != entry.Name.size() || nameAt > line.size() ||
      first + count > characters->size() || nameAt + count > line.size())
    return Cp437ToUtf8(line);
  std::string text = Cp437ToUtf8(line.substr(0, nameAt));
  for (std::size_t i = first; i < first + count; ++i) {
    char32_t c = (*characters)[i];
    AppendUtf8(text, IsControl(c) ? char32_t{Cp437NoGlyph} : c);
  }
  text += Cp437ToUtf8(line.substr(nameAt + count));
  return text;
}

}  // namespace

namespace {

// A number right-aligned in width columns (wider when it needs more).
void AppendRightAligned(std::string& out, std::int64_t value, std::size_t width) {
  char digits[24];
  auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
  auto length = static_cast<std::size_t>(end - digits);
  if (length < width) out.append(width - length, ' ');
  out.append(digits, length);
}

// Control bytes and 7Fh fail the test too, so a line that holds one is still converted.
bool IsPlainAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  }
  return true;
}

}  // namespace

std::string ListingLine(const ArchiveEntry& entry, bool padName, LineText text) {
  std::string line;
  AppendListingLine(line, entry, padName, text);
  return line;
}

void AppendListingLine(std::string& out, const ArchiveEntry& entry, bool padName, LineText text) {
  // The line is made in code page 437 at the end of out, then, for UTF-8,
  // turned over where it holds anything but plain ASCII (seldom: a name).
  std::size_t start = out.size();
  AppendRightAligned(out, entry.OrigSize, 6);
  out += ' ';
  out += entry.Method.view();
  out += ' ';
  AppendRightAligned(out, entry.CompSize, 6);
  out += ' ';
  if (entry.HostTime) {
    AppendStamp(out, host::LocalDosStamp(*entry.HostTime));
  } else if (entry.DosStamp) {
    AppendStamp(out, *entry.DosStamp);
  } else {
    out += " Unsupported format ";
  }
  out += ' ';
  AppendCrcField(out, entry);
  out += ' ';
  std::size_t front = out.size() - start;
  std::string_view stored = entry.Name.view();
  std::size_t nameStart = EntryFileNameStart(stored);
  std::string_view name = stored.substr(nameStart, 79);
  out += name;
  if (padName && name.size() < 12) out.append(12 - name.size(), ' ');
  out += ' ';
  out += SecurityField(entry);
  // Cutting before the conversion counts characters and cannot split a UTF-8 sequence. The length
  // is measured from start because out may already hold other text.
  if (out.size() - start > 255) out.resize(start + 255);
  if (text == LineText::Cp437) return;
  std::string_view line = std::string_view(out).substr(start);
  if (entry.Utf8Name.empty()) {
    if (IsPlainAscii(line)) return;
    std::string utf8 = Cp437ToUtf8(line);
    out.resize(start);
    out += utf8;
    return;
  }
  // The characters of the name that the cut line still holds.
  std::size_t shown = line.size() > front ? std::min(name.size(), line.size() - front) : 0;
  // The converted text is built apart because line is a view into out, which the next two
  // statements overwrite.
  std::string utf8 = WithUtf8Name(entry, line, front, nameStart, shown);
  out.resize(start);
  out += utf8;
}

std::string NarrowedHeading(std::string_view line) {
  std::string narrowed(line);
  // The position counts from zero, and erase clips its count at the end: a line of 66 characters
  // loses two.
  if (narrowed.size() > 64) narrowed.erase(64, 4);
  return narrowed;
}

std::string ExtraPropertyLine(const ArchiveReader& reader) {
  if (!reader.HasVolumeLabel) return "";
  return "Vol. Label: " + reader.VolumeLabel.str();
}

std::vector<std::string> PropertyLines(const ArchiveReader& reader) {
  std::vector<std::string> lines = {
      " Compressor: " + reader.LongName.str(),
      reader.Secured ? " Protected : Has security envelope" : " Protected : No protection found",
      reader.SelfExtracting ? " Decompress: File is selfextracting"
                            : " Decompress: Use decompressor",
      reader.HasPaths ? " Structures: File contains paths"
                      : " Structures: File doesn't contain paths"};
  std::string extra = ExtraPropertyLine(reader);
  if (!extra.empty()) lines.push_back(extra);
  for (std::string& line : TraitLines(reader.Traits)) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> TraitLines(const ArchiveTraits& traits) {
  std::vector<std::string> lines;
  std::string archive;
  auto add = [&archive](std::string_view text) {
    archive += archive.empty() ? "" : ", ";
    archive += text;
  };
  if (traits.Solid) add("Solid");
  // Only the first trait is capitalized: solid with a comment gives "Solid, has a comment", a
  // comment alone "Has a comment".
  if (traits.MultiVolume) add(archive.empty() ? "Multi-volume" : "multi-volume");
  if (traits.HasComment) add(archive.empty() ? "Has a comment" : "has a comment");
  if (traits.EncryptedMembers) add(archive.empty() ? "Encrypted members" : "encrypted members");
  if (!archive.empty()) lines.push_back(" Archive   : " + archive);
  // At most one reason is given; encrypted headers take precedence over the others.
  if (traits.EncryptedHeaders)
    lines.emplace_back(" Listing   : Headers are encrypted, members not shown");
  else if (traits.CompressedHeaders)
    lines.emplace_back(" Listing   : Headers are compressed, members not shown");
  else if (traits.MissingHeaders)
    lines.emplace_back(" Listing   : Headers are not in this file, members not shown");
  else if (traits.OversizedHeaders)
    lines.emplace_back(" Listing   : Headers are too large, members not shown");
  // Either figure at -1 drops the line.
  if (traits.PackedMemberBytes >= 0 && traits.PackedHeaderBytes >= 0)
    lines.push_back(" Packed    : Members " + std::to_string(traits.PackedMemberBytes) +
                    " bytes, headers " + std::to_string(traits.PackedHeaderBytes) + " bytes");
  return lines;
}

void ForEachArchiveInfoLine(ArchiveReader& reader, bool padNames, const LineSink& take,
                            LineText text) {
  // The lines that hold no name: code page 437 throughout.
  auto give = [&](std::string_view line) {
    if (text == LineText::Utf8) {
      take(Cp437ToUtf8(line));
    } else {
      take(line);
    }
  };
  give("");
  give(NarrowedHeading(HeaderLineText));
  give(NarrowedHeading(RuleLineText));
  ArchiveEntry entry;
  std::string line;  // one for every member: no allocation per member
  // FirstEntry need not clear AtEnd (StartWalk does not), and the walk leaves it set and Position
  // moved. Repeating the call on an ArcReader without fresh detection would therefore list no
  // members.
  reader.FirstEntry();
  while (!reader.AtEnd) {
    reader.CopyEntry(entry);
    line.clear();
    AppendListingLine(line, entry, padNames, text);
    // This bypasses give because AppendListingLine has already converted the line, and a second
    // conversion would garble UTF-8 names.
    take(line);
    reader.NextEntry();
  }
  give("");
  // The properties are composed after the walk because its steps can still change them: ArcReader
  // sets LongName to "ARC7" when it meets a method above 11.
  for (const std::string& line : PropertyLines(reader)) give(line);
}

std::vector<std::string> ArchiveInfoLines(ArchiveReader& reader, bool padNames) {
  std::vector<std::string> lines;
  // The sink copies each line, since the view it gets points into a buffer that is reused or freed
  // after the call.
  ForEachArchiveInfoLine(reader, padNames,
                         [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace sb
