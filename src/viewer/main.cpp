#include <getopt.h>

#include <iostream>
#include <string>
#include <vector>

#include "archive/archive_registry.h"
#include "archive/reader_table.h"
#include "ident/ext_table.h"
#include "viewer/print_mode.h"
#include "viewer/viewer_main.h"

namespace {

constexpr const char* Usage =
    "Usage: nc_sb FILESPEC\n"
    "       nc_sb --print FILE...\n"
    "Show what a file is: an archive's members and properties, or a few lines\n"
    "that describe any other file.\n"
    "\n"
    "  -p, --print   write the information window's lines to standard output\n"
    "                for each FILE, without a terminal\n"
    "  -h, --help    show this help and exit\n"
    "      --version show the version and exit\n"
    "\n"
    "Options come before the files; -- ends them, so that a file whose name\n"
    "starts with - is reached after -- (or as ./-name).\n"
    "\n"
    "In the window: cursor keys scroll, F1 explains the columns, Esc closes.\n"
    "SORBEL.DAT is read from the directory named by $SORBEL, else from the\n"
    "program's own data directory. NO_COLOR selects the monochrome colours.\n";

// The synopsis alone, for a command line that is wrong.
constexpr const char* UsageLines =
    "Usage: nc_sb FILESPEC\n"
    "       nc_sb --print FILE...\n";

}  // namespace

int main(int argc, char** argv) {
  static const option Options[] = {
      {"help", no_argument, nullptr, 'h'},
      {"print", no_argument, nullptr, 'p'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  bool print = false;
  // "+": the options come first, as in the synopsis; every word after the
  // first operand is an operand, so a file list never turns into options.
  // getopt's own messages are replaced by ours.
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, "+hp", Options, nullptr)) != -1;) {
    switch (option) {
      case 'h':
        std::cout << Usage;
        return 0;
      case 'V':
        std::cout << "nc_sb " << SB_VERSION << "\n";
        return 0;
      case 'p':
        print = true;
        break;
      default: {
        std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        if (optopt != 0 && word.rfind("--", 0) != 0) word = std::string("-") + char(optopt);
        std::cerr << "nc_sb: unknown option '" << word << "'\n" << UsageLines;
        return 2;
      }
    }
  }
  std::vector<std::string> operands(argv + optind, argv + argc);
  if (print) {
    if (operands.empty()) {
      std::cerr << "nc_sb: --print needs at least one FILE\n";
      return 2;
    }
    sb::LoadExtTable();
    sb::RegisterAllReaders();
    int code = sb::PrintFileInfo(operands, std::cout, std::cerr);
    sb::ReleaseReaders();
    sb::ExtTable.Release();
    return code;
  }
  sb::StartViewer();
  int code = sb::RunViewer(operands, std::cout, true);
  sb::EndViewer();
  return code;
}
