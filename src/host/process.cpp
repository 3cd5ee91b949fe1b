/*
 * Runs a program in a forked child and waits for its end. A pipe tells a failed start from the
 * program's own exit code: the child writes one byte, the error number, when chdir or exec fails,
 * while a successful exec closes the pipe and the parent reads end of file. RunChild reads the
 * pipe, then collects the child, and packs the outcome into one word.
 */
#include "host/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace host {

namespace {

// The child gets descriptors 0 to 2 and nothing else but the pipe that
// reports a failed exec, which closes itself on a successful one.
void CloseOtherDescriptors(int keep) {
  int first = keep + 1;
  // One call closes all above keep, and the loop closes those below it: with keep 5, that is 3 and
  // 4.
  if (::close_range(static_cast<unsigned>(first), ~0U, 0) == 0) {
    for (int fd = 3; fd < keep; ++fd) ::close(fd);
    return;
  }
  long limit = ::sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > 65536) limit = 65536;
  for (int fd = 3; fd < limit; ++fd) {
    if (fd != keep) ::close(fd);
  }
}

[[noreturn]] void StartInChild(const std::string& program, std::vector<char*>& argv,
                               const std::string& workDir, int reportFd) {
  // The pipe can land on 0 to 2 when the parent had one of them closed; it is moved out of the
  // range the program inherits.
  if (reportFd < 3) reportFd = ::fcntl(reportFd, F_DUPFD_CLOEXEC, 3);
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  // Ignored signals stay ignored across exec, so the SIGINT and SIGQUIT that RunChild ignored
  // before the fork must be reset here.
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
    ::sigaction(sig, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int error = 0;
  if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) error = errno;
  if (error == 0) {
    CloseOtherDescriptors(reportFd);
    ::execv(program.c_str(), argv.data());
    error = errno;
  }
  unsigned char code = static_cast<unsigned char>(error == 0 ? 0xFF : error);
  while (::write(reportFd, &code, 1) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

}  // namespace

std::uint16_t RunChild(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workDir) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return static_cast<std::uint16_t>(0x0300 | (errno & 0xFF));

  // Like system(): while the child has the terminal, Ctrl-C and Ctrl-\ end
  // the child, not the program waiting for it.
  struct sigaction ignore = {};
  struct sigaction oldInt = {};
  struct sigaction oldQuit = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);

  std::uint16_t result;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    StartInChild(program, argv, workDir, report[1]);
  }
  ::close(report[1]);
  if (pid < 0) {
    result = static_cast<std::uint16_t>(0x0300 | (errno & 0xFF));
  } else {
    unsigned char code = 0;
    ssize_t got;
    // Ends at a byte or when the last write end closes, so the parent's own had to be closed
    // first.
    while ((got = ::read(report[0], &code, 1)) < 0 && errno == EINTR) {
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The byte comes before the status, because a failed start also exits with 127. ENOENT (2)
    // gives 0302h, an end by SIGKILL (9) 0109h, exit code 3 0003h.
    if (got == 1)
      result = static_cast<std::uint16_t>(0x0300 | code);
    else if (WIFSIGNALED(status))
      result = static_cast<std::uint16_t>(0x0100 | (WTERMSIG(status) & 0xFF));
    else
      result = static_cast<std::uint16_t>(WEXITSTATUS(status) & 0xFF);
  }
  ::close(report[0]);

  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  return result;
}

}  // namespace host
