#include "describer/unpacker_table.h"

#include <optional>

#include "common/helpers.h"
#include "describer/options.h"
#include "describer/program_runner.h"
#include "host/byte_source.h"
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

bool ReadExitCode(std::string_view text, std::uint16_t& code) {
  std::optional<unsigned> value = DecimalValue<unsigned>(text);
  if (text.size() > 3 || !value || *value > 255) return false;
  code = static_cast<std::uint16_t>(*value);
  return true;
}

}  // namespace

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
  table = {};
  for (const BuiltIn& unpacker : dosUnpackers)
    table[ArchiveKindIndex(unpacker.kind)] = {unpacker.program, unpacker.flatTemplate, 0};
  table.VendInfo = {"PKUNZIP.EXE", "-o $F", 0};
}

void InitUnpackerTable(UnpackerTable& table, UnpackLimits& limits) {
  SetBuiltInUnpackers(table);
  limits = UnpackLimits{};
  std::string path = host::FindSettingsFile(UnpackerFileName, ExtTableDir());
  LoadUnpackerFile(table, limits, path, IsShippedUnpackerFile(path));
  ApplyLimitEnvironment(limits);
}

bool IsShippedUnpackerFile(const std::string& path) {
  return !path.empty() && host::GetEnv("SORBEL").empty() &&
         path == host::ProgramDataDir() + UnpackerFileName;
}

void LoadUnpackerFile(UnpackerTable& table, UnpackLimits& limits, const std::string& path,
                      bool shipped) {
  LoadUnpackerFile(table, limits, host::ByteSource::File(path), shipped);
}

void LoadUnpackerFile(UnpackerTable& table, UnpackLimits& limits, const host::ByteSource& file,
                      bool shipped) {
  host::TextReader reader;
  if (!reader.Open(file)) return;
  std::string line;
  while (reader.ReadLine(line, UnpackerLineMax + 1))
    ApplyUnpackerLine(table, limits, line, shipped);
}

bool ApplyUnpackerLine(UnpackerTable& table, UnpackLimits& limits, std::string_view text,
                       bool shipped) {
  if (text.empty() || text[0] == ':' || text.size() > UnpackerLineMax) return false;
  if (ApplyLimitLine(limits, text)) return true;
  std::string line(text);
  for (char& c : line) {
    if (c == '\t') c = ' ';
  }
  std::string_view rest = line;
  std::string_view row = NextField(rest);
  std::string_view exitCode = NextField(rest);
  std::string_view program = NextField(rest);
  std::size_t start = rest.find_first_not_of(' ');
  std::string flatTemplate = TrimRight(start == std::string_view::npos ? "" : rest.substr(start));

  UnpackerEntry entry;
  if (program.empty() || !ReadExitCode(exitCode, entry.ExpectedExit)) return false;
  if (flatTemplate.size() > FlatTemplateMax || flatTemplate.find("$F") == std::string::npos)
    return false;
  entry.Program = program;
  entry.FlatTemplate = flatTemplate;
  entry.FromFile = true;
  entry.Shipped = shipped;

  if (UpperCased(row) == "VENDINFO") {
    table.VendInfo = entry;
    return true;
  }
  // A kind's name, or the number that has always stood for it.
  const ReaderKind* kind = ArchiveKindNamed(row);
  std::uint16_t number = 0;
  if (kind == nullptr && ReadExitCode(row, number)) kind = ArchiveKindOfRow(number);
  if (kind == nullptr) return false;
  table[ArchiveKindIndex(*kind)] = entry;
  return true;
}

std::vector<std::string> BuildArguments(std::string_view flatTemplate, std::string_view archive,
                                        std::string_view directory) {
  std::vector<std::string> args = SplitAtBlanks(flatTemplate);
  bool archiveDone = false;
  bool directoryDone = false;
  for (std::string& arg : args) {
    std::string built;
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
  if (link_.Make(unpackDirFd, archive, LinkName)) path_ = link_.Path();
}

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
