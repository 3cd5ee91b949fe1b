#include "archive/archive_lines.h"

#include <algorithm>
#include <optional>

#include "archive/archive_routines.h"
#include "common/cp437.h"
#include "common/helpers.h"
#include "host/local_time.h"

namespace sb {

std::string StampField(const ArchiveEntry& entry) {
  if (entry.HostTime) return FormatStamp(host::LocalDosStamp(*entry.HostTime));
  if (entry.DosStamp) return FormatStamp(*entry.DosStamp);
  return " Unsupported format ";
}

std::string CrcField(const ArchiveEntry& entry) {
  if (entry.Crc.Width == 32) return CrcText32(entry.Crc.Value);
  if (entry.Crc.Width == 16) return CrcText16(static_cast<std::uint16_t>(entry.Crc.Value));
  if (entry.Crc.NoneKept) return std::string(8, ' ');
  return "";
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

std::string ListingLine(const ArchiveEntry& entry, bool padName, LineText text) {
  std::string name = EntryFileName(entry.Name.view());
  std::size_t nameLength = name.size();
  if (padName) name = PadRight(name, 12);
  std::string front = RightAligned(entry.OrigSize, 6) + " " + entry.Method.str() + " " +
                      RightAligned(entry.CompSize, 6) + " " + StampField(entry) + " " +
                      CrcField(entry) + " ";
  std::string line = front + name + " " + std::string(SecurityField(entry));
  if (line.size() > 255) line.resize(255);
  if (text == LineText::Cp437) return line;
  if (entry.Utf8Name.empty()) return Cp437ToUtf8(line);
  // The characters of the name that the cut line still holds.
  std::size_t shown =
      line.size() > front.size() ? std::min(nameLength, line.size() - front.size()) : 0;
  return WithUtf8Name(entry, line, front.size(), EntryFileNameStart(entry.Name.view()), shown);
}

std::string NarrowedHeading(std::string_view line) {
  std::string narrowed(line);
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
  if (traits.MultiVolume) add(archive.empty() ? "Multi-volume" : "multi-volume");
  if (traits.HasComment) add(archive.empty() ? "Has a comment" : "has a comment");
  if (traits.EncryptedMembers) add(archive.empty() ? "Encrypted members" : "encrypted members");
  if (!archive.empty()) lines.push_back(" Archive   : " + archive);
  if (traits.EncryptedHeaders)
    lines.emplace_back(" Listing   : Headers are encrypted, members not shown");
  else if (traits.CompressedHeaders)
    lines.emplace_back(" Listing   : Headers are compressed, members not shown");
  else if (traits.MissingHeaders)
    lines.emplace_back(" Listing   : Headers are not in this file, members not shown");
  else if (traits.OversizedHeaders)
    lines.emplace_back(" Listing   : Headers are too large, members not shown");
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
  reader.FirstEntry();
  while (!reader.AtEnd) {
    reader.CopyEntry(entry);
    take(ListingLine(entry, padNames, text));
    reader.NextEntry();
  }
  give("");
  for (const std::string& line : PropertyLines(reader)) give(line);
}

std::vector<std::string> ArchiveInfoLines(ArchiveReader& reader, bool padNames) {
  std::vector<std::string> lines;
  ForEachArchiveInfoLine(reader, padNames,
                         [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace sb
