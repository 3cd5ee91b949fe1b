/*
 * Gathers written bytes in a buffer that goes to WriteAll once it holds 64 KB or at Close, or
 * appends them straight to a caller's string. Opening either way closes the previous output and
 * clears the failure flag.
 */
#include "host/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "host/stream_out.h"

namespace host {

namespace {
constexpr std::size_t FlushSize = 65536;
}

bool OutputFile::Create(const std::string& path) {
  Close();
  failed_ = false;
  int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
  if (fd < 0) return false;
  fd_ = fd;
  return true;
}

void OutputFile::CreateInMemory(std::string& text) {
  Close();
  failed_ = false;
  text.clear();
  // Only the address is kept, so text must outlive the writing.
  memory_ = &text;
}

bool OutputFile::Write(std::string_view bytes) {
  if (memory_ != nullptr) {
    memory_->append(bytes);
    return true;
  }
  if (fd_ < 0 || failed_) return false;
  buffer_.append(bytes);
  if (buffer_.size() >= FlushSize) return Flush();
  return true;
}

bool OutputFile::Flush() {
  if (!failed_ && !buffer_.empty()) failed_ = !WriteAll(fd_, buffer_);
  // Emptied after a failure too, so that Close does not write the same bytes again.
  buffer_.clear();
  return !failed_;
}

bool OutputFile::Close() {
  memory_ = nullptr;
  if (fd_ < 0) return !failed_;
  Flush();
  if (::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  return !failed_;
}

}  // namespace host
