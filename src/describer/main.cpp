#include <iostream>
#include <string>
#include <vector>

#include "describer/describer_main.h"
#include "describer/run_notes.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--help") {
    std::cout << sb::DescriberUsage;
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    std::cout << sb::DescriberVersionLine();
    return 0;
  }
  sb::StartDescriber();
  int code = sb::RunDescriber(args, std::cout, true);
  sb::EndDescriber();
  // After the screen is gone: why an upload failed, for the sysop.
  sb::WriteNotes(std::cerr);
  return code;
}
