// The table of external unpackers: program, command template and the exit
// code that means success, one row per archive kind.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/reader_table.h"
#include "common/short_string.h"
#include "describer/unpack_limits.h"
#include "host/byte_source.h"
#include "host/upload_guard.h"

namespace sb {

constexpr std::size_t FlatTemplateMax = 40;

// The user's unpacker file, beside SORBEL.DAT.
constexpr const char* UnpackerFileName = "SB_UNPACK.DAT";

struct UnpackerEntry {
  // A host program name or path; never cut, since a cut path would name
  // another program.
  std::string Program;
  // Unpacks all members into one directory, without their stored paths.
  // "$F" stands for the archive, "$T" for the directory.
  ShortString<FlatTemplateMax> FlatTemplate;
  std::uint16_t ExpectedExit = 0;
  // Set by a line of the unpacker file: a host program. The built-in rows
  // name the DOS programs, which no Linux has.
  bool FromFile = false;
  // Set with FromFile by a line of the file that came with the program
  // (IsShippedUnpackerFile): its programs stand in only for the kinds that
  // the describer does not decode itself (builtin_unpack.h).
  bool Shipped = false;
};

// The unpackers of one run.
struct UnpackerTable {
  // One entry per archive kind, at the kind's index in the table of kinds
  // (ArchiveKindIndex).
  std::array<UnpackerEntry, ArchiveKindCount> Kinds;
  // The command that unpacks a VENDINFO.DIZ ("$F") into its current
  // directory.
  UnpackerEntry VendInfo;

  UnpackerEntry& operator[](std::size_t index) { return Kinds[index]; }
  const UnpackerEntry& operator[](std::size_t index) const { return Kinds[index]; }
};

// The entry of the archive kind of that public name (ReaderKind::Name);
// null for a name of no kind.
const UnpackerEntry* UnpackerFor(const UnpackerTable& table, std::string_view kind);

// Fills the table with its built-in rows and the limits with their
// defaults, then lets the unpacker file that came with the program redefine
// them, then the sysop's own (the first one found of the user's, the
// system's and the one in the directory SORBEL names) add to those rows and
// redefine them kind by kind, and the environment the limits. Returns what
// is wrong with the set-up, one text each, naming the file and line
// ("/etc/sorbel/SB_UNPACK.DAT:3: ...") or the variable; nothing of such a
// line or variable is used.
std::vector<std::string> InitUnpackerTable(UnpackerTable& table, UnpackLimits& limits);

// The unpacker files of InitUnpackerTable, read one after the other: the
// shipped one (its lines marked as such), then the sysop's own. Either may
// be empty (none). Returns what is wrong with their lines.
std::vector<std::string> LoadUnpackerFiles(UnpackerTable& table, UnpackLimits& limits,
                                           const std::string& shipped, const std::string& own);

// The built-in rows alone: the DOS unpackers.
void SetBuiltInUnpackers(UnpackerTable& table);

// Reads an unpacker file: each well-formed line redefines its kind's entry,
// or a limit; shipped: the file is the one that came with the program. What
// is wrong with a line goes to problems (when given), with the path and the
// line's number.
void LoadUnpackerFile(UnpackerTable& table, UnpackLimits& limits, const std::string& path,
                      bool shipped = false, std::vector<std::string>* problems = nullptr);
// The same from a file on disk or in memory (named by the source's name).
void LoadUnpackerFile(UnpackerTable& table, UnpackLimits& limits, const host::ByteSource& file,
                      bool shipped = false, std::vector<std::string>* problems = nullptr);

// True when the unpacker file that InitUnpackerTable found at path is the
// one that came with the program: the one beside SORBEL.DAT in the
// program's own data directory, found there because neither a settings
// directory holds one nor SORBEL names another directory. Any other is
// the sysop's own.
bool IsShippedUnpackerFile(const std::string& path);

// One line of an unpacker file: "<row> <exit code> <program> <template>",
// the row a kind's public name (any case), the number that stands for it
// (its UnpackerRow) or VENDINFO, the exit code 0 to 255, the template at
// most 40 characters and holding "$F"; "<row> -", which takes the row's
// program away (the kind then has none, and is unpacked by the describer
// itself where it can be); or a LIMIT line (unpack_limits.h). False, and
// nothing changed, for a comment (":" first), an empty line, a row number
// that names no kind (10 among them, the old table's empty row) or a
// malformed line; for a malformed one, problem (when given) says what is
// wrong with it. shipped marks the entry as one of the file that came with
// the program.
bool ApplyUnpackerLine(UnpackerTable& table, UnpackLimits& limits, std::string_view line,
                       bool shipped = false, std::string* problem = nullptr);

// The unpacker's arguments: the template split at its blanks first, then
// its first "$F" replaced by the archive and its first "$T" by the
// directory, each at its place. So a path stays one argument whatever it
// holds, and nothing inserted is ever looked at again.
std::vector<std::string> BuildArguments(std::string_view flatTemplate, std::string_view archive,
                                        std::string_view directory);

// The path under which an unpacker that runs without its sandbox is given
// an archive. unzip and arj take '*', '?' and '[' in an archive's name as
// wildcards, and arj adds ".arj" to a name without an extension, so either
// could be led to another file of the upload directory. Such an archive is
// handed over through a symbolic link of a plain name (ARCHIVE.SB) in a
// directory of its own beside the unpack directory (host/upload_guard.h),
// named from the unpack directory, which is the unpacker's working
// directory: never inside it, where an archive's member of that name would
// be written through the link into the upload. The link goes when the
// object does. Any other archive is handed over by the path it is given by.
class ArchiveArgument {
 public:
  // archive is a full path; unpackDirFd the unpack directory, held open.
  ArchiveArgument(const std::string& archive, int unpackDirFd);
  ArchiveArgument(const ArchiveArgument&) = delete;
  ArchiveArgument& operator=(const ArchiveArgument&) = delete;

  // False when the link could not be made; the unpacker must not run then.
  bool Ready() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  host::SideLink link_;
};

// True when the archive is handed over through a link.
bool NeedsPlainName(std::string_view archive);

// Where a Debian system gets the unpacker program (its name or path): the
// package's name, or empty when no package is known for it.
std::string DebianPackageOf(const std::string& program);

// A program named by a path (holding '/') as it is given; a bare name in the
// first absolute directory of PATH that holds it, never in the current
// directory. A directory of that name does not count. Empty when there is
// none.
std::string FindProgram(const std::string& program);

}  // namespace sb
