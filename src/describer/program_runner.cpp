#include "describer/program_runner.h"

#include "common/short_string.h"
#include "describer/options.h"
#include "host/file_ops.h"
#include "host/process.h"
#include "host/system.h"
#include "tui/session.h"

namespace sb {

namespace {
constexpr std::size_t EnvNameMax = 31;
}

RunResult ExecuteProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir) {
  if (!host::IsExistingNonDirectory(program)) return RunMissingProgram;
  // The program is named from the describer's current directory; the child
  // may start in another one.
  std::string full = host::FullPath(program);
  // The child's output shows on the normal screen; ours is drawn again after.
  LeaveScreen();
  RunResult result = host::RunChild(full, args, workDir);
  ReturnToScreen();
  return result;
}

bool RunProgram(const std::string& program, const std::vector<std::string>& args,
                std::uint16_t expected, const std::string& workDir) {
  return ExecuteProgram(program, args, workDir) == expected;
}

std::vector<std::string> SplitAtBlanks(std::string_view tail) {
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < tail.size()) {
    std::size_t blank = tail.find(' ', start);
    if (blank == std::string_view::npos) blank = tail.size();
    if (blank > start) args.emplace_back(tail.substr(start, blank - start));
    start = blank + 1;
  }
  return args;
}

std::string GetEnvVar(std::string_view name) {
  return host::GetEnv(UpperCased(CutTo(name, EnvNameMax)));
}

}  // namespace sb
