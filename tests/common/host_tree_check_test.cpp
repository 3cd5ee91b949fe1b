// What an unpacker left, counted against limits and made safe: links and
// special files removed (never followed), hard-linked files left out, the
// dangerous mode bits cleared, closed directories opened up, and trees
// nested too deep removed, all without touching anything outside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "host/tree_check.h"
#include "support/test_support.h"

namespace {

// Builds small directory trees that hold one hazard each, runs host::CountTree or
// host::MakeTreeSafe on an open descriptor of the tree, and then looks at the disk and at the
// returned counts. The repair cases come from a table: each makes its entry, the shared test body
// repairs the tree, and the case's own check runs afterwards. A second scratch directory stands
// for the world outside, with a file whose mode, time and content must survive. Very deep trees
// are handled in a forked child with few descriptors, and the parent then inspects what the child
// left on disk.
struct Stat {
  bool exists = false;
  mode_t mode = 0;  // type and permission bits
  nlink_t links = 0;
  timespec mtime = {};
};

// Uses lstat, so a symbolic link is seen as itself: a link that leads nowhere still has exists
// set. When lstat fails, the other fields keep their zero defaults.
Stat StatOf(const std::string& path) {
  Stat result;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return result;
  result.exists = true;
  result.mode = st.st_mode;
  result.links = st.st_nlink;
  result.mtime = st.st_mtim;
  return result;
}

// The directory under test, held open as the describer holds its own.
class TreeDir {
 public:
  TreeDir() : fd_(::open(scratch_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  // The body runs before the members are destroyed, so the descriptor is closed before scratch_
  // goes.
  ~TreeDir() { ::close(fd_); }
  TreeDir(const TreeDir&) = delete;
  TreeDir& operator=(const TreeDir&) = delete;
  int Fd() const { return fd_; }
  std::string operator/(const std::string& name) const { return scratch_ / name; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    return scratch_.Write(name, bytes);
  }

 private:
  // Must stay declared before fd_: members are initialised in declaration order, and fd_ is opened
  // from this directory's path.
  sbtest::ScratchDir scratch_;
  int fd_;
};

// mkdir filters its mode through the umask, so the exact mode is set by a separate chmod. A failed
// assertion leaves only this helper; the caller goes on unless it checks for fatal failures.
void MakeDir(const std::string& path, mode_t mode = 0700) {
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

TEST(HostCountTree, CountsEntriesAndBytesBelowTheDirectory) {
  TreeDir dir;
  dir.Write("A.TXT", std::string(100, 'a'));
  dir.Write("sub/B.TXT", std::string(50, 'b'));
  dir.Write("sub/deeper/C.TXT", "");
  ASSERT_EQ(::symlink("/etc/passwd", (dir / "sub/link").c_str()), 0);
  host::TreeCount count;
  EXPECT_TRUE(host::CountTree(dir.Fd(), 100, 1000, count));
  // A.TXT, sub, sub/B.TXT, sub/deeper, sub/deeper/C.TXT and the link; the
  // link's target is not counted.
  EXPECT_EQ(count.entries, 6u);
  // 100 + 50 + 0 bytes from the three files. The link adds nothing, not even the 11 characters of
  // its own target path, which lstat would give as its size.
  EXPECT_EQ(count.bytes, 150u);
  // Exactly at the limits is within them.
  EXPECT_TRUE(host::CountTree(dir.Fd(), 6, 150, count));
}

TEST(HostCountTree, StopsAsSoonAsALimitIsPassed) {
  TreeDir dir;
  for (int i = 0; i < 50; ++i) dir.Write("sub/F" + std::to_string(i), std::string(10, 'x'));
  host::TreeCount count;
  EXPECT_FALSE(host::CountTree(dir.Fd(), 5, 1 << 20, count));
  // With a limit of 5, sub and five files make 6, the first count past it, and counting ends there
  // although 45 files are left.
  EXPECT_EQ(count.entries, 6u);
  EXPECT_FALSE(host::CountTree(dir.Fd(), 1000, 25, count));
  // Files hold 10 bytes each, so the third one brings the sum to 30 and passes 25. The bound of 40
  // leaves room for one more file, but not for reading on through all 500 bytes.
  EXPECT_LE(count.bytes, 40u);
  EXPECT_LT(count.entries, 10u);
}

// What lies below the depth that the tree is made safe to still has to be
// counted while the unpacker runs: it fills the disk as well.
TEST(HostCountTree, CountsWhatLiesDeeperThanTheTreeIsKept) {
  TreeDir dir;
  std::string path = dir / "";
  for (int level = 0; level < host::MaxTreeDepth + 5; ++level) {
    path += "d/";
    MakeDir(path);
  }
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // 5000 bytes are in the file before the count.
  std::ofstream(path + "BIG.BIN") << std::string(5000, 'x');
  host::TreeCount count;
  // The only bytes in the tree are at the very bottom, so passing the limit of 4096 proves that
  // the walk got there.
  EXPECT_FALSE(host::CountTree(dir.Fd(), 1000000, 4096, count));
  EXPECT_TRUE(host::CountTree(dir.Fd(), 1000000, 1 << 20, count));
  EXPECT_EQ(count.bytes, 5000u);
  // MaxTreeDepth + 5 directories and the one file.
  EXPECT_EQ(count.entries, static_cast<std::uint64_t>(host::MaxTreeDepth + 6));
}

// One row of the table: make sets up the entry before the repair, check looks at the disk after
// it, and expected holds the counts that the repair has to report.
struct RepairCase {
  const char* what;
  // Makes the entry NAME in dir; outside is another directory.
  std::function<void(const TreeDir& dir, const sbtest::ScratchDir& outside)> make;
  // What has to be true afterwards.
  std::function<void(const TreeDir& dir, const sbtest::ScratchDir& outside)> check;
  host::TreeRepairs expected;
};

// Arguments follow the order links, specials, hardLinked, modes, tooDeep. The complete field is
// not set here, since the test asserts it separately and does not compare it with the expected
// value.
host::TreeRepairs Repairs(unsigned links, unsigned specials, unsigned hardLinked, unsigned modes,
                          unsigned tooDeep) {
  host::TreeRepairs r;
  r.links = links;
  r.specials = specials;
  r.hardLinked = hardLinked;
  r.modes = modes;
  r.tooDeep = tooDeep;
  return r;
}

void ExpectMode(const std::string& path, mode_t mode) {
  Stat st = StatOf(path);
  ASSERT_TRUE(st.exists) << path;
  // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky, so
  // a special bit left behind fails the comparison.
  EXPECT_EQ(st.mode & 07777, mode) << path;
}

// Because StatOf does not follow links, a dangling link that was left in place fails here too.
void ExpectGone(const std::string& path) {
  EXPECT_FALSE(StatOf(path).exists) << path;
}

// A file outside with a mode and time of its own, that nothing may change.
std::string OutsideFile(const sbtest::ScratchDir& outside) {
  std::string path = outside.Write("USERS.DAT", "private");
  ::chmod(path.c_str(), 0600);
  // Access and modification time, both set to a fixed moment long past, so that a later write to
  // the file would show as a changed mtime.
  timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  return path;
}

// Only the modification time is compared, as merely reading the file may move the access time.
void ExpectOutsideFileUntouched(const sbtest::ScratchDir& outside) {
  Stat st = StatOf(outside / "USERS.DAT");
  ASSERT_TRUE(st.exists);
  EXPECT_EQ(st.mode & 07777, 0600u);
  EXPECT_EQ(st.mtime.tv_sec, 1000000000);
  EXPECT_EQ(sbtest::ReadFile(outside / "USERS.DAT"), "private");
}

// Most cases name their entry NAME. The counts show which repairs are reported: dangerous bits on
// files are counted under modes, while opening up a closed file or directory is not.
const RepairCase RepairCases[] = {
    {"symbolic link to a file outside",
     [](const TreeDir& dir, const sbtest::ScratchDir& outside) {
       ASSERT_EQ(::symlink(OutsideFile(outside).c_str(), (dir / "NAME").c_str()), 0);
     },
     [](const TreeDir& dir, const sbtest::ScratchDir& outside) {
       ExpectGone(dir / "NAME");
       ExpectOutsideFileUntouched(outside);
     },
     Repairs(1, 0, 0, 0, 0)},
    {"symbolic link to a directory outside",
     [](const TreeDir& dir, const sbtest::ScratchDir& outside) {
       // The returned path is not needed: the link leads to the directory, and a walk that entered
       // it would come upon this file.
       OutsideFile(outside);
       ASSERT_EQ(::symlink(outside.path().c_str(), (dir / "NAME").c_str()), 0);
     },
     [](const TreeDir& dir, const sbtest::ScratchDir& outside) {
       ExpectGone(dir / "NAME");
       ExpectOutsideFileUntouched(outside);
     },
     Repairs(1, 0, 0, 0, 0)},
    {"symbolic link in a subdirectory, and one leading nowhere",
     [](const TreeDir& dir, const sbtest::ScratchDir&) {
       MakeDir(dir / "sub");
       // This link leads back to the top of the tree, so following it would walk in a circle.
       ASSERT_EQ(::symlink("..", (dir / "sub/up").c_str()), 0);
       ASSERT_EQ(::symlink("/nonexistent", (dir / "NAME").c_str()), 0);
     },
     [](const TreeDir& dir, const sbtest::ScratchDir&) {
       ExpectGone(dir / "sub/up");
       ExpectGone(dir / "NAME");
       ExpectMode(dir / "sub", 0700);
     },
     Repairs(2, 0, 0, 0, 0)},
    {"FIFO",
     [](const TreeDir& dir, const sbtest::ScratchDir&) {
       ASSERT_EQ(::mkfifo((dir / "NAME").c_str(), 0644), 0);
     },
     [](const TreeDir& dir, const sbtest::ScratchDir&) { ExpectGone(dir / "NAME"); },
     Repairs(0, 1, 0, 0, 0)},
    {"unix socket",
     [](const TreeDir& dir, const sbtest::ScratchDir&) {
       int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
       ASSERT_GE(s, 0);
       sockaddr_un address = {};
       address.sun_family = AF_UNIX;
       std::string path = dir / "NAME";
       // sun_path is a small fixed array. Strictly less leaves a byte for the terminating NUL,
       // which the copy below includes.
       ASSERT_LT(path.size(), sizeof address.sun_path);
       std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
       // bind is what creates the entry in the directory. Closing the descriptor does not remove
       // it, so the socket file stays for the repair to find.
       ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
       ::close(s);
     },
     [](const TreeDir& dir, const sbtest::ScratchDir&) { ExpectGone(dir / "NAME"); },
     Repairs(0, 1, 0, 0, 0)},
    {"hard link to a file outside",
     [](const TreeDir& dir, const sbtest::ScratchDir& outside) {
       // Both names now share one inode with a link count of 2, so a chmod through NAME would
       // change the file outside as well. Hard links cannot cross file systems, so both scratch
       // directories must be on the same one.
       ASSERT_EQ(::link(OutsideFile(outside).c_str(), (dir / "NAME").c_str()), 0);
     },
     [](const TreeDir& dir, const sbtest::ScratchDir& outside) {
       ExpectGone(dir / "NAME");
       ExpectOutsideFileUntouched(outside);
       // Back from 2 to 1: the name inside was removed, not just reported.
       EXPECT_EQ(StatOf(outside / "USERS.DAT").links, 1u);
     },
     Repairs(0, 0, 1, 0, 0)},
    {"setuid program",
     [](const TreeDir& dir, const sbtest::ScratchDir&) {
       dir.Write("NAME", "#!/bin/sh\n");
       ::chmod((dir / "NAME").c_str(), 04755);
     },
     [](const TreeDir& dir, const sbtest::ScratchDir&) {
       // 04755 loses setuid and the three execute bits and becomes 0644. Both changes to the one
       // file count as a single mode repair.
       ExpectMode(dir / "NAME", 0644);
       EXPECT_EQ(sbtest::ReadFile(dir / "NAME"), "#!/bin/sh\n");
     },
     Repairs(0, 0, 0, 1, 0)},
    {"setgid file writable by all",
     [](const TreeDir& dir, const sbtest::ScratchDir&) {
       dir.Write("NAME", "x");
       ::chmod((dir / "NAME").c_str(), 02777);
     },
     [](const TreeDir& dir, const sbtest::ScratchDir&) { ExpectMode(dir / "NAME", 0666); },
     Repairs(0, 0, 0, 1, 0)},
    {"file with no permissions",
     [](const TreeDir& dir, const sbtest::ScratchDir&) {
       dir.Write("NAME", "text");
       ::chmod((dir / "NAME").c_str(), 0);
     },
     [](const TreeDir& dir, const sbtest::ScratchDir&) {
       // The owner gets read and write, which is enough to read the text back. This widening is
       // not counted, so the case expects zero repairs.
       ExpectMode(dir / "NAME", 0600);
       EXPECT_EQ(sbtest::ReadFile(dir / "NAME"), "text");
     },
     Repairs(0, 0, 0, 0, 0)},
    {"plain file left as it is",
     [](const TreeDir& dir, const sbtest::ScratchDir&) {
       dir.Write("NAME", "text");
       ::chmod((dir / "NAME").c_str(), 0640);
     },
     [](const TreeDir& dir, const sbtest::ScratchDir&) { ExpectMode(dir / "NAME", 0640); },
     Repairs(0, 0, 0, 0, 0)},
    {"directory with no permissions, holding a setuid file",
     [](const TreeDir& dir, const sbtest::ScratchDir&) {
       MakeDir(dir / "NAME");
       // The inner file has to be made and given its mode before the directory is closed, since
       // without search permission an ordinary user could no longer reach it.
       dir.Write("NAME/INNER", "x");
       ::chmod((dir / "NAME/INNER").c_str(), 04700);
       ::chmod((dir / "NAME").c_str(), 0);
     },
     [](const TreeDir& dir, const sbtest::ScratchDir&) {
       // The directory goes from 0 to 0700 and the file from 04700 to 0600, yet only the file is
       // counted, which gives modes 1.
       ExpectMode(dir / "NAME", 0700);
       ExpectMode(dir / "NAME/INNER", 0600);
     },
     Repairs(0, 0, 0, 1, 0)},
    {"setgid directory readable by all",
     [](const TreeDir& dir, const sbtest::ScratchDir&) {
       // From 02555 the setgid bit goes and the owner gains write, giving 0755. Neither change to
       // a directory is counted.
       MakeDir(dir / "NAME");
       ::chmod((dir / "NAME").c_str(), 02555);
     },
     [](const TreeDir& dir, const sbtest::ScratchDir&) { ExpectMode(dir / "NAME", 0755); },
     Repairs(0, 0, 0, 0, 0)},
    {"tree nested deeper than kept",
     [](const TreeDir& dir, const sbtest::ScratchDir&) {
       std::string path = dir / "NAME";
       MakeDir(path);
       // NAME itself is the first level, so the chain ends up MaxTreeDepth + 8 directories long.
       for (int level = 1; level < host::MaxTreeDepth + 8; ++level) {
         path += "/d";
         MakeDir(path);
       }
       std::ofstream(path + "/BOTTOM.TXT") << "x";
       // This link lies in the part that is cut off. It goes with its subtree, which counts once
       // under tooDeep, so links stays 0.
       ASSERT_EQ(::symlink("/", (path + "/root").c_str()), 0);
     },
     [](const TreeDir& dir, const sbtest::ScratchDir&) {
       // MaxTreeDepth levels stay; the deepest of them is empty.
       std::string path = dir / "NAME";
       for (int level = 1; level < host::MaxTreeDepth; ++level) path += "/d";
       ExpectMode(path, 0700);
       ExpectGone(path + "/d");
     },
     Repairs(0, 0, 0, 0, 1)},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const RepairCase& c, std::ostream* out) {
  *out << c.what;
}

class HostMakeTreeSafe : public ::testing::TestWithParam<RepairCase> {};

TEST_P(HostMakeTreeSafe, DealsWithTheEntry) {
  const RepairCase& c = GetParam();
  TreeDir dir;
  sbtest::ScratchDir outside;
  // A fatal assertion inside make leaves only the lambda. This wrapper ends the test then, so the
  // repair never runs on a half-made case.
  ASSERT_NO_FATAL_FAILURE(c.make(dir, outside));
  // Something ordinary beside it stays as it is.
  dir.Write("README.TXT", "readme");
  ::chmod((dir / "README.TXT").c_str(), 0644);

  host::TreeRepairs repairs = host::MakeTreeSafe(dir.Fd());
  // The counts mean little if the walk gave up early, so the repair must also report that it got
  // through the whole tree.
  EXPECT_TRUE(repairs.complete);
  EXPECT_EQ(repairs.links, c.expected.links);
  EXPECT_EQ(repairs.specials, c.expected.specials);
  EXPECT_EQ(repairs.hardLinked, c.expected.hardLinked);
  EXPECT_EQ(repairs.modes, c.expected.modes);
  EXPECT_EQ(repairs.tooDeep, c.expected.tooDeep);
  c.check(dir, outside);
  ExpectMode(dir / "README.TXT", 0644);
  EXPECT_EQ(sbtest::ReadFile(dir / "README.TXT"), "readme");

  // Made safe, it stays so: a second pass finds nothing to do.
  host::TreeRepairs again = host::MakeTreeSafe(dir.Fd());
  EXPECT_TRUE(again.complete);
  EXPECT_EQ(again.links + again.specials + again.hardLinked + again.modes + again.tooDeep, 0u);
}

INSTANTIATE_TEST_SUITE_P(Entries, HostMakeTreeSafe, ::testing::ValuesIn(RepairCases),
                         [](const ::testing::TestParamInfo<RepairCase>& info) {
                           // Test names must be unique and free of blanks and punctuation, so just
                           // the letters and digits are kept: "unix socket" becomes "unixsocket".
                           // Two cases that differ only in other characters would clash.
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

class HostDeepTree : public ::testing::TestWithParam<int> {};

// An archive may nest directories far deeper than the tree is kept. With
// few descriptors to spare, the count is right or over the limits, never
// short, and everything below the kept depth goes, a directory without
// permissions on the way included.
TEST_P(HostDeepTree, IsCountedAndCutWithFewDescriptors) {
  const int depth = GetParam();
  TreeDir dir;
  // A duplicate, because the loop closes fd at each level and dir must keep its own descriptor.
  int fd = ::dup(dir.Fd());
  int closedParent = -1;
  for (int level = 0; level < depth; ++level) {
    // Each level is made relative to the one above, so no path grows with the depth and few
    // descriptors are open at a time.
    ASSERT_EQ(::mkdirat(fd, "d", 0700), 0) << level;
    // Remembers the parent of one directory halfway down, for depth 200 that of the 101st, so that
    // its permissions can be taken away later.
    if (level == depth / 2) closedParent = ::dup(fd);
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
    ASSERT_GE(fd, 0) << level;
  }
  for (const char* name : {"A.BIN", "B.BIN"}) {
    int file = ::openat(fd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    EXPECT_EQ(::write(file, "data", 4), 4);
    ::close(file);
  }
  ::close(fd);
  // Done only after everything below is built, as a directory without permissions would stop an
  // ordinary user from going further down.
  ASSERT_EQ(::fchmodat(closedParent, "d", 0, 0), 0);
  ::close(closedParent);

  // The lowered limit applies to the child alone, so the parent and later tests keep theirs. The
  // child reports through its exit code: 2 for the limit, 3 for a wrong count, 4 for a bad repair.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct rlimit few = {64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &few) != 0) ::_exit(2);
    host::TreeCount count;
    // A false return, meaning over the limits, is accepted. A true one must be exact: at depth 200
    // that is 202 entries, the directories plus A.BIN and B.BIN, and 2 times 4 bytes.
    if (host::CountTree(dir.Fd(), 1000000, 1 << 20, count) &&
        (count.entries != static_cast<std::uint64_t>(depth) + 2 || count.bytes != 8))
      ::_exit(3);
    // The tree is a single chain, so it is cut in one place and tooDeep is 1. _exit then ends the
    // child at once, without destroying dir, which the parent still needs.
    host::TreeRepairs repairs = host::MakeTreeSafe(dir.Fd());
    ::_exit(repairs.complete && repairs.tooDeep == 1 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit code to judge, so it fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  host::TreeCount count;
  EXPECT_TRUE(host::CountTree(dir.Fd(), 1000000, 1 << 20, count));
  // The child's repair changed the shared disk, so the parent sees just the kept directories; both
  // files at the bottom are gone.
  EXPECT_EQ(count.entries, static_cast<std::uint64_t>(host::MaxTreeDepth));
  EXPECT_EQ(count.bytes, 0u);
}

// Both depths are well above the child's 64 descriptors, so a walk that held one open for each
// level would run out.
INSTANTIATE_TEST_SUITE_P(Depths, HostDeepTree, ::testing::Values(200, 1000));

TEST(HostMakeTreeSafeDevice, RemovesADeviceNode) {
  TreeDir dir;
  // Making a device node takes a privilege that ordinary users lack, so a failure here skips the
  // test.
  if (::mknod((dir / "NULL").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device nodes can be made here";
  host::TreeRepairs repairs = host::MakeTreeSafe(dir.Fd());
  EXPECT_TRUE(repairs.complete);
  EXPECT_EQ(repairs.specials, 1u);
  ExpectGone(dir / "NULL");
}

}  // namespace
