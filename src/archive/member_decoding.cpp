/*
 * Serves archive bytes from memory and feeds decoders their packed bytes as a forward stream.
 * RangeInput clamps its range to the file when built; ChainedInput opens each range's file on
 * reaching it and reads through a RangeInput. In both streams a short read is final, and later
 * calls return 0.
 */
#include "archive/member_decoding.h"

#include <algorithm>
#include <cstring>

namespace sb {

std::size_t MemoryBytes::ReadAt(std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
  if (offset < 0 || static_cast<std::uint64_t>(offset) >= bytes_.size()) return 0;
  const std::size_t n = std::min(count, bytes_.size() - static_cast<std::size_t>(offset));
  std::memcpy(buffer, bytes_.data() + offset, n);
  return n;
}

RangeInput::RangeInput(ArchiveBytes& bytes, std::int64_t offset, std::int64_t length)
    : bytes_(bytes), at_(offset), end_(offset) {
  const std::int64_t size = bytes.Size();
  // Comparing with size - offset avoids overflowing offset + length: offset 950, length 100, size
  // 1000 ends at 1000. A rejected range stays empty.
  if (offset >= 0 && length > 0 && offset < size) end_ = offset + std::min(length, size - offset);
}

std::size_t RangeInput::Read(std::uint8_t* buffer, std::size_t count) {
  if (at_ >= end_) return 0;
  const auto want = static_cast<std::size_t>(std::min<std::int64_t>(end_ - at_, count));
  const std::size_t got = bytes_.ReadAt(at_, buffer, want);
  at_ += static_cast<std::int64_t>(got);
  if (got < want) end_ = at_;  // a read that failed ends the packed bytes
  return got;
}

std::size_t ChainedInput::Read(std::uint8_t* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count && !ended_) {
    if (!current_ || left_ <= 0) {
      // Dropped before open_ runs, which may invalidate the bytes it refers to.
      current_.reset();
      if (next_ >= ranges_.size()) {
        ended_ = true;
        break;
      }
      const Range& range = ranges_[next_];
      ArchiveBytes* bytes = open_(next_);
      ++next_;
      if (bytes == nullptr) {
        ended_ = true;
        break;
      }
      current_.emplace(*bytes, range.Offset, range.Length);
      // Keeps the unclamped length, so a range its file cuts short shows as got < want below; a
      // length of 0 or less moves on to the next range.
      left_ = std::max<std::int64_t>(range.Length, 0);
      continue;
    }
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(left_, static_cast<std::int64_t>(count - done)));
    const std::size_t got = current_->Read(buffer + done, want);
    done += got;
    left_ -= static_cast<std::int64_t>(got);
    // A range cut short by its file's end ends the whole input: the bytes
    // of the next range do not follow on from those.
    if (got < want) ended_ = true;
  }
  return done;
}

}  // namespace sb
