#include <iostream>
#include <string>
#include <vector>

#include "describer/describer_main.h"
#include "describer/describer_run.h"
#include "describer/description_target.h"
#include "describer/options.h"
#include "describer/run_notes.h"
#include "host/entry_kind.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Whatever is there under the name, a dangling link too, is the upload.
  const bool firstNameExists =
      !args.empty() && host::KindOfEntry(args[0]) != host::EntryKind::Missing;
  switch (sb::RequestOf(args, firstNameExists)) {
    case sb::CommandLineRequest::Help:
      std::cout << sb::DescriberUsage;
      return 0;
    case sb::CommandLineRequest::Version:
      std::cout << sb::DescriberVersionLine();
      return 0;
    case sb::CommandLineRequest::Describe:
      break;
  }
  int code = 0;
  {
    sb::DescriberRun run(args);
    // Unattended, no terminal is needed or touched: the screens are drawn
    // into memory only, and nothing waits for a key.
    const bool unattended = run.Args().UnattendedRun();
    sb::StartDescriber();
    code = sb::RunDescriber(run, std::cout, !unattended);
  }
  sb::EndDescriber();
  // After the screen is gone: why an upload failed, for the sysop, and a
  // description that goes to standard output.
  sb::WriteNotes(std::cerr);
  std::cout << sb::StandardOutputDescription();
  std::cout.flush();
  return code;
}
