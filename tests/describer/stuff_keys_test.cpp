// The keystrokes of a profile pushed into a real terminal: a pseudo-terminal
// that a child process has as its controlling terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "describer/keystrokes.h"
#include "describer/options.h"
#include "host/system.h"
#include "support/test_support.h"

namespace sb {
namespace {

using sbtest::ScratchDir;

// What the reader of fd gets, up to expectedSize bytes, or less when nothing
// more comes within waitMs.
std::string ReadTerminal(int fd, std::size_t expectedSize, int waitMs = 1000) {
  std::string got;
  char buffer[256];
  while (got.size() < expectedSize) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, waitMs) <= 0) break;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Runs body in a child whose controlling terminal is a fresh pseudo-terminal
// in raw mode (so CR stays CR) and returns what the child reported.
template <typename Body>
std::string InChildWithTerminal(Body body) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  int report[2];
  if (::pipe(report) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    ::close(report[0]);
    ::setsid();
    if (::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(2);
    termios mode;
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
    WriteAll(report[1], body(slave));
    ::_exit(0);
  }
  ::close(slave);
  ::close(report[1]);
  std::string reported = ReadTerminal(report[0], 1 << 20, 30000);  // to the child's end
  ::close(report[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  return reported;
}

// Some kernels are built or set (dev.tty.legacy_tiocsti = 0) to refuse
// pushing input; the keystrokes are then lost by design and there is
// nothing to show.
bool KernelPushesInput() {
  static const bool pushes = InChildWithTerminal([](int terminal) {
                               char probe = 'p';
                               if (::ioctl(terminal, TIOCSTI, &probe) != 0) return std::string();
                               return ReadTerminal(terminal, 1);
                             }) == "p";
  return pushes;
}

#define SKIP_WITHOUT_PUSHED_INPUT() \
  if (!KernelPushesInput()) GTEST_SKIP() << "this kernel refuses TIOCSTI"

TEST(StuffKeys, TheProfilesKeystrokesBecomeTheTerminalsNextInputInOrder) {
  CommandLine args;
  SKIP_WITHOUT_PUSHED_INPUT();
  ScratchDir dir;
  dir.Write("BBS.EXT", "F1 y CR ALTX HOME a DOWN Z\r\n");
  const std::string expected = "\x1BOPy\r\x1Bx\x1BOHa\x1BOBZ";
  std::string got = InChildWithTerminal([&](int terminal) {
    ::setenv("TERM", "xterm", 1);
    host::OverrideProgramDir(dir.path() + "/");
    args = CommandLine({"UPLOAD.ZIP", "/EXT:BBS"});
    LoadKeystrokeProfile(args);
    StuffKeys(KeyString.view());
    return ReadTerminal(terminal, expected.size());
  });
  EXPECT_EQ(got, expected);
}

TEST(StuffKeys, KeysTypedAfterwardsComeAfterThePushedOnes) {
  SKIP_WITHOUT_PUSHED_INPUT();
  std::string got = InChildWithTerminal([&](int terminal) {
    ::setenv("TERM", "xterm", 1);
    StuffKeys(TranslateKeys("a b c").view());
    // Typed now, by the child itself: it must queue up behind.
    ::ioctl(terminal, TIOCSTI, "d");
    return ReadTerminal(terminal, 4);
  });
  EXPECT_EQ(got, "abcd");
}

TEST(StuffKeys, WithoutAControllingTerminalTheKeysAreLostQuietly) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    ::setsid();  // no controlling terminal any more
    StuffKeys(TranslateKeys("a F1 CR").view());
    WriteAll(report[1], "done");
    ::_exit(0);
  }
  ::close(report[1]);
  std::string got = ReadTerminal(report[0], 4, 30000);
  ::close(report[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(got, "done");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace sb

#include "host/terminal_input.h"

namespace sb {
namespace {

TEST(FlushTerminalInput, DropsWhatWasTypedBeforeTheKeysArePushed) {
  SKIP_WITHOUT_PUSHED_INPUT();
  std::string got = InChildWithTerminal([&](int terminal) {
    ::ioctl(terminal, TIOCSTI, "t");  // typed ahead, never read
    ::ioctl(terminal, TIOCSTI, "u");
    host::FlushTerminalInput();
    StuffKeys(TranslateKeys("k").view());
    return ReadTerminal(terminal, 1);
  });
  EXPECT_EQ(got, "k");
}

}  // namespace
}  // namespace sb

namespace sb {
namespace {

TEST(StuffKeys, SaysWhenTheKeysCouldNotBePushed) {
  // A session of its own has no controlling terminal to push into.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::_exit(StuffKeys(TranslateKeys("a b").view()) ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(StuffKeys(""));  // nothing to push is never refused
}

}  // namespace
}  // namespace sb
