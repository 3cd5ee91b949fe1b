// An upload handed to an unpacker that runs without its sandbox, and the
// check afterwards that the upload is as it was.
//
// An unpacker may write wherever its archive's stored paths lead inside its
// directory, so nothing there may lead to the upload: a plain name for the
// upload lies in a directory of its own beside the unpacker's, under a
// random name that no archive can know.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>

namespace host {

// What tells that a file changed: which file it is (device and inode), its
// size, and its modification and status-change times to the nanosecond. A
// write whose modification time was put back still changes the latter.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSec = 0;
  std::int64_t modifiedNsec = 0;
  std::int64_t changedSec = 0;
  std::int64_t changedNsec = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of an open file (any descriptor of it, O_PATH too); false when
// it cannot be had.
bool StampOf(int fd, FileStamp& stamp);

// The stamp of what path names now, through a final symbolic link or not.
bool StampOfPath(const std::string& path, bool followLinks, FileStamp& stamp);

// A symbolic link <name> to target, in a fresh directory (mode 0700, named
// sb. and ten random characters, locked while held) beside the directory
// that besideFd names, that is, in its parent. Path() names the link from
// that directory: "../sb.XXXXXXXXXX/<name>", nothing but plain characters.
//
// While the link is there, the signals that end the program (SIGHUP,
// SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2) wait:
// SignalWaiting() tells that one came, and Remove() lets it through after
// the link and its directory are gone. A run killed outright leaves the
// directory to the next run, which removes it as it removes a killed run's
// own directory.
class SideLink {
 public:
  SideLink() = default;
  ~SideLink() { Remove(); }
  SideLink(const SideLink&) = delete;
  SideLink& operator=(const SideLink&) = delete;

  // False, and nothing left, when the directory or the link cannot be
  // made.
  bool Make(int besideFd, const std::string& target, const std::string& name);
  bool IsMade() const { return dirFd_ >= 0; }
  const std::string& Path() const { return path_; }
  void Remove();

  static bool SignalWaiting();

 private:
  int parentFd_ = -1;
  int dirFd_ = -1;
  std::string dirName_;
  std::string name_;
  std::string path_;
  sigset_t oldMask_ = {};
};

}  // namespace host
