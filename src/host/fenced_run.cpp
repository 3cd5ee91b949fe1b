#include "host/fenced_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>

#include "host/file_ops.h"
#include "host/private_dir.h"
#include "host/seccomp_arch.h"
#include "host/system.h"

namespace host {

namespace {

constexpr int PollMs = 50;
constexpr int CheckEveryMs = 200;
// The threads the child may add to those the user runs already (jlha's
// Java starts about twenty).
constexpr rlim_t ExtraTasks = 64;
// Descriptors of the child: the sandbox's working directory, input and
// seccomp filter.
constexpr int ChildWorkFd = 3;
constexpr int ChildInputFd = 4;
constexpr int ChildFilterFd = 5;
constexpr int FirstFreeFd = 6;
constexpr std::size_t ReadChunk = 4096;
constexpr std::size_t StatusMax = 4096;
constexpr std::size_t ProbeWordsKept = 300;

// Hard links are made to do nothing and succeed: an unpacker that meets a
// member stored as a link to an earlier one goes on, and the file keeps the
// name it was unpacked under first. Without the sandbox the filter is the
// fence: symbolic links and special files fail with EPERM, and any other
// system-call convention than the program's own ends the process. In the
// sandbox they are its to make (the tree check removes them afterwards),
// and a program of another convention passes unfiltered.
class LinkFilter {
 public:
  explicit LinkFilter(bool fence) {
    Add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    Add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FilterArch, 1, 0));
    Add(BPF_STMT(BPF_RET | BPF_K, fence ? SECCOMP_RET_KILL_PROCESS : SECCOMP_RET_ALLOW));
    Add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#if defined(__x86_64__)
    // The x32 calls share the architecture and set this bit.
    Add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1));
    Add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
#endif
    const long hardLinks[] = {
#ifdef __NR_link
        __NR_link,
#endif
        __NR_linkat,
    };
    for (long nr : hardLinks) Return(nr, SECCOMP_RET_ERRNO | 0);
    if (fence) {
      const long refused[] = {
#ifdef __NR_symlink
          __NR_symlink,
#endif
#ifdef __NR_mknod
          __NR_mknod,
#endif
          __NR_symlinkat,
          __NR_mknodat,
      };
      for (long nr : refused) Return(nr, SECCOMP_RET_ERRNO | EPERM);
    }
    Add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
  // In the child, before exec.
  bool Apply() {
    sock_fprog program = {static_cast<unsigned short>(count_), code_};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
  }
  // The program as bubblewrap's --seccomp reads it.
  const void* Code() const {
    return code_;
  }
  std::size_t Bytes() const {
    return count_ * sizeof(sock_filter);
  }

 private:
  void Return(long nr, std::uint32_t action) {
    Add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 1));
    Add(BPF_STMT(BPF_RET | BPF_K, action));
  }
  void Add(sock_filter instruction) {
    if (count_ < std::size(code_)) code_[count_++] = instruction;
  }
  sock_filter code_[32] = {};
  std::size_t count_ = 0;
};

// The number after "name:" in a /proc status text (its first, for Uid:).
bool StatusNumber(std::string_view status, std::string_view name, unsigned long& value) {
  for (std::size_t at = 0; at < status.size();) {
    std::size_t end = status.find('\n', at);
    if (end == std::string_view::npos) end = status.size();
    std::string_view line = status.substr(at, end - at);
    at = end + 1;
    if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0 ||
        line[name.size()] != ':')
      continue;
    std::size_t digit = line.find_first_not_of(" \t", name.size() + 1);
    if (digit == std::string_view::npos || line[digit] < '0' || line[digit] > '9') return false;
    value = 0;
    for (; digit < line.size() && line[digit] >= '0' && line[digit] <= '9'; ++digit)
      value = value * 10 + static_cast<unsigned long>(line[digit] - '0');
    return true;
  }
  return false;
}

