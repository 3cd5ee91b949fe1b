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
    "      --help    show this help and exit\n"
    "      --version show the version and exit\n"
    "\n"
    "In the window: cursor keys scroll, F1 explains the columns, Esc closes.\n"
    "SORBEL.DAT is read from the directory named by $SORBEL, else from the\n"
    "program's own data directory. NO_COLOR selects the monochrome colours.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--help") {
    std::cout << Usage;
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    std::cout << "nc_sb " << SB_VERSION << "\n";
    return 0;
  }
  if (!args.empty() && (args[0] == "--print" || args[0] == "-p")) {
    std::vector<std::string> files(args.begin() + 1, args.end());
    if (files.empty()) {
      std::cerr << "nc_sb: --print needs at least one FILE\n";
      return 2;
    }
    sb::LoadExtTable();
    sb::RegisterAllReaders();
    int code = sb::PrintFileInfo(files, std::cout, std::cerr);
    sb::ReleaseReaders();
    sb::ExtTable.Release();
    return code;
  }
  sb::StartViewer();
  int code = sb::RunViewer(args, std::cout, true);
  sb::EndViewer();
  return code;
}
