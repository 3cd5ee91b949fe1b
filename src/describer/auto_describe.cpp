/*
 * Gathers what an unattended run can say about an archive and words it as description lines. One
 * path works on unpacked files: it looks for a description file at the top, lists the tree and
 * picks the file to describe by. The other walks the reader's listing into an ArchiveSummary,
 * which needs no unpacking. Both kinds of composed text start with the line made from that
 * summary.
 */
#include "describer/auto_describe.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "archive/archive_registry.h"
#include "common/helpers.h"
#include "describer/description_import.h"
#include "describer/options.h"
#include "describer/temp_dir.h"
#include "host/dir_search.h"
#include "host/entry_kind.h"
#include "host/file_ops.h"
#include "host/tree_check.h"
#include "tui/path_text.h"

namespace sb {

namespace {

constexpr std::size_t MaxLines = 10;
constexpr std::size_t ListingWidth = 45;
constexpr std::string_view FilesLead = "Files: ";
constexpr std::string_view MainLead = "Main file: ";

// Entries are upper case and have no dot, because they are compared with what ExtensionOf returns.
constexpr std::string_view ProgramExtensions[] = {"EXE", "COM"};
// The texts that come with every kind of archive and say little of it.
constexpr std::string_view CommonTexts[] = {"TXT", "DOC", "NFO", "DIZ", "SDI", "ID",  "ME",
                                            "1ST", "BAT", "CFG", "INI", "LST", "ASC", "NEW",
                                            "REG", "FRM", "ORD", "HLP", "LOG", "BBS"};

// Only the last dot counts, so "a.tar.gz" gives "GZ"; a name whose only dot comes first, like
// ".exe", has no extension.
std::string ExtensionOf(const std::string& name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? "" : UpperCased(name.substr(dot + 1));
}

template <std::size_t N>
bool IsOneOf(const std::string& extension, const std::string_view (&list)[N]) {
  return std::find(std::begin(list), std::end(list), extension) != std::end(list);
}

// The result points into files, so it lasts only as long as that vector is left unchanged. Of
// equal sizes the first one wins, and null means that nothing was accepted.
const UnpackedFile* Largest(const std::vector<UnpackedFile>& files,
                            bool (*accept)(const UnpackedFile&)) {
  const UnpackedFile* best = nullptr;
  for (const UnpackedFile& file : files)
    if (accept(file) && (best == nullptr || file.Size > best->Size)) best = &file;
  return best;
}

// dir must end in a separator, since names are appended to it directly. Entries with neither the
// directory nor the archive attribute are passed over. Files at the deepest level allowed are
// still collected, but directories below it are silently ignored.
void CollectFiles(const std::string& dir, int depth, std::vector<UnpackedFile>& files) {
  host::DirSearch search;
  std::vector<std::string> subdirectories;
  for (bool found = search.First(dir, "*.*"); found; found = search.Next()) {
    const host::FoundEntry& entry = search.Entry();
    if (entry.Name == "." || entry.Name == "..") continue;
    if (entry.Attr & host::AttrDirectory) {
      subdirectories.push_back(entry.Name);
    } else if (entry.Attr & host::AttrArchive) {
      UnpackedFile file;
      file.Path = dir + entry.Name;
      file.Name = entry.Name;
      file.Size = static_cast<std::uint64_t>(entry.Size);
      files.push_back(std::move(file));
    }
  }
  if (depth >= host::MaxTreeDepth) return;
  for (const std::string& sub : subdirectories) CollectFiles(dir + sub + "/", depth + 1, files);
}

// The last component of a stored member name, whichever separator it used.
std::string LastComponent(std::string_view name) {
  // "DOCS/" gives an empty name, which SummarizeArchive skips, and "C:\GAMES\A.EXE" gives "A.EXE".
  std::size_t cut = name.find_last_of("/\\:");
  return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

}  // namespace

std::string TopDescriptionFile(const RunDirectory& dir) {
  const std::string& top = dir.Path();
  if (top.empty()) return "";
  // The order of the names decides: a later one is tried only when the earlier ones are absent or
  // are not plain files.
  for (const char* name : DescriptionFileNames) {
    std::string found = host::FindNameIgnoringCase(top, name);
    if (!found.empty() && host::KindOfEntry(top + found) == host::EntryKind::File)
      return top + found;
  }
  return "";
}

std::vector<UnpackedFile> UnpackedFiles(const RunDirectory& dir) {
  std::vector<UnpackedFile> files;
  if (dir.Path().empty()) return files;
  CollectFiles(dir.Path(), 0, files);
  // Sorting also settles ties in MostTellingFile, where the lowest path wins among files of equal
  // size.
  std::sort(files.begin(), files.end(),
            [](const UnpackedFile& a, const UnpackedFile& b) { return a.Path < b.Path; });
  return files;
}

// The three passes are strict ranks, so a COM file of 1 KB is chosen over a data file of 5 MB. A
// file without an extension counts as telling in the second pass.
const UnpackedFile* MostTellingFile(const std::vector<UnpackedFile>& files) {
  if (const UnpackedFile* program = Largest(files, [](const UnpackedFile& file) {
        return IsOneOf(ExtensionOf(file.Name), ProgramExtensions);
      }))
    return program;
  if (const UnpackedFile* telling = Largest(files, [](const UnpackedFile& file) {
        return !IsOneOf(ExtensionOf(file.Name), CommonTexts);
      }))
    return telling;
  return Largest(files, [](const UnpackedFile&) { return true; });
}

ArchiveSummary SummarizeArchive(ArchiveReader& reader) {
  ArchiveSummary summary;
  summary.Kind = reader.ThisKind().Title;
  summary.Name = reader.ThisKind().Name;
  ArchiveEntry entry;
  // A walk moves the reader on through the file; the unpacking walks it
  // again from where the archive starts.
  const std::int32_t start = reader.Position;
  reader.FirstEntry();
  while (!reader.AtEnd) {
    reader.CopyEntry(entry);
    std::string name = LastComponent(entry.Name.view());
    // A directory's own record names no file.
    if (!name.empty()) {
      ++summary.Files;
      // A size of zero or below adds nothing to the total, though the member is still counted and
      // named.
      summary.Bytes += entry.OrigSize > 0 ? static_cast<std::uint64_t>(entry.OrigSize) : 0;
      summary.Names.push_back(std::move(name));
    }
    reader.NextEntry();
  }
  reader.CloseFile();
  reader.Position = start;
  reader.AtEnd = false;
  return summary;
}

std::string SummaryLine(const ArchiveSummary& summary) {
  return summary.Kind + " archive, " + Counted(summary.Files, "file") + ", " +
         Counted(summary.Bytes, "byte");
}

// Names fill each line greedily, and the lines after the first names line carry no lead.
std::vector<std::string> ListingDescription(const ArchiveSummary& summary) {
  std::vector<std::string> lines = {SummaryLine(summary)};
  std::string line(FilesLead);
  // True only when a name is on the line, so the lead alone never causes a break or gets a second
  // space.
  auto holdsNames = [&line] { return !line.empty() && line != FilesLead; };
  for (std::size_t i = 0; i < summary.Names.size(); ++i) {
    std::string name = summary.Names[i].substr(0, ListingWidth - FilesLead.size());
    if (i + 1 < summary.Names.size()) name += ',';
    // The 1 is the space between names: 30 characters plus a name of 14 with its comma make 45 and
    // fit, while 15 would start a new line.
    if (holdsNames() && line.size() + 1 + name.size() > ListingWidth) {
      // The last line there is room for says that more names follow.
      if (lines.size() + 1 == MaxLines) {
        lines.push_back(line + " ...");
        return lines;
      }
      lines.push_back(line);
      line.clear();
    }
    if (holdsNames()) line += ' ';
    line += name;
  }
  if (holdsNames()) lines.push_back(line);
  return lines;
}

std::vector<std::string> ComposedDescription(const ArchiveSummary& summary,
                                             const std::string& mainName,
                                             const std::vector<std::string>& identification) {
  std::vector<std::string> lines = {SummaryLine(summary)};
  // Without a main file the identification lines are dropped too.
  if (mainName.empty()) return lines;
  lines.push_back(std::string(MainLead) + mainName);
  for (const std::string& line : identification) {
    // The summary and main file lines count towards the ten, which leaves room for eight of
    // identification.
    if (lines.size() == MaxLines) break;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace sb