// How many threads the user's processes run now: the kernel's limit on
// processes counts every thread of the real user, not the processes.
rlim_t TasksOfUser() {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  rlim_t count = 0;
  const unsigned long uid = ::getuid();
  char status[StatusMax];
  while (dirent* item = ::readdir(proc)) {
    if (item->d_name[0] < '0' || item->d_name[0] > '9') continue;
    std::string path = std::string(item->d_name) + "/status";
    int fd = ::openat(::dirfd(proc), path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t got = ::read(fd, status, sizeof status);
    ::close(fd);
    if (got <= 0) continue;
    std::string_view text(status, static_cast<std::size_t>(got));
    unsigned long owner = 0;
    unsigned long threads = 0;
    if (StatusNumber(text, "Uid", owner) && owner == uid)
      count += StatusNumber(text, "Threads", threads) ? threads : 1;
  }
  ::closedir(proc);
  return count;
}

void SetLimit(int resource, rlim_t soft, rlim_t hard) {
  struct rlimit limit = {soft, hard};
  struct rlimit old;
  // Never above the hard limit that is set already: that would fail.
  if (::getrlimit(resource, &old) == 0 && old.rlim_max != RLIM_INFINITY) {
    if (limit.rlim_max > old.rlim_max) limit.rlim_max = old.rlim_max;
    if (limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
  }
  ::setrlimit(resource, &limit);
}

void SetLimit(int resource, rlim_t value) {
  SetLimit(resource, value, value);
}

void CloseFrom(int first, int keep) {
  long limit = ::sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > 65536) limit = 65536;
  // With first 3 and keep 16 this closes 3 to 15, and the rest goes on from 17. The loop at the
  // end does the work when close_range is not available.
  if (keep > first) {
    for (int fd = first; fd < keep; ++fd) ::close(fd);
    first = keep + 1;
  }
  if (::close_range(static_cast<unsigned>(first), ~0U, 0) == 0) return;
  for (int fd = first; fd < limit; ++fd)
    if (fd != keep) ::close(fd);
}

struct ChildPlan {
  const char* program;
  char* const* argv;
  int workFd;
  int inputFd;
  int outputFd;
  int reportFd;
  int filterFd;
  bool sandbox;
  pid_t parent;
  rlim_t fileBytes;
  rlim_t cpuSeconds;
  rlim_t processes;
  LinkFilter* filter;
};

[[noreturn]] void Fail(int reportFd, int error) {
  // The parent gets the error as one byte, ENOENT (2) arriving as 0x0302 in the result. _exit
  // leaves out the exit handlers and buffered output inherited from the parent.
  unsigned char code = static_cast<unsigned char>(error == 0 ? 0xFF : error);
  while (::write(reportFd, &code, 1) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

[[noreturn]] void StartChild(const ChildPlan& plan) {
  ::setsid();
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before the prctl above, its death signal will never come; a changed parent
  // process shows that.
  if (::getppid() != plan.parent) ::_exit(127);
  // Ignored signals and the signal mask survive exec, so both are put back to the defaults for the
  // new program.
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD,
                  SIGXFSZ, SIGXCPU})
    ::sigaction(sig, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  // Out of the way of the numbers they are given below.
  int report = ::fcntl(plan.reportFd, F_DUPFD_CLOEXEC, 16);
  int work = ::fcntl(plan.workFd, F_DUPFD_CLOEXEC, 16);
  int input = plan.inputFd >= 0 ? ::fcntl(plan.inputFd, F_DUPFD_CLOEXEC, 16) : -1;
  int output = ::fcntl(plan.outputFd, F_DUPFD_CLOEXEC, 16);
  int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (report < 0) ::_exit(127);
  int filter = plan.filterFd >= 0 ? ::fcntl(plan.filterFd, F_DUPFD_CLOEXEC, 16) : -1;
  if (work < 0 || output < 0 || null < 0 || (plan.inputFd >= 0 && input < 0) ||
      (plan.filterFd >= 0 && filter < 0))
    Fail(report, errno);
  if (::dup2(null, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0) Fail(report, errno);
  if (::fchdir(work) != 0) Fail(report, errno);
  if (plan.sandbox) {
    if (::dup2(work, ChildWorkFd) < 0) Fail(report, errno);
    if (input >= 0 ? ::dup2(input, ChildInputFd) < 0 : ::close(ChildInputFd) != 0 && errno != EBADF)
      Fail(report, errno);
    if (filter >= 0 ? ::dup2(filter, ChildFilterFd) < 0
                    : ::close(ChildFilterFd) != 0 && errno != EBADF)
      Fail(report, errno);
  }
  if (plan.fileBytes > 0) SetLimit(RLIMIT_FSIZE, plan.fileBytes);
  // At the limit SIGXCPU, which tells the limit from any other end also
  // where only an exit code comes back (bubblewrap's 128 + the signal); a
  // second later SIGKILL for a program that ignores it.
  if (plan.cpuSeconds > 0) SetLimit(RLIMIT_CPU, plan.cpuSeconds, plan.cpuSeconds + 1);
  SetLimit(RLIMIT_NPROC, plan.processes);
  SetLimit(RLIMIT_CORE, 0);
  if (!plan.sandbox && !plan.filter->Apply()) Fail(report, errno);
  CloseFrom(plan.sandbox ? FirstFreeFd : 3, report);
  ::execv(plan.program, plan.argv);
  Fail(report, errno);
}

// A steady clock, so setting the system time neither shortens nor extends a time limit.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void KeepEnd(std::string& output, std::size_t kept) {
  if (output.size() > kept) output.erase(0, output.size() - kept);
}

// Reads what is there; false at the end of the output.
bool ReadOutput(int fd, std::string& output, std::size_t kept) {
  char chunk[ReadChunk];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    // The descriptor is non-blocking: EAGAIN means that nothing more is there for now, while any
    // other error counts as the end.
    if (got < 0) return errno == EAGAIN;
    if (got == 0) return false;
    output.append(chunk, static_cast<std::size_t>(got));
    // Trimming only past twice the kept size saves moving the text for every chunk. With kept at
    // 1000, it grows beyond 6096 bytes before it is cut back to 1000; RunFenced makes the final
    // cut.
    if (output.size() > 2 * kept + ReadChunk) KeepEnd(output, kept);
  }
}

// The group exists only once the child has called setsid, so the process is also killed by its own
// number.
void KillGroup(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

}  // namespace

std::vector<std::string> SandboxArguments(int workFd, int inputFd, int filterFd,
                                          const std::string& program) {
  std::vector<std::string> args = {"--ro-bind",
                                   "/",
                                   "/",
                                   "--dev",
                                   "/dev",
                                   "--proc",
                                   "/proc",
                                   "--tmpfs",
                                   "/tmp",
                                   "--bind-fd",
                                   std::to_string(workFd),
                                   SandboxWork};
  if (inputFd >= 0) {
    args.insert(args.end(), {"--ro-bind-fd", std::to_string(inputFd), SandboxInput});
  }
  if (filterFd >= 0) args.insert(args.end(), {"--seccomp", std::to_string(filterFd)});
  // The program itself may lie below /tmp (as the tests' own do), which the
  // sandbox hides.
  std::string name = program.substr(program.rfind('/') + 1);
  std::string inside = "/tmp/sb/bin/" + name;
  args.insert(args.end(),
              {"--ro-bind", program, inside, "--chdir", SandboxWork, "--unshare-all",
               "--die-with-parent", "--new-session", "--cap-drop", "ALL", "--", inside});
  return args;
}

FencedResult RunFenced(const FencedRun& run) {
  FencedResult result;
  if (!IsExistingNonDirectory(run.program) ||
      (!run.sandbox.empty() && !IsExistingNonDirectory(run.sandbox))) {
    result.code = 0x0201;
    return result;
  }
  const bool sandboxed = !run.sandbox.empty();
  std::vector<std::string> words;
  if (sandboxed) {
    words = SandboxArguments(ChildWorkFd, run.inputFd >= 0 ? ChildInputFd : -1, ChildFilterFd,
                             run.program);
    words.insert(words.begin(), run.sandbox);
  } else {
    words.push_back(run.program);
  }
  words.insert(words.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int output[2];
  int report[2];
  if (::pipe2(output, O_CLOEXEC) != 0) {
    result.code = static_cast<std::uint16_t>(0x0300 | (errno & 0xFF));
    return result;
  }
  if (::pipe2(report, O_CLOEXEC) != 0) {
    result.code = static_cast<std::uint16_t>(0x0300 | (errno & 0xFF));
    ::close(output[0]);
    ::close(output[1]);
    return result;
  }
  LinkFilter filter(!sandboxed);
  // bubblewrap reads the filter to its end from a pipe, which holds all of
  // it: written and closed before the start.
  int filterPipe[2] = {-1, -1};
  if (sandboxed) {
    if (::pipe2(filterPipe, O_CLOEXEC) != 0 ||
        ::write(filterPipe[1], filter.Code(), filter.Bytes()) !=
            static_cast<ssize_t>(filter.Bytes())) {
      result.code = static_cast<std::uint16_t>(0x0300 | (errno & 0xFF));
      for (int fd : {output[0], output[1], report[0], report[1], filterPipe[0], filterPipe[1]})
        if (fd >= 0) ::close(fd);
      return result;
    }
    ::close(filterPipe[1]);
  }
  ChildPlan plan = {sandboxed ? run.sandbox.c_str() : run.program.c_str(),
                    argv.data(),
                    run.workDirFd,
                    run.inputFd,
                    output[1],
                    report[1],
                    filterPipe[0],
                    sandboxed,
                    ::getpid(),
                    static_cast<rlim_t>(run.maxFileBytes),
                    static_cast<rlim_t>(run.cpuSeconds),
                    TasksOfUser() + ExtraTasks,
                    &filter};

  pid_t pid = ::fork();
  if (pid == 0) StartChild(plan);
  ::close(output[1]);
  ::close(report[1]);
  if (filterPipe[0] >= 0) ::close(filterPipe[0]);
  if (pid < 0) {
    result.code = static_cast<std::uint16_t>(0x0300 | (errno & 0xFF));
    ::close(output[0]);
    ::close(report[0]);
    return result;
  }
  SetRunningChild(pid);
  ::fcntl(output[0], F_SETFL, O_NONBLOCK);

  const std::int64_t start = NowMs();
  std::int64_t nextCheck = start + CheckEveryMs;
  bool outputOpen = true;
  int status = 0;
  // Of the child and of every process it waited for: in the sandbox the
  // program is bubblewrap's grandchild.
  struct rusage usage = {};
  for (;;) {
    if (outputOpen) {
      struct pollfd wait = {output[0], POLLIN, 0};
      if (::poll(&wait, 1, PollMs) > 0)
        outputOpen = ReadOutput(output[0], result.output, run.outputKept);
    } else {
      ::usleep(PollMs * 1000);
    }
    pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid || (done < 0 && errno == ECHILD)) break;
    std::int64_t now = NowMs();
    if (run.wallSeconds > 0 && now - start >= std::int64_t{run.wallSeconds} * 1000) {
      result.timedOut = true;
    } else if (now >= nextCheck) {
      nextCheck = now + CheckEveryMs;
      if (run.overLimit && run.overLimit()) result.stopped = true;
    }
    if (result.timedOut || result.stopped) {
      KillGroup(pid);
      while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
      }
      break;
    }
  }
  // Whatever the child left running in its group goes with it.
  KillGroup(pid);
  SetRunningChild(0);
  if (outputOpen) ReadOutput(output[0], result.output, run.outputKept);
  KeepEnd(result.output, run.outputKept);
  ::close(output[0]);

  unsigned char code = 0;
  ssize_t got;
  while ((got = ::read(report[0], &code, 1)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got == 1)
    result.code = static_cast<std::uint16_t>(0x0300 | code);
  else if (WIFSIGNALED(status))
    result.code = static_cast<std::uint16_t>(0x0100 | (WTERMSIG(status) & 0xFF));
  else
    result.code = static_cast<std::uint16_t>(WEXITSTATUS(status) & 0xFF);
  if (run.cpuSeconds > 0 && !result.timedOut && !result.stopped && got != 1) {
    // bubblewrap, and a shell for the program it ran, end with 128 + the
    // signal that ended the program.
    const int killedBy = WIFSIGNALED(status)         ? WTERMSIG(status)
                         : WEXITSTATUS(status) > 128 ? WEXITSTATUS(status) - 128
                                                     : 0;
    const std::int64_t usedMs =
        (std::int64_t{usage.ru_utime.tv_sec} + usage.ru_stime.tv_sec) * 1000 +
        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    result.overCpu = killedBy == SIGXCPU ||
                     (killedBy == SIGKILL && usedMs >= std::int64_t{run.cpuSeconds} * 1000);
  }
  return result;
}

namespace {

// What a probe that failed said: its last line, control bytes made '?'.
std::string LastLineOf(const FencedResult& result) {
  std::string_view text = result.output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::size_t start = text.find_last_of("\r\n");
  std::string line(text.substr(start == std::string_view::npos ? 0 : start + 1));
  if (line.size() > ProbeWordsKept) line.resize(ProbeWordsKept);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  if (!line.empty()) return line;
  if ((result.code & 0xFF00) == 0x0300) return std::strerror(result.code & 0xFF);
  return "exit code " + std::to_string(result.code);
}

const SandboxCheck& ProbedSandbox() {
  static const SandboxCheck probed = [] {
    SandboxCheck check;
    std::string bwrap = FindInPath("bwrap");
    if (bwrap.empty()) {
      check.problem = "bubblewrap (bwrap) is not on PATH";
      return check;
    }
    // It has to work here: user namespaces may be off, we may be inside a
    // container that allows no mounts, or the user may run so many threads
    // that it cannot start its own.
    int dir = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
      check.problem = "bubblewrap (bwrap) cannot be tried: / cannot be opened";
      return check;
    }
    FencedRun probe;
    probe.program = IsExistingNonDirectory("/bin/true") ? "/bin/true" : "/usr/bin/true";
    probe.workDirFd = dir;
    probe.sandbox = bwrap;
    probe.wallSeconds = 10;
    FencedResult result = RunFenced(probe);
    ::close(dir);
    if (result.code == 0)
      check.path = bwrap;
    else
      check.problem = "bubblewrap (" + bwrap + ") cannot start here: " + LastLineOf(result);
    return check;
  }();
  return probed;
}

}  // namespace

SandboxCheck CheckSandbox() {
  // Looked at every time, so that a test can turn the sandbox off and on.
  if (GetEnv("SB_SANDBOX") == "off") {
    SandboxCheck off;
    off.turnedOff = true;
    return off;
  }
  return ProbedSandbox();
}

const std::string& AvailableSandbox() {
  static const std::string none;
  if (GetEnv("SB_SANDBOX") == "off") return none;
  return ProbedSandbox().path;
}

}  // namespace host
