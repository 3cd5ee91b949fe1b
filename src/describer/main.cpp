#include <iostream>
#include <string>
#include <vector>

#include "describer/describer_main.h"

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
  return code;
}
