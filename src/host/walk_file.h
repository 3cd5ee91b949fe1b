// A file read piece by piece at given offsets, as an archive walk reads its
// headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/file.h"
#include "host/file_head.h"

namespace host {

// Reads the file that an examination holds open (a file on disk or bytes in
// memory) across the reads of one walk, where a DOS program opened and
// closed the file for every step to spare its few handles. Closing costs
// nothing: the next read opens it again on the examination's file, with no
// call.
class WalkFile {
 public:
  // Reads up to count bytes at offset of the attached file; fewer at its
  // end. Returns the number read, 0 at or past the end, -1 when no file is
  // attached, it cannot be read or the offset is negative.
  long ReadAt(std::int64_t offset, void* buffer, std::size_t count);
  // The same with one read straight from the file (or from the
  // examination's memory), past the block of small reads: for a reader that
  // keeps a large block of its own.
  long ReadDirect(std::int64_t offset, void* buffer, std::size_t count);
  // The count bytes at offset where they are in memory already
  // (InputFile::View); empty otherwise.
  std::span<const std::uint8_t> View(std::int64_t offset, std::size_t count);
  // The file's size, -1 when none is attached or it is not open.
  std::int64_t Size();
  void Close() { file_.Close(); }
  bool IsOpen() const { return file_.IsOpen(); }
  // Reads go to source's open file (or its head in memory); source must
  // outlive the reads. Null: nothing is read.
  void Attach(const FileHead* source) {
    Close();
    source_ = source;
  }

 private:
  bool Reopen();
  InputFile file_;
  const FileHead* source_ = nullptr;
};

}  // namespace host
