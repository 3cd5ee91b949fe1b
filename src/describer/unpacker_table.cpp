/*
 * Fills the table of external unpackers and prepares what is needed to start one.
 * InitUnpackerTable lays down the built-in rows, then has the unpacker files read line by line
 * over them, so a later line for the same row replaces the earlier one, and applies the
 * environment's limits last. Every line goes through ParseUnpackerLine, which changes a row only
 * once the whole line has passed its checks. The functions after that serve the start of a
 * program: finding it, choosing the path the archive is handed over by, and building the arguments
 * from a row's template.
 */
#include "describer/unpacker_table.h"

#include <optional>

#include "common/helpers.h"
#include "describer/options.h"
#include "describer/program_runner.h"
#include "host/byte_source.h"
#include "describer/run_notes.h"
#include "host/dir_search.h"
#include "host/file.h"
#include "host/file_ops.h"
#include "host/system.h"
#include "ident/ext_table.h"

namespace sb {

namespace {

// A line is read with one character more than it may have, to tell a long
// line from one that is exactly as long as allowed.
constexpr std::size_t UnpackerLineMax = 255;

// Cuts the next field off the front of line, which shrinks in place: " 0 unzip" gives "0" and
// leaves " unzip". Only ' ' separates fields, so tabs must be replaced beforehand. The result
// points into the caller's buffer and is empty when nothing but blanks is left.
std::string_view NextField(std::string_view& line) {
  std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  std::size_t end = line.find(' ');
  std::string_view field = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return field;
}

// Also reads row numbers, which share the range 0 to 255. On failure code keeps its old value.
bool ReadExitCode(std::string_view text, std::uint16_t& code) {
  std::optional<unsigned> value = DecimalValue<unsigned>(text);
  // The length is checked apart from the value, so "0007" is refused although 7 would fit.
  if (text.size() > 3 || !value || *value > 255) return false;
  code = static_cast<std::uint16_t>(*value);
  return true;
}

constexpr std::size_t RowExitMax = 255;

// The row a line names: an entry of the table, or null with why (empty why:
// a number of no kind, which has always been skipped without a word).
UnpackerEntry* RowOf(UnpackerTable& table, std::string_view row, std::string& why) {
  // VENDINFO is no archive kind and has its own entry outside Kinds, so it is matched before the
  // kinds are searched.
  if (UpperCased(row) == "VENDINFO") return &table.VendInfo;
  // A kind's name, or the number that has always stood for it.
  const ReaderKind* kind = ArchiveKindNamed(row);
  std::uint16_t number = 0;
  if (kind == nullptr && ReadExitCode(row, number)) {
    kind = ArchiveKindOfRow(number);
    // Null with why left empty makes the line fail without a report, because LoadUnpackerFile
    // passes on only problems that have a text.
    if (kind == nullptr) return nullptr;
  }
  if (kind == nullptr) {
    why = "no kind of archive is called \"" + std::string(row) +
          "\" (zip, arj, lha, ..., see SB_UNPACK.DAT's head; or its number)";
    return nullptr;
  }
  return &table[ArchiveKindIndex(*kind)];
}

// True when the line changed a limit or a row. The caller must pass why empty, since the checks
// below take any text in it as a failure.
bool ParseUnpackerLine(UnpackerTable& table, UnpackLimits& limits, std::string_view text,
                       bool shipped, std::string& why) {
  // The blank test comes first and so keeps text[0] from being read on an empty line. A ':' marks
  // a comment only in the first column.
  if (text.find_first_not_of(" \t\r") == std::string_view::npos || text[0] == ':') return false;
  if (text.size() > UnpackerLineMax) {
    why = "the line is longer than " + std::to_string(UnpackerLineMax) + " characters";
    return false;
  }
  // There are three outcomes: a limit was applied (true), a limit line was malformed (false with
  // why), or the line is no limit line (false, why empty) and is read as a row.
  if (ApplyLimitLine(limits, text, &why)) return true;
  if (!why.empty()) return false;
  // The fields cut below are views into this copy, so it must stay alive and unchanged until the
  // entry has been filled.
  std::string line(text);
  for (char& c : line) {
    if (c == '\t') c = ' ';
  }
  std::string_view rest = line;
  std::string_view row = NextField(rest);
  std::string_view exitCode = NextField(rest);
  std::string_view program = NextField(rest);
  std::size_t start = rest.find_first_not_of(' ');
  // The template is all that remains, inner blanks included: "arj 0 arj e -y $F" gives "e -y $F",
  // which BuildArguments splits later.
  std::string flatTemplate = TrimRight(start == std::string_view::npos ? "" : rest.substr(start));

  UnpackerEntry* target = RowOf(table, row, why);
  if (target == nullptr) return false;
  UnpackerEntry entry;
  entry.FromFile = true;
  entry.Shipped = shipped;
  // The entry stored here has no program but keeps FromFile and Shipped, which tells a row taken
  // away from one that was never set.
  if (exitCode == "-" && program.empty()) {
    // The row taken away: no program.
    *target = entry;
    return true;
  }
  // The checks form one chain, so only the first fault of a line is reported. The template's
  // length must be checked before it goes into the ShortString, which is made for 40 characters.
  if (exitCode.empty() || program.empty())
    why =
        "a row needs an exit code, a program and arguments holding $F (or \"-\" to take the "
        "row away)";
  else if (!ReadExitCode(exitCode, entry.ExpectedExit))
    why = "the exit code \"" + std::string(exitCode) + "\" is no number from 0 to " +
          std::to_string(RowExitMax);
  else if (flatTemplate.size() > FlatTemplateMax)
    why = "the arguments are longer than " + std::to_string(FlatTemplateMax) + " characters";
  else if (flatTemplate.find("$F") == std::string::npos)
    why = "the arguments do not hold $F, the archive";
  if (!why.empty()) return false;
  entry.Program = program;
  entry.FlatTemplate = flatTemplate;
  *target = entry;
  return true;
}

}  // namespace

// The pointer leads into the table and is valid only as long as the table is. An entry that is
// found may still have an empty Program.
const UnpackerEntry* UnpackerFor(const UnpackerTable& table, std::string_view kind) {
  const ReaderKind* named = ArchiveKindNamed(kind);
  return named == nullptr ? nullptr : &table[ArchiveKindIndex(*named)];
}

void SetBuiltInUnpackers(UnpackerTable& table) {
  // The DOS unpackers; the other kinds have none built in.
  struct BuiltIn {
    const ReaderKind& kind;
    const char* program;
    const char* flatTemplate;
  };
  static const BuiltIn dosUnpackers[] = {
      {ArcReader::Kind, "PAK.EXE", "$F $T"},        {ArjReader::Kind, "ARJ.EXE", "e -y $F $T"},
      {DwcReader::Kind, "DWC.EXE", "e $F $T"},      {HypReader::Kind, "HYPER.EXE", "-xo $F $T"},
      {LhaReader::Kind, "LHA.EXE", "e /m $F $T"},   {MdcdReader::Kind, "MDCD.EXE", "e $F $T"},
      {ZipReader::Kind, "PKUNZIP.EXE", "-o $F $T"}, {SqzReader::Kind, "SQUEEZ.EXE", "-o $F $T"},
      {ZooReader::Kind, "ZOO.EXE", "eO $F $T"},
  };
  // Clearing first drops rows of an earlier load and leaves the kinds not listed above with an
  // empty Program.
  table = {};
  for (const BuiltIn& unpacker : dosUnpackers)
    table[ArchiveKindIndex(unpacker.kind)] = {unpacker.program, unpacker.flatTemplate, 0};
  // There is no "$T" here, because this command unpacks into its current directory.
  table.VendInfo = {"PKUNZIP.EXE", "-o $F", 0};
}

std::vector<std::string> InitUnpackerTable(UnpackerTable& table, UnpackLimits& limits) {
  SetBuiltInUnpackers(table);
  limits = UnpackLimits{};
  std::string found = host::FindSettingsFile(UnpackerFileName, ExtTableDir());
  // When the search found the shipped file itself, own stays empty. Otherwise its lines would be
  // read a second time as the sysop's and lose their Shipped mark.
  const std::string own = IsShippedUnpackerFile(found) ? "" : found;
  // The shipped rows stay under the sysop's own: a file of one line adds
  // that line, and does not take away what the others unpack.
  std::string shipped = host::ProgramDataDir() + UnpackerFileName;
  // The two paths are equal when SORBEL names the program's own data directory. The file is then
  // read once, as the sysop's.
  if (shipped == own || !host::IsExistingNonDirectory(shipped)) shipped.clear();
  std::vector<std::string> problems = LoadUnpackerFiles(table, limits, shipped, own);
  for (std::string& problem : ApplyLimitEnvironment(limits)) problems.push_back(std::move(problem));
  return problems;
}

std::vector<std::string> LoadUnpackerFiles(UnpackerTable& table, UnpackLimits& limits,
                                           const std::string& shipped, const std::string& own) {
  std::vector<std::string> problems;
  if (!shipped.empty()) LoadUnpackerFile(table, limits, shipped, true, &problems);
  if (!own.empty()) LoadUnpackerFile(table, limits, own, false, &problems);
  return problems;
}

// With SORBEL set the answer is false even for the same path, since the file was then chosen by
// the sysop.
bool IsShippedUnpackerFile(const std::string& path) {
  return !path.empty() && host::GetEnv("SORBEL").empty() &&
         path == host::ProgramDataDir() + UnpackerFileName;
}

void LoadUnpackerFile(UnpackerTable& table, UnpackLimits& limits, const std::string& path,
                      bool shipped, std::vector<std::string>* problems) {
  LoadUnpackerFile(table, limits, host::ByteSource::File(path), shipped, problems);
}

void LoadUnpackerFile(UnpackerTable& table, UnpackLimits& limits, const host::ByteSource& file,
                      bool shipped, std::vector<std::string>* problems) {
  const std::string& path = file.Name();
  host::TextReader reader;
  // A file that cannot be opened changes nothing and is not reported as a problem.
  if (!reader.Open(file)) return;
  std::string line;
  // With a bound of 256, a line of 255 characters passes, and a longer one arrives longer than 255
  // and is refused by ParseUnpackerLine.
  for (unsigned number = 1; reader.ReadLine(line, UnpackerLineMax + 1); ++number) {
    std::string problem;
    if (!ApplyUnpackerLine(table, limits, line, shipped, &problem) && !problem.empty() &&
        problems != nullptr)
      problems->push_back(HarmlessText(path + ":" + std::to_string(number) + ": \"" +
                                       std::string(CutTo(line, UnpackerLineMax)) +
                                       "\": " + problem + "; the line is skipped"));
  }
}

// Gives ParseUnpackerLine the empty why it needs. problem is overwritten each time, so no text of
// an earlier line survives in it.
bool ApplyUnpackerLine(UnpackerTable& table, UnpackLimits& limits, std::string_view text,
                       bool shipped, std::string* problem) {
  std::string why;
  const bool applied = ParseUnpackerLine(table, limits, text, shipped, why);
  if (problem != nullptr) *problem = applied ? "" : why;
  return applied;
}

// "e -y $F $T" with "/up/a b.arj" and "/tmp/u" gives four arguments: "e", "-y", "/up/a b.arj" and
// "/tmp/u". The two flags span all arguments, so a second "$F" or "$T" stays as literal text.
std::vector<std::string> BuildArguments(std::string_view flatTemplate, std::string_view archive,
                                        std::string_view directory) {
  std::vector<std::string> args = SplitAtBlanks(flatTemplate);
  bool archiveDone = false;
  bool directoryDone = false;
  for (std::string& arg : args) {
    std::string built;
    // Reads from arg and writes to built, so a "$T" inside the archive's own name is never
    // replaced.
    for (std::size_t i = 0; i < arg.size();) {
      if (!archiveDone && arg.compare(i, 2, "$F") == 0) {
        built += archive;
        archiveDone = true;
        i += 2;
      } else if (!directoryDone && arg.compare(i, 2, "$T") == 0) {
        built += directory;
        directoryDone = true;
        i += 2;
      } else {
        built += arg[i++];
      }
    }
    arg = std::move(built);
  }
  return args;
}

namespace {
constexpr const char* LinkName = "ARCHIVE.SB";
}  // namespace

// Wildcards count anywhere in the path, the extension only in its last part: "/up[1]/a.zip",
// "/up.d/file" and "a." need a link, "/up.d/a.zip" does not.
bool NeedsPlainName(std::string_view archive) {
  if (archive.find_first_of("*?[") != std::string_view::npos) return true;
  std::size_t slash = archive.rfind('/');
  std::string_view name = slash == std::string_view::npos ? archive : archive.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot + 1 == name.size();
}

ArchiveArgument::ArchiveArgument(const std::string& archive, int unpackDirFd) {
  if (!NeedsPlainName(archive)) {
    path_ = archive;
    return;
  }
  // When the link fails, path_ stays empty and Ready() is false. The link belongs to this object,
  // which must therefore outlive the unpacker's run.
  if (link_.Make(unpackDirFd, archive, LinkName)) path_ = link_.Path();
}

// The directory is cut off and the rest must match exactly, case included: "/usr/bin/7z" gives
// "p7zip-full".
std::string DebianPackageOf(const std::string& program) {
  static constexpr std::pair<std::string_view, const char*> Packages[] = {
      {"unzip", "unzip"},
      {"arj", "arj"},
      {"lha", "lhasa or jlha-utils"},
      {"lhasa", "lhasa"},
      {"jlha", "jlha-utils"},
      {"unar", "unar"},
      {"lsar", "unar"},
      {"7z", "p7zip-full"},
      {"7zz", "7zip"},
      {"zoo", "zoo"},
      {"arc", "arc"},
      {"nomarch", "nomarch"},
      {"unrar", "unrar-free"},
      {"unace", "unace"},  // 1.2b, which reads ACE 1.x only
      {"bsdtar", "libarchive-tools"},
  };
  std::string_view name = program;
  std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  for (const auto& [known, package] : Packages)
    if (name == known) return package;
  return "";
}

// The empty Program of a row taken away or never filled gives an empty result, the same as a
// program that was not found.
std::string FindProgram(const std::string& program) {
  if (program.empty()) return "";
  // A path is taken as it is given. A bare name is looked for only in the
  // absolute directories of PATH: never in the current directory, which is
  // where uploads arrive.
  if (program.find('/') != std::string::npos)
    return host::IsExistingNonDirectory(program) ? program : "";
  return host::FindInPath(program);
}

}  // namespace sb
