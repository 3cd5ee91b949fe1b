#include "host/sealed_child.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <iterator>
#include <vector>

#include "host/checked_build.h"
#include "host/clock.h"
#include "host/private_dir.h"
#include "host/seccomp_arch.h"

namespace host {

namespace {

constexpr int ReapPollMs = 10;

// The calls the work may make: reading its descriptor, writing the pipe,
// memory for the decoders (malloc takes it with brk and mmap and gives it
// back with munmap, madvise and mremap), closing what it opened, a lock
// that no other thread holds, the clock, and ending. Everything else kills
// the process.
const long AllowedCalls[] = {
    __NR_read,         __NR_pread64,       __NR_readv, __NR_write,  __NR_writev,
    __NR_lseek,        __NR_close,         __NR_mmap,  __NR_munmap, __NR_mremap,
    __NR_brk,          __NR_madvise,       __NR_futex, __NR_exit,   __NR_exit_group,
    __NR_rt_sigreturn, __NR_clock_gettime,
#ifdef __NR_sigreturn
    __NR_sigreturn,
#endif
};

// The checkers' run-time asks the kernel about the process and its memory
// as it goes (whether an address is readable it learns by writing it to a
// pipe): refused, these would end a checked build's child where the
// ordinary one runs on. Nothing among them reaches a file.
const long CheckerCalls[] = {
    __NR_pipe2,          __NR_mprotect,     __NR_getpid,      __NR_gettid,      __NR_tgkill,
    __NR_rt_sigprocmask, __NR_rt_sigaction, __NR_sigaltstack, __NR_sched_yield,
#ifdef __NR_pipe
    __NR_pipe,
#endif
};

class SealFilter {
 public:
  SealFilter() {
    Add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    Add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FilterArch, 1, 0));
    Add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    Add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#if defined(__x86_64__)
    // The x32 calls share the architecture and set this bit.
    Add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1));
    Add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
#endif
    for (long nr : AllowedCalls) Allow(nr);
    if (AddressSanitizer || ThreadSanitizer)
      for (long nr : CheckerCalls) Allow(nr);
    Add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  }
  bool Apply() const {
    if (overflow_) return false;
    sock_fprog program = {static_cast<unsigned short>(count_), const_cast<sock_filter*>(code_)};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
  }

 private:
  void Allow(long nr) {
    Add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 1));
    Add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
  void Add(sock_filter instruction) {
    if (count_ < std::size(code_))
      code_[count_++] = instruction;
    else
      overflow_ = true;
  }
  sock_filter code_[96] = {};
  std::size_t count_ = 0;
  bool overflow_ = false;
};

void SetLimit(int resource, rlim_t soft, rlim_t hard) {
  struct rlimit old;
  struct rlimit limit = {soft, hard};
  // Never above the hard limit that is set already: that would fail.
  if (::getrlimit(resource, &old) == 0 && old.rlim_max != RLIM_INFINITY) {
    if (limit.rlim_max > old.rlim_max) limit.rlim_max = old.rlim_max;
    if (limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
  }
  ::setrlimit(resource, &limit);
}

// Every descriptor but those that the work keeps.
void CloseAllBut(std::vector<int> keep) {
  std::sort(keep.begin(), keep.end());
  unsigned from = 0;
  for (int fd : keep) {
    if (fd < 0 || static_cast<unsigned>(fd) < from) continue;
    if (static_cast<unsigned>(fd) > from)
      ::syscall(SYS_close_range, from, static_cast<unsigned>(fd) - 1, 0);
    from = static_cast<unsigned>(fd) + 1;
  }
  ::syscall(SYS_close_range, from, ~0U, 0);
}

[[noreturn]] void RunChild(pid_t parent, std::vector<int> keep, int pipeFd, unsigned cpuSeconds,
                           const std::function<int(int)>& work) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  // A group of its own, which the signal handlers of private_dir.h kill.
  ::setsid();
  // A fault ends the child by its signal, which the parent reports; a
  // write to a pipe the parent has closed ends it too.
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                  SIGABRT, SIGXCPU})
    ::sigaction(sig, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // At the limit SIGXCPU, which tells the parent why; a second later
  // SIGKILL, which no handler can stop.
  if (cpuSeconds > 0) SetLimit(RLIMIT_CPU, cpuSeconds, cpuSeconds + 1);
  // No core file of a crash lands anywhere, whatever the system's pattern.
  SetLimit(RLIMIT_CORE, 0, 0);
  ::prctl(PR_SET_DUMPABLE, 0);
  keep.push_back(pipeFd);
  CloseAllBut(std::move(keep));
  const SealFilter filter;
  if (!filter.Apply()) ::_exit(126);
  ::_exit(work(pipeFd) & 0xFF);
}

}  // namespace

SealedChild::~SealedChild() {
  Stop();
}

bool SealedChild::Start(int readFd, unsigned cpuSeconds, const std::function<int(int)>& work) {
  return Start(std::span<const int>(&readFd, 1), cpuSeconds, work);
}

bool SealedChild::Start(std::span<const int> readFds, unsigned cpuSeconds,
                        const std::function<int(int)>& work) {
  Stop();
  // Made before the fork: the child allocates nothing before its seal.
  std::vector<int> keep(readFds.begin(), readFds.end());
  keep.reserve(keep.size() + 1);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    RunChild(parent, std::move(keep), ends[1], cpuSeconds, work);
  }
  ::close(ends[1]);
  if (pid < 0) {
    ::close(ends[0]);
    return false;
  }
  pid_ = pid;
  pipe_ = ends[0];
  ::fcntl(pipe_, F_SETFL, O_NONBLOCK);
  SetRunningChild(pid);
  return true;
}

SealedChild::Read SealedChild::ReadExactly(void* buffer, std::size_t count, std::int64_t deadline) {
  if (pipe_ < 0) return Read::Failed;
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ::read(pipe_, out + done, count - done);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
      continue;
    }
    if (got == 0) return Read::End;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return Read::Failed;
    const std::int64_t left = deadline - SteadyMilliseconds();
    if (left <= 0) return Read::TimedOut;
    struct pollfd wait = {pipe_, POLLIN, 0};
    ::poll(&wait, 1, left > 1000 ? 1000 : static_cast<int>(left));
  }
  return Read::Done;
}

ChildEnd SealedChild::Reap(bool kill, std::int64_t deadline) {
  ChildEnd end;
  if (pipe_ >= 0) ::close(pipe_);
  pipe_ = -1;
  if (pid_ <= 0) return end;
  int status = 0;
  bool reaped = false;
  while (!kill) {
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped = true;
      break;
    }
    if (done < 0 && errno != EINTR) break;
    if (SteadyMilliseconds() >= deadline) {
      kill = true;
      break;
    }
    SleepMilliseconds(ReapPollMs);
  }
  if (!reaped) {
    if (kill) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      end.killed = true;
    }
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  SetRunningChild(0);
  if (end.killed) return end;
  if (WIFEXITED(status)) {
    end.exited = true;
    end.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return end;
}

ChildEnd SealedChild::Finish(std::int64_t deadline) {
  return Reap(false, deadline);
}

ChildEnd SealedChild::Stop() {
  return Reap(true, 0);
}

}  // namespace host
