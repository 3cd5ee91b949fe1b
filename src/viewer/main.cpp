#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_registry.h"
#include "common/terminal_name.h"
#include "host/checked_build.h"
#include "host/dir_walk.h"
#include "host/fd_input.h"
#include "host/stream_out.h"
#include "ident/ext_table.h"
#include "viewer/collection.h"
#include "viewer/viewer_main.h"

namespace {

constexpr const char* Usage =
    "Usage: nc_sb FILESPEC\n"
    "       nc_sb --print [OPTION]... FILE...\n"
    "Show what a file is: an archive's members and properties, or a few lines\n"
    "that describe any other file.\n"
    "\n"
    "  -p, --print           write the information window's lines to standard\n"
    "                        output for each FILE, without a terminal; a FILE\n"
    "                        of - is standard input (a pipe or a file), shown as -\n"
    "  -b, --brief           one line for each FILE, \"NAME: what it is\": its\n"
    "                        description's first line, or \"ZIP archive, 12 members\"\n"
    "  -r, --recursive       walk each directory FILE, its entries sorted by name\n"
    "  -L, --follow          follow the symbolic links met in a walk\n"
    "      --files-from=LIST read more names from the file LIST (- for standard\n"
    "                        input), one a line\n"
    "  -0, --null            the names in LIST end in NUL bytes, not line ends\n"
    "      --json            one JSON object per file (JSON Lines), see nc_sb(1)\n"
    "  -j, --jobs=N          examine files on N threads (default: one for each\n"
    "                        online processor); the output keeps the files' order\n"
    "      --progress        show how far a run is on standard error while it is a\n"
    "                        terminal, also when standard output is one\n"
    "      --no-progress     never show it\n"
    "      --summary         at the end, count the files of each kind on standard\n"
    "                        error (with --json: a last object on standard output)\n"
    "  -t, --test            decode every member of an archive and compare its\n"
    "                        check value: the window, --print and --json say how\n"
    "                        each member and archive came through\n"
    "      --max-member-bytes=N  test no member that makes more than N bytes\n"
    "                        (default 4 GiB); implies --test\n"
    "      --max-ratio=N     nor one that makes more than N bytes for each packed\n"
    "                        byte, past its first MiB (default 20000); implies --test\n"
    "      --max-dictionary=N  decode no member whose method asks for a window\n"
    "                        or dictionary over N bytes (default 256 MiB)\n"
    "  -z, --deep            examine every member of an archive as a file, in\n"
    "                        memory, and the members of a member that is an\n"
    "                        archive; implies --test\n"
    "      --depth=N         --deep down to N archives inside (default 4)\n"
    "      --deep-bytes=N    --deep decodes at most N bytes inside one file\n"
    "                        (default 256 MiB)\n"
    "      --deep-members=N  and examines at most N members (default 100000)\n"
    "      --deep-seconds=N  and spends at most N seconds on it (default 60)\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "Each of the options after --print implies it. Options come before the\n"
    "files; -- ends them, so that a file whose name starts with - is reached\n"
    "after -- (or as ./-name). The exit code is 0 when every file was examined,\n"
    "1 when one was missing or could not be read, 2 for a wrong command line;\n"
    "each such file is named on standard error with the system's reason.\n"
    "With --test it is also 1 when a member failed (bad CRC, damaged, cut\n"
    "short), and 3 when none failed but some could not be tested (unsupported\n"
    "method, encrypted, over the limits).\n"
    "Names are shown with their control bytes escaped (\\e, \\n, \\xNN).\n"
    "\n"
    "In the window: cursor keys scroll, F1 explains the columns, Esc closes.\n"
    "SORBEL.DAT is read from the directory named by $SORBEL, else from the\n"
    "program's own data directory. NO_COLOR selects the monochrome colours.\n";

// The synopsis alone, for a command line that is wrong.
constexpr const char* UsageLines =
    "Usage: nc_sb FILESPEC\n"
    "       nc_sb --print [OPTION]... FILE...\n";

// The program writes through its descriptors and never includes <iostream>:
// the standard streams' set-up at every start would cost more than a small
// file's whole examination.
void Say(std::string_view text) {
  host::WriteAll(1, text);
}
void Complain(std::string_view text) {
  host::WriteAll(2, text);
}

// More threads than this gain nothing on any machine of today.
constexpr unsigned long MaxJobs = 1024;

// Long options without a short one.
enum : int {
  FilesFromOption = 256,
  JsonOption,
  ProgressOption,
  NoProgressOption,
  SummaryOption,
  MaxMemberBytesOption,
  MaxRatioOption,
  MaxDictionaryOption,
  DepthOption,
  DeepBytesOption,
  DeepMembersOption,
  DeepSecondsOption,
};

// A --deep archive inside archives may be no deeper than this.
constexpr std::uint64_t MaxDepth = 64;

// A limit of --test: a positive number of at most 19 digits, with an
// optional K, M or G (binary); nothing where it is none.
std::optional<std::uint64_t> LimitValue(const char* text) {
  if (*text < '0' || *text > '9') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || value == 0) return std::nullopt;
  unsigned shift = 0;
  if (*end == 'K' || *end == 'k') shift = 10;
  if (*end == 'M' || *end == 'm') shift = 20;
  if (*end == 'G' || *end == 'g') shift = 30;
  if (shift != 0) ++end;
  if (*end != '\0' || value > (std::numeric_limits<std::uint64_t>::max() >> shift))
    return std::nullopt;
  return std::uint64_t{value} << shift;
}

}  // namespace

