// The one-line form of a record, for grep and for a person who looks over
// many files at once (nc_sb --brief): "PATH: WHAT" a file, as file(1)
// writes it. WHAT is the first line of a file's description, or for an
// archive the kind and the members, "ZIP archive, 12 members", with how
// the listing ended when it did not end whole and the test's counts when
// the members were tested:
//
//   GAME.ZIP: ZIP archive, 12 members
//   LOGO.GIF: GIF File type GIF87a 40x30x244
//   OLD.7Z: 7-Zip archive, 3 members, 2 encrypted; tested: 1 OK, 2 encrypted
//   CUT.LZH: LHA or LArc archive, 1 member, listing cut short
//
// A name that has no record (missing, unreadable) gets the text form's
// message on the error side instead (UnexaminedMessage).
//
//   BriefRecordWriter writer(out, err);
//   Examine(file, name, options, writer);
#pragma once

#include <string>

#include "archive/archive_lines.h"
#include "examine/record_writer.h"

namespace sb {

class BriefRecordWriter final : public RecordWriter {
 public:
  // Each record's line goes to out, without its line end; out and err must
  // outlive the writer.
  BriefRecordWriter(const LineSink& out, const LineSink& err);

  void BeginArchive(const Examination& examination) override;
  void Member(const ArchiveEntry& entry, const decode::Outcome* test) override;
  void End(const Examination& examination) override;
  // As the text form: a name that the system refused fails the run.
  bool Fails(const Examination& examination) const override;

 private:
  const LineSink& out_;
  const LineSink& err_;
  std::string line_;
};

// What the brief line says of an examination, after "PATH: " (UTF-8).
std::string BriefWords(const Examination& examination);

}  // namespace sb
