// The table of external unpackers: program, command template and the exit
// code that means success, one row per archive kind.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/short_string.h"

namespace sb {

constexpr std::size_t UnpackerRows = 20;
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
};

// Rows 1 to 20 at indexes 0 to 19: 1 to 9 for the nine DOS kinds, 10 for
// none, 11 for RAR, 12 for ACE, 13 for HA, 14 for 7z, 15 for CAB, 16 to 18
// for the CP/M kinds LBR, SQ and CRUNCH, the rest free for later kinds. The
// row number is an archive kind's UnpackerRow.
extern std::array<UnpackerEntry, UnpackerRows> UnpackerTable;

// The command that unpacks a VENDINFO.DIZ ("$F") into its current
// directory.
extern UnpackerEntry VendInfoUnpacker;

// The row's entry; null for row 0 and rows past the table.
const UnpackerEntry* UnpackerFor(std::uint16_t row);

// Fills the table with its built-in rows, then lets the unpacker file in
// the directory of SORBEL.DAT redefine them.
void InitUnpackerTable();

// The built-in rows alone: the DOS unpackers.
void SetBuiltInUnpackers();

// Reads an unpacker file: each well-formed line redefines its row.
void LoadUnpackerFile(const std::string& path);

// One line of an unpacker file: "<row> <exit code> <program> <template>",
// the row 1 to 20 or VENDINFO, the exit code 0 to 255, the template at most
// 40 characters and holding "$F". False, and nothing changed, for a comment
// (":" first) or a malformed line.
bool ApplyUnpackerLine(std::string_view line);

// The unpacker's arguments: the template split at its blanks first, then
// its first "$F" replaced by the archive and its first "$T" by the
// directory, each at its place. So a path stays one argument whatever it
// holds, and nothing inserted is ever looked at again.
std::vector<std::string> BuildArguments(std::string_view flatTemplate, std::string_view archive,
                                        std::string_view directory);

// The path under which an unpacker is given an archive. unzip and arj take
// '*', '?' and '[' in an archive's name as wildcards, and arj adds ".arj" to
// a name without an extension, so either could be led to another file of
// the upload directory. Such an archive is handed over through a symbolic
// link of a plain name in a subdirectory of the unpack directory, where no
// flat unpacking can reach it, named from the unpack directory (the
// unpacker's working directory), and the link goes when the object does.
// Any other archive is handed over by the path it is given by.
class ArchiveArgument {
 public:
  // archive is a full path, directory the unpack directory ending in '/'.
  ArchiveArgument(const std::string& archive, const std::string& directory);
  ~ArchiveArgument();
  ArchiveArgument(const ArchiveArgument&) = delete;
  ArchiveArgument& operator=(const ArchiveArgument&) = delete;

  // False when the link could not be made; the unpacker must not run then.
  bool Ready() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string linkDir_;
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
