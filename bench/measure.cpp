// Runs one command with its standard output and error on /dev/null, waits
// for it and writes "<wall ns> <processor ns, user and system> <maximum
// resident set in KiB> <exit status>" on its own standard output.
//
// The kernel counts the memory of a process from before its exec into its
// maximum resident set, and a child started by vfork shares its parent's
// memory until then; a large parent (the Python driver) would show in every
// number. This launcher is small and linked statically, so what it reports is
// the command's own peak. The clock runs from just before the start to the
// reaped end, without this launcher's own start-up.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace {

long long Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: measure COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  long long start = Now();
  pid_t pid;
  if (posix_spawn(&pid, argv[1], &actions, nullptr, argv + 1, environ) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("wait4");
    return 2;
  }
  long long elapsed = Now() - start;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto nanoseconds = [](const timeval& time) {
    return time.tv_sec * 1000000000LL + time.tv_usec * 1000LL;
  };
  long long processor = nanoseconds(usage.ru_utime) + nanoseconds(usage.ru_stime);
  std::printf("%lld %lld %ld %d\n", elapsed, processor, usage.ru_maxrss, code);
  return 0;
}
