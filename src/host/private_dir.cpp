#include "host/private_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

namespace host {

namespace {

constexpr std::size_t DirentBufferSize = 2048;
constexpr int NameRandomChars = 10;
constexpr int NameAttempts = 100;
constexpr std::time_t StaleSeconds = 60;

// What the signal handler needs: filled while a directory is made, read
// only by the handler and by Remove with the signals blocked.
// A BBS ends a door with any of these: its caller hung up (SIGPIPE), its
// time ran out (SIGALRM) or the sysop stopped it (SIGUSR1).
constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1};
struct sigaction gOldActions[std::size(HandledSignals)];
bool gInstalled[std::size(HandledSignals)];
volatile std::sig_atomic_t gChildPid = 0;
int gParentFd = -1;
int gDirFd = -1;
char gName[32];
char gParentPath[4096];

// The record that getdents64 fills.
struct LinuxDirent64 {
  std::uint64_t ino;
  std::int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A tree of any depth is removed without descending into it: the
// directories inside a subdirectory are moved up into the directory being
// emptied, under fresh names, and the subdirectory, then empty, goes. Each
// move brings a subtree one level nearer, so the removal ends, with one
// descriptor of its own and two listing buffers at any depth, as a signal
// handler can afford, and never leaves the directory it was given.
struct Emptying {
  int topFd;
  unsigned long nextName;
};

// Calls handle with each name of the directory, "." and ".." left out, and
// its type as the listing gives it (DT_UNKNOWN on some file systems), pass
// after pass, until a pass finds the directory empty (true) or one changes
// nothing (false); a pass that removes entries while reading may miss some.
template <typename Handle>
bool EmptyByPasses(int dirFd, Handle handle) {
  for (;;) {
    if (::lseek(dirFd, 0, SEEK_SET) < 0) return false;
    bool sawEntry = false;
    bool changed = false;
    alignas(8) char buffer[DirentBufferSize];
    for (;;) {
      long got = ::syscall(SYS_getdents64, dirFd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) break;
      for (long at = 0; at < got;) {
        auto* entry = reinterpret_cast<LinuxDirent64*>(buffer + at);
        at += entry->reclen;
        if (IsDotOrDotDot(entry->name)) continue;
        sawEntry = true;
        if (handle(entry->name, entry->type)) changed = true;
      }
    }
    if (!sawEntry) return true;
    if (!changed) return false;
  }
}

bool IsDirectoryAt(int dirFd, const char* name, struct stat& st) {
  return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// An archive may leave a directory without permissions; it is ours to
// open up. Only a directory, never a link's target.
bool OpenUpDirectory(int dirFd, const char* name) {
  struct stat st;
  return IsDirectoryAt(dirFd, name, st) &&
         ((st.st_mode & S_IRWXU) == S_IRWXU ||
          ::fchmodat(dirFd, name, (st.st_mode & 07777) | S_IRWXU, 0) == 0);
}

// A fresh name for a directory moved up: one the directory does not hold
// yet, which the move itself checks.
void FreshName(unsigned long number, char (&name)[32]) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  int at = 0;
  for (const char* prefix = ".sb-"; *prefix != '\0'; ++prefix) name[at++] = *prefix;
  while (count > 0) name[at++] = digits[--count];
  name[at] = '\0';
}

// Moves the directory up into the one being emptied. Moving a directory to
// another parent rewrites its "..", so it has to be writable.
bool MoveUp(int subFd, const char* name, Emptying& emptying) {
  bool openedUp = false;
  for (;;) {
    char fresh[32];
    FreshName(emptying.nextName++, fresh);
    if (::renameat2(subFd, name, emptying.topFd, fresh, RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) continue;
    if (errno == EACCES && !openedUp) {
      openedUp = true;
      if (!OpenUpDirectory(subFd, name)) return false;
      continue;
    }
    if (errno != EINVAL) return false;
    // A file system that cannot refuse to replace: nothing else writes in
    // the tree, so a name that is free now stays free.
    struct stat st;
    if (::fstatat(emptying.topFd, fresh, &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    return errno == ENOENT && ::renameat(subFd, name, emptying.topFd, fresh) == 0;
  }
}

// Removes one entry of the directory being emptied; a subdirectory loses
// its files and has its directories moved up first. True when something
// changed.
bool RemoveEntry(const char* name, unsigned char type, Emptying& emptying) {
  const int dirFd = emptying.topFd;
  if (type != DT_DIR) {
    if (::unlinkat(dirFd, name, 0) == 0) return true;
    if (errno != EISDIR && errno != EPERM) return false;
  }
  if (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0) return true;
  int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0 && errno == EACCES && OpenUpDirectory(dirFd, name))
    sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return false;
  ::fchmod(sub, S_IRWXU);
  bool changed = false;
  EmptyByPasses(sub, [&](const char* inner, unsigned char innerType) {
    bool gone = (innerType != DT_DIR && ::unlinkat(sub, inner, 0) == 0) ||
                ((innerType == DT_DIR || errno == EISDIR || errno == EPERM) &&
                 (::unlinkat(sub, inner, AT_REMOVEDIR) == 0 || MoveUp(sub, inner, emptying)));
    if (gone) changed = true;
    return gone;
  });
  ::close(sub);
  return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || changed;
}

bool RemoveContentsAt(int dirFd) {
  struct stat st;
  if (::fstat(dirFd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
    ::fchmod(dirFd, (st.st_mode & 07777) | S_IRWXU);
  Emptying emptying{dirFd, 0};
  return EmptyByPasses(dirFd, [&](const char* name, unsigned char type) {
    return RemoveEntry(name, type, emptying);
  });
}

// Removes the directory gDirFd names, then the parent when it is empty, and
// forgets both descriptors; true when the directory went. The descriptors
// stay open: until Remove closes them their numbers, and so Path(), cannot
// come to lead to another directory (after a signal the program may go on
// for a while). Uses only calls that a signal handler may make.
bool RemoveHeldDirectory() {
  if (gDirFd < 0) return true;
  // The unpacker may have taken the permissions from the directory itself.
  ::fchmod(gDirFd, S_IRWXU);
  bool removed = RemoveContentsAt(gDirFd) && ::unlinkat(gParentFd, gName, AT_REMOVEDIR) == 0;
  gDirFd = -1;
  // Only an empty directory goes, and only the one that is held: a link or
  // another directory put in its place since keeps what it holds.
  struct stat held, named;
  if (gParentPath[0] != '\0' && ::fstat(gParentFd, &held) == 0 &&
      ::lstat(gParentPath, &named) == 0 && held.st_dev == named.st_dev &&
      held.st_ino == named.st_ino)
    ::rmdir(gParentPath);
  gParentFd = -1;
  return removed;
}

void StopRunningChild() {
  pid_t child = gChildPid;
  if (child <= 0) return;
  ::kill(-child, SIGKILL);
  ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  gChildPid = 0;
}

void OnSignal(int signalNumber) {
  int savedErrno = errno;
  StopRunningChild();
  RemoveHeldDirectory();
  errno = savedErrno;
  // Hand the signal on to whoever handled it before: the terminal puts
  // itself back and the program dies of the signal.
  for (std::size_t i = 0; i < std::size(HandledSignals); ++i) {
    if (HandledSignals[i] != signalNumber) continue;
    const struct sigaction& old = gOldActions[i];
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
      old.sa_handler(signalNumber);
      return;
    }
  }
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

void InstallHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : HandledSignals) sigaddset(&action.sa_mask, sig);
  for (std::size_t i = 0; i < std::size(HandledSignals); ++i) {
    gInstalled[i] = false;
    struct sigaction old;
    if (::sigaction(HandledSignals[i], nullptr, &old) != 0) continue;
    // A signal that was ignored when we started (nohup) stays ignored.
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
    gOldActions[i] = old;
    gInstalled[i] = ::sigaction(HandledSignals[i], &action, nullptr) == 0;
  }
}

void RestoreHandlers() {
  for (std::size_t i = 0; i < std::size(HandledSignals); ++i) {
    if (gInstalled[i]) ::sigaction(HandledSignals[i], &gOldActions[i], nullptr);
    gInstalled[i] = false;
  }
}

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : HandledSignals) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

bool IsOwnDirectory(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// A run that was killed outright (SIGKILL, a power cut) could not remove
// its directory, which may hold up to the limit of what an upload unpacks.
// Every run holds a lock on its own directory; one whose lock can be taken
// and that is older than a run's first moments (between making and locking
// it) belongs to no running run, and goes.
void RemoveStaleSiblings(int parentFd, const std::string& own) {
  int listingFd = ::openat(parentFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listingFd < 0) return;
  DIR* listing = ::fdopendir(listingFd);
  if (listing == nullptr) {
    ::close(listingFd);
    return;
  }
  std::vector<std::string> stale;
  const std::time_t now = std::time(nullptr);
  while (dirent* item = ::readdir(listing)) {
    std::string name = item->d_name;
    if (name.size() != own.size() || name.compare(0, 3, "sb.") != 0 || name == own) continue;
    int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (IsOwnDirectory(fd) && ::fstat(fd, &st) == 0 && now - st.st_mtime > StaleSeconds &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && RemoveTreeContents(fd))
      stale.push_back(name);
    ::close(fd);
  }
  ::closedir(listing);
  for (const std::string& name : stale) ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

PrivateDir::Outcome PrivateDir::Make(const std::string& parent) {
  if (IsMade() || gDirFd >= 0) return Outcome::Failed;
  if (::mkdir(parent.c_str(), S_IRWXU) != 0 && errno != EEXIST) return Outcome::Failed;
  int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (parentFd < 0)
    return errno == ELOOP || errno == ENOTDIR ? Outcome::ParentRefused : Outcome::Failed;
  if (!IsOwnDirectory(parentFd)) {
    ::close(parentFd);
    return Outcome::ParentRefused;
  }
  std::string name;
  bool made = false;
  for (int attempt = 0; attempt < NameAttempts && !made; ++attempt) {
    if (!RandomRunName(name)) break;
    if (::mkdirat(parentFd, name.c_str(), S_IRWXU) == 0)
      made = true;
    else if (errno != EEXIST)
      break;
  }
  int fd =
      made ? ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
  if (fd < 0 || !IsOwnDirectory(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (fd >= 0) ::close(fd);
    if (made) ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
    ::close(parentFd);
    return Outcome::Failed;
  }

  // The descriptor's own name in /proc leads to the directory that is held
  // whatever happens to its path; without /proc, the path has to do.
  std::string held = "/proc/self/fd/" + std::to_string(fd) + "/";
  struct stat viaProc, direct;
  if (::stat(held.c_str(), &viaProc) == 0 && ::fstat(fd, &direct) == 0 &&
      viaProc.st_dev == direct.st_dev && viaProc.st_ino == direct.st_ino)
    path_ = held;
  else
    path_ = parent + "/" + name + "/";

  SignalsBlocked blocked;
  parentFd_ = parentFd;
  fd_ = fd;
  name_ = name;
  parent_ = parent;
  gParentFd = parentFd;
  gDirFd = fd;
  std::strncpy(gName, name.c_str(), sizeof gName - 1);
  gName[sizeof gName - 1] = '\0';
  if (parent.size() < sizeof gParentPath)
    std::memcpy(gParentPath, parent.c_str(), parent.size() + 1);
  else
    gParentPath[0] = '\0';
  InstallHandlers();
  RemoveStaleSiblings(parentFd, name);
  return Outcome::Made;
}

bool PrivateDir::Remove() {
  if (!IsMade()) return true;
  SignalsBlocked blocked;
  // When a signal's handler removed the directory already, only the
  // descriptors are left to close.
  bool removed = gDirFd != fd_ || RemoveHeldDirectory();
  // Whatever stayed cannot be removed by a later run either; the handler
  // has nothing more to do.
  gDirFd = -1;
  gParentFd = -1;
  RestoreHandlers();
  ::close(fd_);
  ::close(parentFd_);
  fd_ = -1;
  parentFd_ = -1;
  name_.clear();
  path_.clear();
  return removed;
}

bool RandomRunName(std::string& name) {
  static constexpr char Alphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[NameRandomChars];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
  name = "sb.";
  for (unsigned char b : bytes) name += Alphabet[b % (sizeof Alphabet - 1)];
  return true;
}

bool RemoveTreeContents(int dirFd) {
  return RemoveContentsAt(dirFd);
}

void SetRunningChild(int pid) {
  gChildPid = pid;
}

}  // namespace host
