#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_registry.h"
#include "common/terminal_name.h"
#include "host/checked_build.h"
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
    "                        output for each FILE, without a terminal\n"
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
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "Each of the options after --print implies it. Options come before the\n"
    "files; -- ends them, so that a file whose name starts with - is reached\n"
    "after -- (or as ./-name). The exit code is 0 when every file was examined,\n"
    "1 when one was missing or could not be read, 2 for a wrong command line.\n"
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
enum : int { FilesFromOption = 256, JsonOption, ProgressOption, NoProgressOption, SummaryOption };

}  // namespace

int main(int argc, char** argv) {
  static const option Options[] = {
      {"help", no_argument, nullptr, 'h'},
      {"print", no_argument, nullptr, 'p'},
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
      {nullptr, 0, nullptr, 0},
  };
  bool print = false;
  sb::CollectOptions collect;
  std::string filesFrom;
  bool hasFilesFrom = false;
  // "+": the options come first, as in the synopsis; every word after the
  // first operand is an operand, so a file list never turns into options.
  // getopt's own messages are replaced by ours.
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, "+hprL0j:", Options, nullptr)) != -1;) {
    switch (option) {
      case 'h':
        Say(Usage);
        return 0;
      case 'V':
        Say("nc_sb " SB_VERSION "\n");
        return 0;
      case 'p':
        print = true;
        break;
      case 'r':
        print = collect.Recursive = true;
        break;
      case 'L':
        print = collect.FollowLinks = true;
        break;
      case FilesFromOption:
        print = hasFilesFrom = true;
        filesFrom = optarg;
        break;
      case '0':
        print = collect.NulNames = true;
        break;
      case JsonOption:
        print = collect.Json = true;
        break;
      case 'j': {
        print = true;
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
        print = true;
        collect.Progress = sb::ProgressMode::On;
        break;
      case NoProgressOption:
        print = true;
        collect.Progress = sb::ProgressMode::Off;
        break;
      case SummaryOption:
        print = collect.Summary = true;
        break;
      default: {
        std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        if (optopt != 0 && word.rfind("--", 0) != 0) word = std::string("-") + char(optopt);
        if (optopt == 'j' || word == "--jobs" || word == "--files-from") {
          Complain("nc_sb: option '" + sb::TerminalName(word) + "' needs a value\n" + UsageLines);
        } else {
          Complain("nc_sb: unknown option '" + sb::TerminalName(word) + "'\n" + UsageLines);
        }
        return 2;
      }
    }
  }
  std::vector<std::string> operands(argv + optind, argv + argc);
  if (print) {
    if (operands.empty() && !hasFilesFrom) {
      Complain("nc_sb: --print needs at least one FILE\n");
      return 2;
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
          Complain("nc_sb: cannot read the list " + sb::TerminalName(filesFrom) + "\n");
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
  int code = sb::RunViewer(operands, text, true);
  sb::EndViewer();
  Say(text.view());
  return code;
}
