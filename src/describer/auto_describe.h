// What the unattended run describes an archive by, with nobody to pick a
// file: its own description file; else, when it holds one file, that file;
// else a description composed from its listing and from the file that tells
// most about it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

class ArchiveReader;
class RunDirectory;

// The description file at the top of the unpacked files (the run's
// directory): the first
// of FILE_ID.DIZ, DESC.SDI, {SDA.ID} and VENDINFO.DIZ that is there as a
// plain file, its name matched in any case. Its path, or empty.
std::string TopDescriptionFile(const RunDirectory& dir);

struct UnpackedFile {
  std::string Path;  // below the run's directory
  std::string Name;  // as on disk
  std::uint64_t Size = 0;
};

// The plain files below the run's directory, sorted by path.
std::vector<UnpackedFile> UnpackedFiles(const RunDirectory& dir);

// The file that tells most about an archive: its largest program (.EXE,
// .COM), else its largest file that is no text of the kinds every archive
// carries (.TXT, .DOC, .NFO, .DIZ, .BAT and the like), else its largest
// file. Null when there are none.
const UnpackedFile* MostTellingFile(const std::vector<UnpackedFile>& files);

// What an archive's listing says.
struct ArchiveSummary {
  std::string Kind;       // as the description names it: "ZIP", "ARJ", "LHA", ...
  std::string_view Name;  // the kind's public name, the unpacker table's key
  std::uint64_t Files = 0;
  std::uint64_t Bytes = 0;         // unpacked
  std::vector<std::string> Names;  // the members' names, without their paths
};

// Walks the listing of an archive that detection handed out.
ArchiveSummary SummarizeArchive(ArchiveReader& reader);

// The first line of a composed description: "ZIP archive, 12 files, 34567
// bytes".
std::string SummaryLine(const ArchiveSummary& summary);

// The description of an archive that could not be unpacked, from its
// listing alone: the summary line and the members' names, "Files: " first,
// as many as ten lines of at most 45 characters hold.
std::vector<std::string> ListingDescription(const ArchiveSummary& summary);

// The description of an unpacked archive of several files: the summary
// line, "Main file: " and the main file's name, then the lines of its
// identification; ten lines at most.
std::vector<std::string> ComposedDescription(const ArchiveSummary& summary,
                                             const std::string& mainName,
                                             const std::vector<std::string>& identification);

}  // namespace sb
