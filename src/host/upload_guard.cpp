#include "host/upload_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/private_dir.h"

namespace host {

namespace {

constexpr int NameAttempts = 100;
constexpr int HeldSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,
                               SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

void Fill(const struct stat& st, FileStamp& stamp) {
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modifiedSec = st.st_mtim.tv_sec;
  stamp.modifiedNsec = st.st_mtim.tv_nsec;
  stamp.changedSec = st.st_ctim.tv_sec;
  stamp.changedNsec = st.st_ctim.tv_nsec;
}

sigset_t HeldSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : HeldSignals) sigaddset(&set, sig);
  return set;
}

}  // namespace

bool StampOf(int fd, FileStamp& stamp) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  Fill(st, stamp);
  return true;
}

bool StampOfPath(const std::string& path, bool followLinks, FileStamp& stamp) {
  struct stat st;
  if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return false;
  Fill(st, stamp);
  return true;
}

bool SideLink::Make(int besideFd, const std::string& target, const std::string& name) {
  if (IsMade() || name.empty() || name.find('/') != std::string::npos) return false;
  int parentFd = ::openat(besideFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return false;
  std::string dirName;
  bool made = false;
  for (int attempt = 0; attempt < NameAttempts && !made; ++attempt) {
    // The form of a run's own directory, so that the next run removes one
    // that a run killed outright left.
    if (!RandomRunName(dirName)) break;
    if (::mkdirat(parentFd, dirName.c_str(), S_IRWXU) == 0)
      made = true;
    else if (errno != EEXIST)
      break;
  }
  int dirFd =
      made ? ::openat(parentFd, dirName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
           : -1;
  struct stat st;
  if (dirFd < 0 || ::fstat(dirFd, &st) != 0 || st.st_uid != ::geteuid() ||
      ::flock(dirFd, LOCK_EX | LOCK_NB) != 0 ||
      ::symlinkat(target.c_str(), dirFd, name.c_str()) != 0) {
    if (dirFd >= 0) ::close(dirFd);
    if (made) ::unlinkat(parentFd, dirName.c_str(), AT_REMOVEDIR);
    ::close(parentFd);
    return false;
  }
  sigset_t held = HeldSet();
  ::sigprocmask(SIG_BLOCK, &held, &oldMask_);
  parentFd_ = parentFd;
  dirFd_ = dirFd;
  dirName_ = dirName;
  name_ = name;
  path_ = "../" + dirName + "/" + name;
  return true;
}

void SideLink::Remove() {
  if (!IsMade()) return;
  ::unlinkat(dirFd_, name_.c_str(), 0);
  ::unlinkat(parentFd_, dirName_.c_str(), AT_REMOVEDIR);
  ::close(dirFd_);
  ::close(parentFd_);
  dirFd_ = -1;
  parentFd_ = -1;
  path_.clear();
  // A signal that came meanwhile is handled now.
  ::sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
}

bool SideLink::SignalWaiting() {
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  for (int sig : HeldSignals)
    if (sigismember(&pending, sig) == 1) return true;
  return false;
}

}  // namespace host
