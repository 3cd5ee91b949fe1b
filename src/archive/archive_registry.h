// The reader kinds in the order detection asks them, and the detection.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "archive/archive_reader.h"
#include "host/file_head.h"

namespace sb {

constexpr std::size_t MaxReaders = 32;

// Makes a fresh reader of one kind.
using ReaderFactory = std::function<std::unique_ptr<ArchiveReader>()>;

// A kind's look at the detection buffer alone: false only where its reader
// would refuse the file, so that detection need not begin the reader on it.
using HeadCheck = bool (*)(DetectHead head, std::uint16_t count);

// Appends a kind to the table, with its head check (none: the reader is
// asked about every file). A kind beyond the last place (MaxReaders) does
// not fit: the answer is false and the table stays as it was.
[[nodiscard]] bool RegisterReaderKind(ReaderFactory make, HeadCheck mayBe = nullptr);

// Empties the table.
void ReleaseReaders();

std::size_t RegisteredReaderCount();
// A fresh reader of the kind in row index, and the kind's head check
// (null where it has none).
std::unique_ptr<ArchiveReader> MakeRegisteredReader(std::size_t index);
HeadCheck RegisteredHeadCheck(std::size_t index);

// Asks a fresh reader of each kind in table order about the open file's
// head; the first that accepts is handed to the caller, ready for a walk,
// for this one examination: it reads through file, which must outlive it.
// Null when the file is not open, is empty or no kind accepts it. The table
// is only read, so detections of different files may run at once.
std::unique_ptr<ArchiveReader> DetectArchive(const host::FileHead& file);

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
  std::array<std::unique_ptr<ArchiveReader>, MaxReaders> readers_;
};

// The same for the program's single-threaded callers that name a path: the
// reader (and the file it reads) lives until the next call. On true, reader
// is the one that accepted; on false it is null.
bool DetectArchive(std::string_view path, ArchiveReader*& reader);

}  // namespace sb
