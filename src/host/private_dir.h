// A directory of one run's own: made fresh, with a name nobody can guess,
// inside a parent directory of the user's own, and held open from then on.
//
//   host::PrivateDir dir;
//   if (dir.Make("/bbs/work/$TMP$") != host::PrivateDir::Outcome::Made) fail();
//   run the unpacker with dir.Fd() as its working directory;
//   use dir.Path() + name;   // resolved from the descriptor, never by name
//   dir.Remove();            // also on SIGINT, SIGTERM, SIGHUP, SIGQUIT,
//                            // SIGPIPE, SIGALRM and SIGUSR1
//
// Path() names the directory through the descriptor that is held
// (/proc/self/fd/N/), so renaming the directory or its parent, or putting a
// link in their place, cannot lead any later open, listing or removal to
// another directory. Everything below it is removed through the descriptor
// too, without following a link.
#pragma once

#include <cstdint>
#include <string>

namespace host {

class PrivateDir {
 public:
  enum class Outcome {
    Made,
    // The parent is a link, not a directory, or another user's.
    ParentRefused,
    // The parent or the directory could not be made or opened.
    Failed,
  };

  PrivateDir() = default;
  ~PrivateDir() { Remove(); }
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;

  // Makes the parent (mode 0700) when it is missing, checks it, and makes
  // the fresh directory (mode 0700) inside it, locked while it is held.
  // Directories of runs that were killed outright (no lock held on them,
  // and older than a minute) are removed. Only one PrivateDir of a process
  // can be made at a time: a second Make fails.
  Outcome Make(const std::string& parent);
  bool IsMade() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // The directory as a path ending in '/'.
  const std::string& Path() const { return path_; }

  // Removes the directory with everything it holds, then the parent when it
  // is empty (other runs may still be using it). True when the directory is
  // gone or was never made.
  bool Remove();

 private:
  int parentFd_ = -1;
  int fd_ = -1;
  std::string name_;
  std::string parent_;
  std::string path_;
};

// A fresh name of the form of a run's own directory, "sb." and ten random
// letters and digits, so that the sweep of stale runs knows it; false when
// the system gives no random bytes.
bool RandomRunName(std::string& name);

// Removes everything inside the open directory, at any depth, never
// following a link and never reaching above the directory; directories that
// an archive left without permissions are opened up first. Opens one
// descriptor at a time and is safe to call from a signal handler. False
// when something stayed.
bool RemoveTreeContents(int dirFd);

// While a child program writes into a PrivateDir, the signal handler that
// removes the directory kills the child's process group first and waits for
// it, so that nothing is written after the removal. 0 when none runs.
void SetRunningChild(int pid);

}  // namespace host
