// The presenters of an examination: one interface for every form a
// record takes (the --print text and the window's lines in
// text_record.h, the --json object in json_record.h), so that the
// examination makes its record once and never asks which form it is.
//
// A record is written in order: for an archive BeginArchive, then Member
// for each member as the walk passes it, then End; for anything else End
// alone. A writer serves one record after the other.
#pragma once

#include "archive/archive_reader.h"
#include "decode/decoder.h"

namespace sb {

struct Examination;

class RecordWriter {
 public:
  virtual ~RecordWriter() = default;
  // An archive's walk begins: the examination holds its path, name and
  // kind, nothing of the walk yet.
  virtual void BeginArchive(const Examination& examination) = 0;
  // The member the walk is at, and how it came through its test when the
  // members are tested.
  virtual void Member(const ArchiveEntry& entry, const decode::Outcome* test) = 0;
  // The examination is whole: the rest of an archive's record after its
  // members, or the whole record of anything else.
  virtual void End(const Examination& examination) = 0;
  // The record tells of a name that could not be examined, which fails a
  // run (Examination::Failed, unless the form says otherwise).
  virtual bool Fails(const Examination& examination) const;
};

}  // namespace sb
