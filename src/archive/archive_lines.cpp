#include "archive/archive_lines.h"

#include "archive/archive_routines.h"
#include "common/helpers.h"

namespace sb {

std::string ListingLine(const ArchiveEntry& entry, bool padName) {
  std::string name = EntryFileName(entry.Name.view());
  if (padName) name = PadRight(name, 12);
  std::string line = RightAligned(entry.OrigSize, 6) + " " + entry.Method.str() + " " +
                     RightAligned(entry.CompSize, 6) + " " + entry.Stamp.str() + " " +
                     entry.Crc.str() + " " + name + " " + entry.Security.str();
  if (line.size() > 255) line.resize(255);
  return line;
}

std::string NarrowedHeading(std::string_view line) {
  std::string narrowed(line);
  if (narrowed.size() > 64) narrowed.erase(64, 4);
  return narrowed;
}

std::vector<std::string> PropertyLines(const ArchiveReader& reader) {
  std::vector<std::string> lines = {
      " Compressor: " + reader.LongName.str(),
      reader.Secured ? " Protected : Has security envelope" : " Protected : No protection found",
      reader.SelfExtracting ? " Decompress: File is selfextracting"
                            : " Decompress: Use decompressor",
      reader.HasPaths ? " Structures: File contains paths"
                      : " Structures: File doesn't contain paths"};
  if (!reader.ExtraLine.empty()) lines.push_back(reader.ExtraLine.str());
  return lines;
}

void ForEachArchiveInfoLine(ArchiveReader& reader, bool padNames, const LineSink& take) {
  take("");
  take(NarrowedHeading(reader.HeaderLine.view()));
  take(NarrowedHeading(reader.RuleLine.view()));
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
