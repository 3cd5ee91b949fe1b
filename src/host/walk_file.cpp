#include "host/walk_file.h"

namespace host {

bool WalkFile::OpenFor(const std::string& path) {
  if (file_.IsOpen() && path_ == path) return true;
  Close();
  bool opened = source_ != nullptr && source_->IsOpen() && source_->Path() == path
                    ? source_->Share(file_)
                    : file_.Open(path);
  if (!opened) return false;
  path_ = path;
  return true;
}

long WalkFile::ReadAt(const std::string& path, std::int64_t offset, void* buffer,
                      std::size_t count) {
  if (offset < 0 || !OpenFor(path)) return -1;
  if (offset >= file_.Size()) return 0;
  return file_.ReadAt(offset, buffer, count);
}

std::span<const std::uint8_t> WalkFile::View(const std::string& path, std::int64_t offset,
                                             std::size_t count) {
  if (offset < 0 || !OpenFor(path)) return {};
  return file_.View(offset, count);
}

std::int64_t WalkFile::Size(const std::string& path) {
  if (!OpenFor(path)) return -1;
  return file_.Size();
}

}  // namespace host
