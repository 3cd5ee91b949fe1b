// A run's own directory: made fresh and private, held by descriptor so that
// no rename or link put in its place leads anything elsewhere, and removed
// whole (links never followed) on every way out, signals included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "host/private_dir.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using host::PrivateDir;

mode_t ModeOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return static_cast<mode_t>(-1);
  return st.st_mode & 07777;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The names in a directory.
std::size_t CountEntries(const std::string& dir) {
  std::error_code ignored;
  std::size_t count = 0;
  for (auto it = fs::directory_iterator(dir, ignored); it != fs::directory_iterator();
       it.increment(ignored))
    ++count;
  return count;
}

// The one entry of the parent: the name of the run's directory.
std::string OnlyEntry(const std::string& dir) {
  std::string name;
  for (const auto& entry : fs::directory_iterator(dir)) name = entry.path().filename().string();
  return name;
}

// Makes a chain of directories "d" depth levels deep below dirFd, through
// descriptors, since its path grows longer than a path may be: at the
// bottom files, a link to outside and no write permission; the directory
// at level closedAt without any permissions.
void MakeDeepTree(int dirFd, int depth, int closedAt, const std::string& outside) {
  int fd = ::dup(dirFd);
  int closedParent = -1;
  for (int level = 0; level < depth; ++level) {
    ASSERT_EQ(::mkdirat(fd, "d", 0700), 0) << level;
    if (level == closedAt) closedParent = ::dup(fd);
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
    ASSERT_GE(fd, 0) << level;
  }
  for (const char* name : {"A.BIN", "B.BIN", "C.BIN"}) {
    int file = ::openat(fd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    EXPECT_EQ(::write(file, "data", 4), 4);
    ::close(file);
  }
  ASSERT_EQ(::symlinkat(outside.c_str(), fd, "out"), 0);
  ASSERT_EQ(::fchmod(fd, 0500), 0);
  ::close(fd);
  ASSERT_GE(closedParent, 0);
  ASSERT_EQ(::fchmodat(closedParent, "d", 0, 0), 0);
  ::close(closedParent);
}

// Runs work in a child process allowed only a few descriptors: true when it
// returned true there.
bool WithFewDescriptors(const std::function<bool()>& work) {
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    struct rlimit few = {64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &few) != 0) ::_exit(3);
    ::_exit(work() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(HostPrivateDir, MakesAPrivateDirectoryInAMissingParent) {
  sbtest::ScratchDir scratch;
  const std::string parent = scratch / "TMP";
  PrivateDir dir;
  ASSERT_EQ(dir.Make(parent), PrivateDir::Outcome::Made);
  EXPECT_EQ(ModeOf(parent), 0700u);
  ASSERT_EQ(CountEntries(parent), 1u);
  const std::string name = OnlyEntry(parent);
  EXPECT_EQ(ModeOf(parent + "/" + name), 0700u);
  EXPECT_TRUE(dir.IsMade());
  ASSERT_FALSE(dir.Path().empty());
  EXPECT_EQ(dir.Path().back(), '/');

  // The path and the descriptor both lead to the directory that was made.
  struct stat viaPath, viaFd, named;
  ASSERT_EQ(::stat(dir.Path().c_str(), &viaPath), 0);
  ASSERT_EQ(::fstat(dir.Fd(), &viaFd), 0);
  ASSERT_EQ(::stat((parent + "/" + name).c_str(), &named), 0);
  EXPECT_EQ(viaPath.st_ino, named.st_ino);
  EXPECT_EQ(viaFd.st_ino, named.st_ino);
  EXPECT_TRUE(fcntl(dir.Fd(), F_GETFD) & FD_CLOEXEC);

  EXPECT_TRUE(dir.Remove());
  EXPECT_FALSE(dir.IsMade());
  EXPECT_FALSE(Exists(parent));
}

TEST(HostPrivateDir, NamesAreFreshForEachRun) {
  sbtest::ScratchDir scratch;
  std::string first, second;
  {
    PrivateDir dir;
    ASSERT_EQ(dir.Make(scratch / "TMP"), PrivateDir::Outcome::Made);
    first = OnlyEntry(scratch / "TMP");
    // Keeps the parent from going, so that the next one is made beside it.
    ASSERT_EQ(::mkdir((scratch / "TMP/other").c_str(), 0700), 0);
  }
  PrivateDir dir;
  ASSERT_EQ(dir.Make(scratch / "TMP"), PrivateDir::Outcome::Made);
  for (const auto& entry : fs::directory_iterator(scratch / "TMP"))
    if (entry.path().filename() != "other") second = entry.path().filename().string();
  EXPECT_NE(first, second);
  EXPECT_GE(second.size(), 10u);
}

TEST(HostPrivateDir, RefusesAParentThatIsALinkOrAFile) {
  sbtest::ScratchDir scratch;
  ASSERT_EQ(::mkdir((scratch / "real").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((scratch / "real").c_str(), (scratch / "link").c_str()), 0);
  scratch.Write("file", "x");
  for (const std::string& parent : {scratch / "link", scratch / "file"}) {
    PrivateDir dir;
    EXPECT_EQ(dir.Make(parent), PrivateDir::Outcome::ParentRefused) << parent;
    EXPECT_FALSE(dir.IsMade());
  }
  EXPECT_EQ(CountEntries(scratch / "real"), 0u);
  EXPECT_EQ(sbtest::ReadFile(scratch / "file"), "x");
}

TEST(HostPrivateDir, RefusesAnotherUsersParent) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  sbtest::ScratchDir scratch;
  const std::string parent = scratch / "theirs";
  ASSERT_EQ(::mkdir(parent.c_str(), 0777), 0);
  ASSERT_EQ(::chown(parent.c_str(), 65534, 65534), 0);
  PrivateDir dir;
  EXPECT_EQ(dir.Make(parent), PrivateDir::Outcome::ParentRefused);
  EXPECT_EQ(CountEntries(parent), 0u);
}

TEST(HostPrivateDir, ASecondDirectoryWhileOneIsMadeFails) {
  sbtest::ScratchDir scratch;
  PrivateDir first;
  ASSERT_EQ(first.Make(scratch / "A"), PrivateDir::Outcome::Made);
  PrivateDir second;
  EXPECT_EQ(second.Make(scratch / "B"), PrivateDir::Outcome::Failed);
  EXPECT_EQ(first.Make(scratch / "A"), PrivateDir::Outcome::Failed);
  EXPECT_FALSE(second.IsMade());
  EXPECT_EQ(CountEntries(scratch / "A"), 1u);
  EXPECT_TRUE(first.Remove());
  EXPECT_EQ(second.Make(scratch / "B"), PrivateDir::Outcome::Made);
}

// The parent is renamed and a link to another directory put in its place:
// the held path still leads to the run's directory, and the removal leaves
// the other directory alone.
TEST(HostPrivateDir, SwappedParentLeadsNowhereElse) {
  sbtest::ScratchDir scratch;
  const std::string parent = scratch / "TMP";
  PrivateDir dir;
  ASSERT_EQ(dir.Make(parent), PrivateDir::Outcome::Made);
  const std::string name = OnlyEntry(parent);

  const std::string victim = scratch / "victim";
  ASSERT_EQ(::mkdir(victim.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((victim + "/" + name).c_str(), 0700), 0);
  scratch.Write("victim/" + name + "/KEEP.TXT", "keep");
  scratch.Write("victim/ALSO.TXT", "also");
  ASSERT_EQ(::rename(parent.c_str(), (scratch / "moved").c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), parent.c_str()), 0);

  std::string written = dir.Path() + "NEW.TXT";
  { std::ofstream(written) << "new"; }
  EXPECT_EQ(sbtest::ReadFile(scratch / "moved/" + name + "/NEW.TXT"), "new");
  EXPECT_FALSE(Exists(victim + "/" + name + "/NEW.TXT"));

  EXPECT_TRUE(dir.Remove());
  EXPECT_EQ(sbtest::ReadFile(victim + "/" + name + "/KEEP.TXT"), "keep");
  EXPECT_EQ(sbtest::ReadFile(victim + "/ALSO.TXT"), "also");
  EXPECT_FALSE(Exists(scratch / "moved/" + name));
  EXPECT_TRUE(fs::is_symlink(parent));
}

// The directory itself is renamed and a link to another directory put in
// its place: nothing of the other directory goes.
TEST(HostPrivateDir, SwappedDirectoryLeadsNowhereElse) {
  sbtest::ScratchDir scratch;
  const std::string parent = scratch / "TMP";
  PrivateDir dir;
  ASSERT_EQ(dir.Make(parent), PrivateDir::Outcome::Made);
  const std::string name = OnlyEntry(parent);
  scratch.Write("victim/KEEP.TXT", "keep");
  ASSERT_EQ(::rename((parent + "/" + name).c_str(), (parent + "/aside").c_str()), 0);
  ASSERT_EQ(::symlink((scratch / "victim").c_str(), (parent + "/" + name).c_str()), 0);
  { std::ofstream(dir.Path() + "MINE.TXT") << "mine"; }
  EXPECT_TRUE(Exists(parent + "/aside/MINE.TXT"));

  dir.Remove();
  EXPECT_EQ(sbtest::ReadFile(scratch / "victim/KEEP.TXT"), "keep");
  EXPECT_FALSE(Exists(parent + "/aside/MINE.TXT"));
}

TEST(HostPrivateDir, RemovesEverythingWithoutFollowingLinks) {
  sbtest::ScratchDir scratch;
  sbtest::ScratchDir outside;
  const std::string outsideFile = outside.Write("SECRET.TXT", "secret");
  outside.Write("sub/INNER.TXT", "inner");
  ASSERT_EQ(::chmod(outsideFile.c_str(), 0640), 0);

  PrivateDir dir;
  ASSERT_EQ(dir.Make(scratch / "TMP"), PrivateDir::Outcome::Made);
  const std::string top = dir.Path();
  // A deep tree, wide enough that one listing pass cannot take it all.
  std::string deep = top;
  for (int level = 0; level < 20; ++level) {
    deep += "d" + std::to_string(level) + "/";
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
  }
  { std::ofstream(deep + "BOTTOM.TXT") << "x"; }
  ASSERT_EQ(::mkdir((top + "wide").c_str(), 0700), 0);
  for (int i = 0; i < 300; ++i)
    std::ofstream(top + "wide/a-rather-long-file-name-number-" + std::to_string(i) + ".TXT");
  // Directories an archive left without permissions.
  ASSERT_EQ(::mkdir((top + "closed").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((top + "closed/inner").c_str(), 0700), 0);
  { std::ofstream(top + "closed/inner/FILE.TXT") << "x"; }
  ASSERT_EQ(::chmod((top + "closed/inner").c_str(), 0), 0);
  ASSERT_EQ(::chmod((top + "closed").c_str(), 0), 0);
  ASSERT_EQ(::mkdir((top + "readonly").c_str(), 0700), 0);
  { std::ofstream(top + "readonly/FILE.TXT") << "x"; }
  ASSERT_EQ(::chmod((top + "readonly").c_str(), 0500), 0);
  { std::ofstream(top + "NOMODE.TXT") << "x"; }
  ASSERT_EQ(::chmod((top + "NOMODE.TXT").c_str(), 0), 0);
  // Links to what lies outside, and one that leads nowhere.
  ASSERT_EQ(::symlink(outside.path().c_str(), (top + "toDir").c_str()), 0);
  ASSERT_EQ(::symlink((outside.path() + "/sub").c_str(), (top + "d0/toSub").c_str()), 0);
  ASSERT_EQ(::symlink(outsideFile.c_str(), (top + "toFile").c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent/x", (top + "dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo((top + "fifo").c_str(), 0600), 0);
  // The unpacker may take the write bit from the directory itself.
  ASSERT_EQ(::fchmod(dir.Fd(), 0500), 0);

  const std::string parent = scratch / "TMP";
  EXPECT_TRUE(dir.Remove());
  EXPECT_FALSE(Exists(parent));
  EXPECT_EQ(sbtest::ReadFile(outsideFile), "secret");
  EXPECT_EQ(ModeOf(outsideFile), 0640u);
  EXPECT_EQ(sbtest::ReadFile(outside / "sub/INNER.TXT"), "inner");
}

TEST(HostPrivateDir, KeepsTheParentWhileAnotherRunUsesIt) {
  sbtest::ScratchDir scratch;
  const std::string parent = scratch / "TMP";
  ASSERT_EQ(::mkdir(parent.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((parent + "/sb.otherrun").c_str(), 0700), 0);
  scratch.Write("TMP/sb.otherrun/FILE_ID.DIZ", "theirs");
  PrivateDir dir;
  ASSERT_EQ(dir.Make(parent), PrivateDir::Outcome::Made);
  { std::ofstream(dir.Path() + "FILE_ID.DIZ") << "mine"; }
  EXPECT_TRUE(dir.Remove());
  EXPECT_EQ(CountEntries(parent), 1u);
  EXPECT_EQ(sbtest::ReadFile(parent + "/sb.otherrun/FILE_ID.DIZ"), "theirs");
}

TEST(HostPrivateDir, TheDirectoriesOfKilledRunsGoAndThoseOfLiveRunsStay) {
  sbtest::ScratchDir scratch;
  const std::string parent = scratch / "TMP";
  ASSERT_EQ(::mkdir(parent.c_str(), 0700), 0);
  // Runs' directories, named as they name them: one killed an hour ago,
  // one alive (its lock held) and as old, one just made and not yet
  // locked, and a directory of another name.
  for (const char* name : {"sb.killedrun1", "sb.aliverun12", "sb.justmade12", "keep.mine12"}) {
    ASSERT_EQ(::mkdir((parent + "/" + name).c_str(), 0700), 0);
    scratch.Write(std::string("TMP/") + name + "/BIG.DAT", "unpacked");
  }
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* name : {"sb.killedrun1", "sb.aliverun12", "keep.mine12"})
    fs::last_write_time(parent + "/" + name, hourAgo);
  int alive = ::open((parent + "/sb.aliverun12").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(alive, LOCK_EX), 0);

  PrivateDir dir;
  ASSERT_EQ(dir.Make(parent), PrivateDir::Outcome::Made);
  EXPECT_FALSE(Exists(parent + "/sb.killedrun1"));
  EXPECT_EQ(sbtest::ReadFile(parent + "/sb.aliverun12/BIG.DAT"), "unpacked");
  EXPECT_EQ(sbtest::ReadFile(parent + "/sb.justmade12/BIG.DAT"), "unpacked");
  EXPECT_EQ(sbtest::ReadFile(parent + "/keep.mine12/BIG.DAT"), "unpacked");
  // This run's own directory is locked against the next run's clean-up.
  int mine = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_NE(::flock(mine, LOCK_EX | LOCK_NB), 0);
  ::close(mine);
  ::close(alive);
  EXPECT_TRUE(dir.Remove());
}

class HostRemoveDeepTree : public ::testing::TestWithParam<int> {};

// However deep an archive nests its directories, the removal takes them
// all, with a few descriptors, and follows no link.
TEST_P(HostRemoveDeepTree, RemovesAnyDepthWithFewDescriptors) {
  const int depth = GetParam();
  sbtest::ScratchDir scratch;
  sbtest::ScratchDir outside;
  outside.Write("KEEP.TXT", "keep");
  const int fd = ::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_NO_FATAL_FAILURE(MakeDeepTree(fd, depth, depth / 2, outside.path()));
  // Names the removal might pick for what it moves are taken already.
  ASSERT_EQ(::mkdir((scratch / ".sb-0").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((scratch / "d/.sb-1").c_str(), 0700), 0);
  scratch.Write("d/.sb-1/.sb-2/FILE.TXT", "x");
  EXPECT_TRUE(WithFewDescriptors([fd] { return host::RemoveTreeContents(fd); }));
  EXPECT_EQ(CountEntries(scratch.path()), 0u);
  EXPECT_EQ(sbtest::ReadFile(outside / "KEEP.TXT"), "keep");
  EXPECT_EQ(CountEntries(outside.path()), 1u);
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Depths, HostRemoveDeepTree, ::testing::Values(200, 1000));

// A run killed outright left a tree deeper than any the checks keep; the
// next run takes it all.
TEST(HostPrivateDir, AKilledRunsDeepTreeGoesWithTheNextRun) {
  sbtest::ScratchDir scratch;
  sbtest::ScratchDir outside;
  outside.Write("KEEP.TXT", "keep");
  const std::string parent = scratch / "TMP";
  const std::string killed = parent + "/sb.killedrun1";
  ASSERT_EQ(::mkdir(parent.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(killed.c_str(), 0700), 0);
  const int fd = ::open(killed.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_NO_FATAL_FAILURE(MakeDeepTree(fd, 300, 150, outside.path()));
  ::close(fd);
  fs::last_write_time(killed, fs::file_time_type::clock::now() - std::chrono::hours(1));

  PrivateDir dir;
  ASSERT_EQ(dir.Make(parent), PrivateDir::Outcome::Made);
  EXPECT_FALSE(Exists(killed));
  EXPECT_EQ(CountEntries(parent), 1u);
  EXPECT_EQ(sbtest::ReadFile(outside / "KEEP.TXT"), "keep");
  EXPECT_TRUE(dir.Remove());
  EXPECT_FALSE(Exists(parent));
}

TEST(HostPrivateDir, TheDestructorRemovesTheDirectory) {
  sbtest::ScratchDir scratch;
  {
    PrivateDir dir;
    ASSERT_EQ(dir.Make(scratch / "TMP"), PrivateDir::Outcome::Made);
    std::ofstream(dir.Path() + "A.TXT") << "a";
  }
  EXPECT_FALSE(Exists(scratch / "TMP"));
}

// A signal handler that was there before and returns: the program goes on.
volatile sig_atomic_t gEarlierHandlerRan = 0;
void EarlierHandler(int) {
  gEarlierHandlerRan = 1;
}

// When the signal was handled (the directory removed) and the program goes
// on, the descriptors that were closed may be reused for other directories;
// a later Remove must not take their contents.
TEST(HostPrivateDir, RemoveAfterAHandledSignalTouchesNothingElse) {
  sbtest::ScratchDir scratch;
  struct sigaction mine = {}, old;
  mine.sa_handler = EarlierHandler;
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(::sigaction(SIGTERM, &mine, &old), 0);
  gEarlierHandlerRan = 0;
  {
    PrivateDir dir;
    ASSERT_EQ(dir.Make(scratch / "TMP"), PrivateDir::Outcome::Made);
    std::ofstream(dir.Path() + "A.TXT") << "a";
    ::raise(SIGTERM);
    EXPECT_EQ(gEarlierHandlerRan, 1);
    EXPECT_FALSE(Exists(scratch / "TMP"));
    // Another directory now behind the number the run's directory had.
    scratch.Write("other/KEEP.TXT", "keep");
    int other = ::open((scratch / "other").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::dup2(other, dir.Fd()), dir.Fd());
    ::close(other);
    dir.Remove();
    EXPECT_EQ(sbtest::ReadFile(scratch / "other/KEEP.TXT"), "keep");
  }
  EXPECT_EQ(sbtest::ReadFile(scratch / "other/KEEP.TXT"), "keep");
  ::sigaction(SIGTERM, &old, nullptr);
}

struct SignalCase {
  int signal;
  bool withChild;
};

class HostPrivateDirSignal : public ::testing::TestWithParam<SignalCase> {};

// In a child process: a directory with files (and an unpacker that writes
// into it); the signal comes; the process dies of it and nothing is left.
TEST_P(HostPrivateDirSignal, TheSignalRemovesTheDirectory) {
  const SignalCase c = GetParam();
  sbtest::ScratchDir scratch;
  const std::string parent = scratch / "TMP";
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(pipeFds[0]);
    struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    PrivateDir dir;
    if (dir.Make(parent) != PrivateDir::Outcome::Made) ::_exit(2);
    std::string path = dir.Path();
    ::mkdir((path + "sub").c_str(), 0700);
    int fd = ::open((path + "sub/FILE.TXT").c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0 || ::write(fd, "x", 1) != 1) ::_exit(3);
    ::close(fd);
    ::symlink("/", (path + "root").c_str());
    pid_t child = 0;
    if (c.withChild) {
      child = ::fork();
      if (child == 0) {
        ::setpgid(0, 0);
        // Keeps writing into the directory until it is killed.
        if (::fchdir(dir.Fd()) != 0) ::_exit(4);
        for (int i = 0;; ++i) {
          int out = ::open(("F" + std::to_string(i % 50)).c_str(), O_WRONLY | O_CREAT, 0600);
          if (out >= 0) ::close(out);
          ::usleep(1000);
        }
      }
      ::setpgid(child, child);
      host::SetRunningChild(child);
    }
    if (::write(pipeFds[1], &child, sizeof child) != sizeof child) ::_exit(5);
    ::raise(c.signal);
    ::_exit(6);
  }
  ::close(pipeFds[1]);
  pid_t child = 0;
  ASSERT_EQ(::read(pipeFds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), c.signal);
  EXPECT_FALSE(Exists(parent));
  if (c.withChild) {
    ASSERT_GT(child, 0);
    EXPECT_EQ(::kill(child, 0), -1);
    EXPECT_EQ(errno, ESRCH);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, HostPrivateDirSignal,
                         ::testing::Values(SignalCase{SIGTERM, false}, SignalCase{SIGTERM, true},
                                           SignalCase{SIGINT, false}, SignalCase{SIGHUP, true},
                                           SignalCase{SIGQUIT, false}, SignalCase{SIGPIPE, true},
                                           SignalCase{SIGALRM, true}, SignalCase{SIGUSR1, true}));

}  // namespace
