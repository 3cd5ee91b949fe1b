#include "host/fd_input.h"

#include <unistd.h>

#include <cerrno>

namespace host {

FdInputBuffer::int_type FdInputBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
    ssize_t got = ::read(fd_, bytes_, Size);
    if (got < 0 && errno == EINTR) continue;
    // An error ends the list as its end does.
    if (got <= 0) return traits_type::eof();
    setg(bytes_, bytes_, bytes_ + got);
    return traits_type::to_int_type(*gptr());
  }
}

}  // namespace host
