// Detection: which kind of archive a file is.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "archive/archive_reader.h"
#include "archive/reader_table.h"
#include "host/file_head.h"

namespace sb {

// Releases the reader that the last DetectArchive(path, reader) handed out,
// and closes its file. Runs when the program ends.
void ReleaseReaders();

// Asks a fresh reader of each kind in chain order about the open file's
// head; the first that accepts is handed to the caller, ready for a walk,
// for this one examination: it reads through file, which must outlive it.
// Null when the file is not open, is empty or no kind accepts it. The table
// is constant, so detections of different files may run at once.
std::unique_ptr<ArchiveReader> DetectArchive(const host::FileHead& file,
                                             ArchiveKindChain kinds = ArchiveKinds);

// Detection for a caller that examines many files one after another (the
// print mode): each kind's reader is made at its first use and kept for the
// next files, each of which it starts from the kind's defaults (BeginFile),
// so that a file costs no reader objects. A detector belongs to one caller
// and is used by one thread at a time.
class ArchiveDetector {
 public:
  // As DetectArchive(file), but the reader stays the detector's: it is
  // valid until the next Detect or the detector's end, and file must
  // outlive its work.
  ArchiveReader* Detect(const host::FileHead& file);

 private:
  std::array<std::unique_ptr<ArchiveReader>, ArchiveKindCount> readers_;
};

// The same for the program's single-threaded callers that name a path: the
// reader (and the file it reads) lives until the next call. On true, reader
// is the one that accepted; on false it is null.
bool DetectArchive(std::string_view path, ArchiveReader*& reader);
// The same with another chain of kinds (tests use it).
bool DetectArchiveWith(std::string_view path, ArchiveKindChain kinds, ArchiveReader*& reader);

}  // namespace sb
