// A file read piece by piece at given offsets, as an archive walk reads its
// headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "host/file.h"
#include "host/file_head.h"

namespace host {

// Keeps one read-only descriptor open across the reads of one walk, where a
// DOS program opened and closed the file for every step to spare its few
// handles. The results are the same: every read names the file and the
// offset, and a read of another file closes the first one.
class WalkFile {
 public:
  // Reads up to count bytes at offset of the regular file at path; fewer at
  // its end. Returns the number read, 0 at or past the end, -1 when the file
  // cannot be opened or read or the offset is negative.
  long ReadAt(const std::string& path, std::int64_t offset, void* buffer, std::size_t count);
  // The count bytes at offset of the file at path where they are in memory
  // already (InputFile::View); empty otherwise.
  std::span<const std::uint8_t> View(const std::string& path, std::int64_t offset,
                                     std::size_t count);
  // The file's size, -1 when it cannot be opened.
  std::int64_t Size(const std::string& path);
  void Close() {
    if (!file_.IsOpen()) return;  // the path is kept only while it is open
    file_.Close();
    path_.clear();
  }
  bool IsOpen() const { return file_.IsOpen(); }
  // Reads at the path of source go to source's open file (or its head in
  // memory), opened again without a call each time the walk needs it;
  // source must outlive the reads.
  void Attach(const FileHead* source) {
    Close();
    source_ = source;
  }

 private:
  bool OpenFor(const std::string& path);
  InputFile file_;
  std::string path_;
  const FileHead* source_ = nullptr;
};

}  // namespace host
