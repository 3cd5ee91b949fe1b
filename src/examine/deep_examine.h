// The deep examination (nc_sb --deep): every member of an archive decoded
// in memory and examined by the same chain as a file on disk, a member that
// is itself an archive opened the same way, down to a depth bound. No
// member is ever written anywhere but into memory.
//
//   DeepExaminer deep(bounds, MakeJsonWriter());
//   std::string after;                       // the members' records
//   Examination found = deep.Examine(file, name, options, writer, &detector, after);
//   // writer has the file's record; after holds one record per member,
//   // outermost first, each member followed by those inside it.
//
// Each archive is walked once: its members are decoded by its test (one
// decoding object for the walk, so a solid run is decoded once, in order)
// into a buffer of the member's depth, and the buffer is examined before
// the walk goes on. A member that does not decode (encrypted, unsupported,
// damaged) gets a record that says why and is not examined. The bounds
// hold for the whole of one file on disk: the decoded bytes, the members
// examined, the depth and the time; past one, the members left get a
// record that names it, and the next file starts afresh.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_registry.h"
#include "examine/examination.h"
#include "examine/record_writer.h"
#include "examine/text_record.h"
#include "host/file_head.h"

namespace sb {

// The bounds of one file on disk's deep examination.
struct DeepBounds {
  // Members inside members: a member of the file is at depth 1; an archive
  // at the last depth is listed and tested, its members not examined.
  unsigned Depth = 4;
  // Decoded bytes, of every member at every depth together; no more than
  // this is ever held at once either.
  std::uint64_t Bytes = std::uint64_t{256} << 20;
  // Members examined.
  std::uint64_t Members = 100000;
  // Processor-independent wall time, in milliseconds.
  std::uint64_t Milliseconds = 60000;
};

// Makes a writer that appends each record to into (which outlives it).
using NestedWriterMaker = std::function<std::unique_ptr<RecordWriter>(std::string& into)>;

// The writers of the members' records: --print's text (every record
// headed by where it lies) and --json's objects.
NestedWriterMaker MakeTextWriter(const TextStyle& style);
NestedWriterMaker MakeJsonWriter();

class DeepExaminer {
 public:
  // counted, when given, is told of every member's examination (the
  // summary counts them).
  DeepExaminer(const DeepBounds& bounds, NestedWriterMaker make,
               std::function<void(const Examination&)> counted = {});
  ~DeepExaminer();
  DeepExaminer(const DeepExaminer&) = delete;
  DeepExaminer& operator=(const DeepExaminer&) = delete;

  // Examines the open file as Examine does (options.Test must be set: the
  // members are decoded by the test) and appends the records of the
  // members inside it to after.
  Examination Examine(const host::FileHead& file, std::string_view name,
                      const ExamineOptions& options, RecordWriter& writer,
                      ArchiveDetector* detector, std::string& after);

  const DeepBounds& Bounds() const { return bounds_; }

 private:
  friend class DeepLevel;
  struct Level;
  // The room of the members at depth (1 and more).
  Level& At(unsigned depth);
  // Gives back what a file's members left in memory beyond a little.
  void Trim();

  DeepBounds bounds_;
  NestedWriterMaker make_;
  std::function<void(const Examination&)> counted_;
  std::vector<std::unique_ptr<Level>> levels_;
  // The examination of the current file on disk.
  std::string outerPath_;
  std::vector<std::string> chain_;
  decode::Limits limits_;
  std::uint64_t decoded_ = 0;
  std::uint64_t examined_ = 0;
  std::chrono::steady_clock::time_point started_;
  // The first bound reached, as its reason; empty while none is.
  std::string stopped_;
};

// A member's name where it is shown and where the recognisers that go by
// an extension see it: the last part of its stored path, code page 437
// with its control bytes as '_'.
std::string MemberShownName(const ArchiveEntry& entry);

}  // namespace sb
