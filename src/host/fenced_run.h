// Running an unpacker on hostile input, fenced in.
//
// Always: the child starts in a session of its own (no controlling
// terminal, so nothing can ask for a password or push keys), with standard
// input /dev/null and its output captured through a pipe, in the directory
// it is given, with limits on file size, processor time and processes, and
// it dies with us. A wall-clock time-out and the caller's own check, polled
// while it runs, kill its whole process group. The limit on processes
// counts every thread the user runs, as the kernel does.
//
// A hard link the child makes does nothing and succeeds (a seccomp
// filter), in both fences: of a file stored under several names only the
// name it was first unpacked under is there afterwards, and the unpacker
// goes on as if all were.
//
// In the sandbox (bubblewrap): the whole file system is read-only, the
// working directory is the one writable place, the input file is readable
// at SandboxInput, /tmp is private and empty, there is no network, and the
// child has its own process namespace and no capabilities.
//
// Without the sandbox: the child may make no symbolic links and no special
// files either (they fail with EPERM), so nothing it unpacks can reach
// outside its directory through a link.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// Where the input file and the working directory are inside the sandbox.
inline constexpr const char* SandboxInput = "/tmp/sb/in/ARCHIVE.SB";
inline constexpr const char* SandboxWork = "/tmp/sb/work";

struct FencedRun {
  std::string program;  // a path; run as it is
  std::vector<std::string> args;
  int workDirFd = -1;   // the child's working directory
  int inputFd = -1;     // the file the child reads (any descriptor of it)
  std::string sandbox;  // bubblewrap's path; empty: run without the sandbox
  std::uint64_t maxFileBytes = 0;  // no file may grow beyond; 0: no limit
  unsigned cpuSeconds = 0;         // processor time of each process; 0: no limit
  unsigned wallSeconds = 0;        // time until the child is killed; 0: none
  std::size_t outputKept = 16384;  // the last bytes of the output that are kept
  // Asked about five times a second while the child runs; true stops it.
  std::function<bool()> overLimit;
};

struct FencedResult {
  // 00xxh a normal end with exit code xx, 01xxh an end by signal xx, 0201h
  // a program that does not exist, 03xxh a start that failed (error xx).
  std::uint16_t code = 0;
  bool timedOut = false;  // killed after wallSeconds
  bool stopped = false;   // killed because overLimit said so
  // Stopped at cpuSeconds: it ended by SIGXCPU, which the limit sends, or
  // by SIGKILL (a second later) with that much processor time used by it
  // and the processes it waited for; also as 128 + the signal, the exit
  // code of bubblewrap or a shell whose program ended so.
  bool overCpu = false;
  std::string output;     // the end of what it wrote to standard output and error
};

FencedResult RunFenced(const FencedRun& run);

// bubblewrap's path when it is on PATH and works here (found and tried once
// per process); empty otherwise, and while the environment variable
// SB_SANDBOX is "off".
const std::string& AvailableSandbox();

struct SandboxCheck {
  std::string path;        // as AvailableSandbox
  bool turnedOff = false;  // SB_SANDBOX is "off"
  // Why there is none although it was not turned off: bubblewrap is not on
  // PATH, or it failed to start (with the end of what it said).
  std::string problem;
};
SandboxCheck CheckSandbox();

// The arguments that run program in the sandbox, the working directory at
// descriptor workFd, the input at inputFd and the seccomp filter to load at
// filterFd (all as the child holds them; -1 for none).
std::vector<std::string> SandboxArguments(int workFd, int inputFd, int filterFd,
                                          const std::string& program);

}  // namespace host