int main(int argc, char** argv) {
  static const option Options[] = {
      {"help", no_argument, nullptr, 'h'},
      {"print", no_argument, nullptr, 'p'},
      {"brief", no_argument, nullptr, 'b'},
      {"version", no_argument, nullptr, 'V'},
      {"recursive", no_argument, nullptr, 'r'},
      {"follow", no_argument, nullptr, 'L'},
      {"files-from", required_argument, nullptr, FilesFromOption},
      {"null", no_argument, nullptr, '0'},
      {"json", no_argument, nullptr, JsonOption},
      {"jobs", required_argument, nullptr, 'j'},
      {"progress", no_argument, nullptr, ProgressOption},
      {"no-progress", no_argument, nullptr, NoProgressOption},
      {"summary", no_argument, nullptr, SummaryOption},
      {"test", no_argument, nullptr, 't'},
      {"max-member-bytes", required_argument, nullptr, MaxMemberBytesOption},
      {"max-ratio", required_argument, nullptr, MaxRatioOption},
      {"max-dictionary", required_argument, nullptr, MaxDictionaryOption},
      {"deep", no_argument, nullptr, 'z'},
      {"depth", required_argument, nullptr, DepthOption},
      {"deep-bytes", required_argument, nullptr, DeepBytesOption},
      {"deep-members", required_argument, nullptr, DeepMembersOption},
      {"deep-seconds", required_argument, nullptr, DeepSecondsOption},
      {nullptr, 0, nullptr, 0},
  };
  bool print = false;
  sb::CollectOptions collect;
  // --test is the same for the window and for --print.
  std::optional<sb::decode::Limits> test;
  std::string filesFrom;
  bool hasFilesFrom = false;
  // The first option that asked for --print, as its messages name it.
  const char* printBy = nullptr;
  auto asks = [&print, &printBy](const char* name) {
    if (printBy == nullptr) printBy = name;
    print = true;
  };
  // "+": the options come first, as in the synopsis; every word after the
  // first operand is an operand, so a file list never turns into options.
  // getopt's own messages are replaced by ours.
  opterr = 0;
  for (;;) {
    // Where the word that getopt looks at stands: a run of short options
    // ("-rj4") is one word that it takes a letter at a time.
    int wordAt = optind;
    int option = getopt_long(argc, argv, "+hpbrL0tzj:", Options, nullptr);
    if (option == -1) break;
    switch (option) {
      case 'h':
        Say(Usage);
        return 0;
      case 'V':
        Say("nc_sb " SB_VERSION "\n");
        return 0;
      case 'p':
        asks("--print");
        break;
      case 'b':
        asks("--brief");
        collect.Brief = true;
        break;
      case 'r':
        asks("--recursive");
        collect.Recursive = true;
        break;
      case 'L':
        asks("--follow");
        collect.FollowLinks = true;
        break;
      case FilesFromOption:
        asks("--files-from");
        hasFilesFrom = true;
        filesFrom = optarg;
        break;
      case '0':
        asks("--null");
        collect.NulNames = true;
        break;
      case JsonOption:
        asks("--json");
        collect.Json = true;
        break;
      case 'j': {
        asks("--jobs");
        char* end = nullptr;
        unsigned long jobs = std::strtoul(optarg, &end, 10);
        if (*optarg < '0' || *optarg > '9' || *end != '\0' || jobs < 1 || jobs > MaxJobs) {
          Complain("nc_sb: --jobs needs a number from 1 to " + std::to_string(MaxJobs) + ", not '" +
                   sb::TerminalName(optarg) + "'\n" + UsageLines);
          return 2;
        }
        collect.Jobs = static_cast<unsigned>(jobs);
        break;
      }
      case ProgressOption:
        asks("--progress");
        collect.Progress = sb::ProgressMode::On;
        break;
      case NoProgressOption:
        asks("--no-progress");
        collect.Progress = sb::ProgressMode::Off;
        break;
      case SummaryOption:
        asks("--summary");
        collect.Summary = true;
        break;
      case 't':
        if (!test) test.emplace();
        break;
      case 'z':
        print = true;
        if (!collect.Deep) collect.Deep.emplace();
        if (!test) test.emplace();
        break;
      case DepthOption:
      case DeepBytesOption:
      case DeepMembersOption:
      case DeepSecondsOption: {
        std::optional<std::uint64_t> value = LimitValue(optarg);
        const char* name = option == DepthOption         ? "--depth"
                           : option == DeepBytesOption   ? "--deep-bytes"
                           : option == DeepMembersOption ? "--deep-members"
                                                         : "--deep-seconds";
        if (!value || (option == DepthOption && *value > MaxDepth) ||
            (option == DeepSecondsOption && *value > 1000000)) {
          Complain(std::string("nc_sb: ") + name + " needs a positive number" +
                   (option == DepthOption ? " up to " + std::to_string(MaxDepth) : "") + ", not '" +
                   sb::TerminalName(optarg) + "'\n" + UsageLines);
          return 2;
        }
        print = true;
        if (!collect.Deep) collect.Deep.emplace();
        if (!test) test.emplace();
        if (option == DepthOption) collect.Deep->Depth = static_cast<unsigned>(*value);
        if (option == DeepBytesOption) collect.Deep->Bytes = *value;
        if (option == DeepMembersOption) collect.Deep->Members = *value;
        if (option == DeepSecondsOption) collect.Deep->Milliseconds = *value * 1000;
        break;
      }
      case MaxMemberBytesOption:
      case MaxDictionaryOption:
      case MaxRatioOption: {
        std::optional<std::uint64_t> value = LimitValue(optarg);
        const char* name = option == MaxRatioOption        ? "--max-ratio"
                           : option == MaxDictionaryOption ? "--max-dictionary"
                                                           : "--max-member-bytes";
        if (!value) {
          Complain(std::string("nc_sb: ") + name + " needs a positive number, not '" +
                   sb::TerminalName(optarg) + "'\n" + UsageLines);
          return 2;
        }
        if (!test) test.emplace();
        if (option == MaxRatioOption) {
          test->maxRatio = *value;
        } else if (option == MaxDictionaryOption) {
          test->maxDictionary = *value;
        } else {
          test->maxOutput = *value;
        }
        break;
      }
      default: {
        // getopt has moved on past a word that it finished, and stays at
        // one that it is in the middle of.
        int at = optind > wordAt ? optind - 1 : optind;
        std::string word = at > 0 && at < argc ? argv[at] : "";
        bool longOption = word.rfind("--", 0) == 0;
        std::string name =
            longOption ? word.substr(0, word.find('=')) : std::string("-") + char(optopt);
        if (optopt == 'j' || optopt == FilesFromOption || optopt == MaxMemberBytesOption ||
            optopt == MaxRatioOption || optopt == MaxDictionaryOption || optopt == DepthOption ||
            optopt == DeepBytesOption || optopt == DeepMembersOption ||
            optopt == DeepSecondsOption) {
          Complain("nc_sb: option '" + sb::TerminalName(name) + "' needs a value\n" + UsageLines);
        } else if (longOption && optopt != 0) {
          Complain("nc_sb: option '" + sb::TerminalName(name) + "' takes no value\n" + UsageLines);
        } else if (longOption || optopt == 0 || word.size() < 2 || word[1] == optopt) {
          // "-xyz" is told whole: it may be a long option with one dash.
          Complain("nc_sb: unknown option '" + sb::TerminalName(word) + "'\n" + UsageLines);
        } else {
          Complain("nc_sb: unknown option '" + sb::TerminalName(name) + "' in '" +
                   sb::TerminalName(word) + "'\n" + UsageLines);
        }
        return 2;
      }
    }
  }
  std::vector<std::string> operands(argv + optind, argv + argc);
  if (print) {
    if (operands.empty() && !hasFilesFrom) {
      Complain(std::string("nc_sb: ") + printBy +
               " needs a FILE to examine (- for standard input) or --files-from=LIST\n" +
               UsageLines);
      return 2;
    }
    if (collect.Brief && collect.Json) {
      Complain(std::string("nc_sb: --brief and --json cannot be given together\n") + UsageLines);
      return 2;
    }
    if (collect.Brief && collect.Deep) {
      Complain(std::string("nc_sb: --brief and --deep cannot be given together\n") + UsageLines);
      return 2;
    }
    if (hasFilesFrom && filesFrom == "-") {
      for (const std::string& operand : operands) {
        if (operand != "-") continue;
        Complain("nc_sb: standard input cannot be both the list (--files-from=-) and a FILE (-)\n" +
                 std::string(UsageLines));
        return 2;
      }
    }
    // Streams only for a list: each costs the locale's set-up.
    std::unique_ptr<host::FdInputBuffer> standardInput;
    std::unique_ptr<std::istream> list;
    if (hasFilesFrom) {
      if (filesFrom == "-") {
        standardInput = std::make_unique<host::FdInputBuffer>(0);
        list = std::make_unique<std::istream>(standardInput.get());
      } else {
        auto file = std::make_unique<std::ifstream>(filesFrom, std::ios::binary);
        if (!*file) {
          std::string why = host::OpenError(filesFrom);
          Complain("nc_sb: cannot read the list " + sb::TerminalName(filesFrom) +
                   (why.empty() ? "" : ": " + why) + "\n");
          return 2;
        }
        list = std::move(file);
      }
      collect.NameList = list.get();
      collect.NameListName = filesFrom;
    }
    // One named file is examined on one thread, however many there are:
    // asking the system for their number costs a file manager's start.
    if (collect.Jobs == 0 && operands.size() == 1 && !collect.Recursive && !hasFilesFrom)
      collect.Jobs = 1;
    // Only a file that no kind recognises is described by its extension.
    sb::LoadExtTableOnFirstUse();
    collect.Test = test;
    // A closed standard input stays closed for a FILE "-": its number goes
    // to the first file that the run opens.
    if (::fcntl(0, F_GETFD) < 0) collect.InputDescriptor = -1;
    sb::StandardSink sink;
    int code = sb::PrintCollection(operands, collect, sink);
    // Everything is written: the process's memory goes with it, without
    // the tables and readers freed one by one, as a file manager starts the
    // viewer once for every file. The checkers' builds end as usual, so
    // that they see what was left.
    if constexpr (!host::AddressSanitizer && !host::ThreadSanitizer) {
      std::fflush(nullptr);
      ::_exit(code);
    }
    sb::ReleaseReaders();
    sb::ExtTable.Release();
    return code;
  }
  sb::StartViewer();
  // The window's run writes to standard output only the help text, which
  // goes out when the run ends.
  std::ostringstream text;
  int code = sb::RunViewer(operands, text, true, test ? &*test : nullptr);
  sb::EndViewer();
  Say(text.view());
  return code;
}
