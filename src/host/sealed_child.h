// A child process for work on hostile bytes that may go wrong in any way:
// a decoder's fault, an input made to crash or hang it.
//
//   SealedChild child;
//   child.Start(uploadFd, cpuSeconds, [&](int pipeFd) { ...; return 0; });
//   while (child.ReadExactly(buffer, n, deadline) == SealedChild::Read::Done) ...
//   ChildEnd end = child.Finish(deadline);   // or Stop() at once
//
// The child is a fork of the caller: it has the caller's memory as it was,
// and of its descriptors only the ones it reads and the write end of a pipe.
// Before the work starts it seals itself: no core dump, no new privileges,
// it dies with its parent, and a seccomp filter lets it read, write, seek,
// get and give back memory and end, and kills it at any other system call.
// So whatever the bytes make of it, it cannot open, make or change a file,
// start a program or reach the network; it can only write to the pipe, or
// die. The parent reads the pipe within a deadline and kills and reaps the
// child on every way out: no process is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace host {

// How a child ended.
struct ChildEnd {
  bool exited = false;  // by its own exit, with exitCode
  int exitCode = 0;
  int signal = 0;       // by this signal (SIGSYS: a system call the filter refuses)
  bool killed = false;  // by the parent (Stop, or Finish at its deadline)
};

class SealedChild {
 public:
  SealedChild() = default;
  ~SealedChild();
  SealedChild(const SealedChild&) = delete;
  SealedChild& operator=(const SealedChild&) = delete;

  // Starts the child, which keeps readFd (-1: none), seals itself, runs
  // work with the pipe's descriptor and exits with what it returns. Its
  // processor time is bounded by cpuSeconds (0: no bound). False when no
  // child could be started.
  bool Start(int readFd, unsigned cpuSeconds, const std::function<int(int pipeFd)>& work);
  // The same with several descriptors kept to read (an archive and the
  // other volumes of its set); -1s among them are passed over.
  bool Start(std::span<const int> readFds, unsigned cpuSeconds,
             const std::function<int(int pipeFd)>& work);

  enum class Read { Done, End, TimedOut, Failed };
  // Exactly count bytes of what the child wrote, waiting until deadline
  // (SteadyMilliseconds) at most. End: the pipe ended first (the child
  // ended, or closed it); TimedOut: the deadline came first.
  Read ReadExactly(void* buffer, std::size_t count, std::int64_t deadline);

  // Waits for the child to end until deadline, kills it then; reaps it.
  ChildEnd Finish(std::int64_t deadline);
  // Kills the child at once and reaps it.
  ChildEnd Stop();

  bool Running() const { return pid_ > 0; }

 private:
  ChildEnd Reap(bool kill, std::int64_t deadline);

  int pid_ = -1;
  int pipe_ = -1;
};

}  // namespace host
