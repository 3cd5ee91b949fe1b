#include "host/walk_file.h"

namespace host {

bool WalkFile::Reopen() {
  if (file_.IsOpen()) return true;
  return source_ != nullptr && source_->IsOpen() && source_->Share(file_);
}

long WalkFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) {
  if (offset < 0 || !Reopen()) return -1;
  if (offset >= file_.Size()) return 0;
  return file_.ReadAt(offset, buffer, count);
}

long WalkFile::ReadDirect(std::int64_t offset, void* buffer, std::size_t count) {
  if (offset < 0 || !Reopen()) return -1;
  if (offset >= file_.Size()) return 0;
  return file_.ReadDirect(offset, buffer, count);
}

std::span<const std::uint8_t> WalkFile::View(std::int64_t offset, std::size_t count) {
  if (offset < 0 || !Reopen()) return {};
  return file_.View(offset, count);
}

std::int64_t WalkFile::Size() {
  if (!Reopen()) return -1;
  return file_.Size();
}

}  // namespace host
