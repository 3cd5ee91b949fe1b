#include "archive/archive_lines.h"

#include "archive/archive_routines.h"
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

std::string ListingLine(const ArchiveEntry& entry, bool padName) {
  std::string name = EntryFileName(entry.Name.view());
  if (padName) name = PadRight(name, 12);
  std::string line = RightAligned(entry.OrigSize, 6) + " " + entry.Method.str() + " " +
                     RightAligned(entry.CompSize, 6) + " " + StampField(entry) + " " +
                     CrcField(entry) + " " + name + " " + std::string(SecurityField(entry));
  if (line.size() > 255) line.resize(255);
  return line;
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
  return lines;
}

void ForEachArchiveInfoLine(ArchiveReader& reader, bool padNames, const LineSink& take) {
  take("");
  take(NarrowedHeading(HeaderLineText));
  take(NarrowedHeading(RuleLineText));
  ArchiveEntry entry;
  reader.FirstEntry();
  while (!reader.AtEnd) {
    reader.CopyEntry(entry);
    take(ListingLine(entry, padNames));
    reader.NextEntry();
  }
  take("");
  for (const std::string& line : PropertyLines(reader)) take(line);
}

std::vector<std::string> ArchiveInfoLines(ArchiveReader& reader, bool padNames) {
  std::vector<std::string> lines;
  ForEachArchiveInfoLine(reader, padNames,
                         [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace sb
