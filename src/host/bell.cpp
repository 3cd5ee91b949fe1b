/*
 * Sends the BEL character to the controlling terminal, or calls a replacement kept in a
 * function-local static, and sleeps for short waits.
 */
#include "host/bell.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace host {

namespace {
std::function<void()>& BellOverride() {
  static std::function<void()> sound;
  return sound;
}
}  // namespace

void OverrideBell(std::function<void()> sound) {
  BellOverride() = std::move(sound);
}

void RingBell() {
  if (BellOverride()) {
    BellOverride()();
    return;
  }
  int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  char bell = '\a';
  while (::write(fd, &bell, 1) < 0 && errno == EINTR) {
  }
  ::close(fd);
}

void Pause(unsigned milliseconds) {
  timespec wait{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // nanosleep writes the unslept rest back into wait, so a signal resumes the pause instead of
  // starting it over.
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

}  // namespace host
