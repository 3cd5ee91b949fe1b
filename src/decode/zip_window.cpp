/*
 * Copies matches inside the ring and hands finished stretches to the output, with Copy calling
 * Flush whenever writing reaches the ring's end.
 */
#include "decode/zip_window.h"

#include <algorithm>
#include <cstring>

namespace sb::decode::zip {

bool LzWindow::Copy(std::size_t distance, std::size_t length) {
  const std::size_t size = ring_.size();
  while (length > 0) {
    std::size_t from = (at_ - distance) & mask_;
    // Neither side may run past the ring's end: at 4090 of 4096, a length of 10 at distance 100
    // goes as 6, then 4.
    std::size_t n = std::min({length, size - at_, size - from});
    std::uint8_t* to = ring_.data() + at_;
    const std::uint8_t* source = ring_.data() + from;
    if (from + n <= at_ || at_ + n <= from) {
      std::memcpy(to, source, n);
    } else {
      // A match that overlaps what it makes repeats its own bytes.
      for (std::size_t i = 0; i < n; ++i) to[i] = source[i];
    }
    at_ += n;
    total_ += n;
    length -= n;
    if (at_ == size && !Flush()) return false;
  }
  return true;
}

bool LzWindow::Flush() {
  bool more = true;
  if (at_ > flushed_) {
    more = out_.Put(std::span<const std::uint8_t>(ring_.data() + flushed_, at_ - flushed_));
  }
  if (at_ == ring_.size()) at_ = 0;
  flushed_ = at_;
  return more;
}

}  // namespace sb::decode::zip
