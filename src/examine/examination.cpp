/*
 * Finds out what one open file is and tells a RecordWriter in step with the work. A file that a
 * reader takes is an archive: the writer gets BeginArchive, one Member for each entry of the walk,
 * then End. Any other file goes to Identify and gets End alone. At BeginArchive the listing holds
 * just its Kind; the rest is read off the reader after the walk and is complete at End.
 * WriteExamination makes the same calls from an examination that is already finished.
 */
#include "examine/examination.h"

#include <memory>
#include <utility>

#include "archive/archive_lines.h"
#include "examine/record_writer.h"

namespace sb {

std::string_view ExaminedName(Examined what) {
  switch (what) {
    case Examined::Archive:
      return "archive";
    case Examined::File:
      return "file";
    case Examined::Directory:
      return "directory";
    case Examined::Link:
      return "link";
    case Examined::Special:
      return "special";
    case Examined::Missing:
      return "missing";
    case Examined::NotExamined:
      return "not_examined";
    // Unreadable leaves the switch, so the return below also serves a value outside the
    // enumeration.
    case Examined::Unreadable:
      break;
  }
  return "unreadable";
}

bool Examination::Failed() const {
  return What == Examined::Missing || What == Examined::Unreadable;
}

bool RecordWriter::Fails(const Examination& examination) const {
  return examination.Failed();
}

std::string_view Examination::KindName() const {
  if (Archive) return Archive->Kind->Name;
  if (File) return File->Name;
  return {};
}

// None stands both for a file that is no archive and for an archive walked without a test, so it
// must not be read as a good verdict.
std::optional<TestVerdict> Examination::Tested() const {
  if (!Archive || !Archive->Test) return std::nullopt;
  return Archive->Test->Verdict;
}

namespace {

// The verdict depends on how the walk ended, so the report is made after the last member.
TestReport Report(const ArchiveTest& test, WalkEnd walkEnded) {
  TestReport report;
  report.Verdict = test.Verdict(walkEnded);
  report.Members = test.Members();
  for (std::size_t index = 0; index < ResultCount; ++index)
    report.Counts[index] = test.Count(static_cast<decode::Result>(index));
  report.TestedLine = test.TestedLine();
  test.ForEachLine(LineText::Cp437,
                   [&](std::string_view line) { report.Lines.emplace_back(line); });
  test.ForEachLine(LineText::Utf8,
                   [&](std::string_view line) { report.Utf8Lines.emplace_back(line); });
  return report;
}

}  // namespace

Examination Examine(const host::FileHead& file, std::string_view name,
                    const ExamineOptions& options, RecordWriter& writer,
                    ArchiveDetector* detector) {
  Examination found;
  found.Path = file.Path();
  found.Name = name;
  // A member's own path is replaced by that of the file on disk; Name still tells the member.
  if (options.Inside != nullptr) {
    found.Path = options.Inside->OuterPath;
    found.Inside = options.Inside;
  }
  // Owns the reader where no detector was handed in; reader itself only borrows, from here or from
  // the detector.
  std::unique_ptr<ArchiveReader> made;
  ArchiveReader* reader = nullptr;
  if (detector != nullptr) {
    reader = detector->Detect(file);
  } else {
    made = DetectArchive(file);
    reader = made.get();
  }
  if (reader == nullptr) {
    found.File = Identify(file);
    writer.End(found);
    return found;
  }
  found.What = Examined::Archive;
  ArchiveListing& listing = found.Archive.emplace();
  listing.Kind = &reader->ThisKind();
  writer.BeginArchive(found);
  std::optional<FileHeadBytes> bytes;
  std::optional<ArchiveTest> test;
  if (options.Test) {
    bytes.emplace(file);
    test.emplace(reader->ThisKind(), *bytes, *options.Test);
    test->KeepBytes(options.Keep);
  }
  ArchiveEntry entry;
  reader->FirstEntry();
  while (!reader->AtEnd) {
    // One entry is refilled for each member, so a writer that needs it after Member returns has to
    // copy it, as KeepMembers does below.
    reader->CopyEntry(entry);
    const decode::Outcome* outcome = test ? &test->Member(entry) : nullptr;
    writer.Member(entry, outcome);
    if (options.KeepMembers) {
      listing.Members.push_back(
          {entry, outcome != nullptr ? std::optional(*outcome) : std::nullopt});
    }
    listing.Tally.Count(entry);
    reader->NextEntry();
  }
  listing.Compressor = reader->LongName.view();
  listing.Secured = reader->Secured;
  listing.SelfExtracting = reader->SelfExtracting;
  listing.HasPaths = reader->HasPaths;
  if (reader->HasVolumeLabel) listing.VolumeLabel = std::string(reader->VolumeLabel.view());
  listing.Traits = reader->Traits;
  listing.Comment = reader->Comment;
  listing.Walk = reader->WalkEnded();
  // Needs the finished tally, so it cannot move into or before the loop.
  listing.PropertyLines = PropertyLines(*reader, listing.Tally);
  if (test) listing.Test = Report(*test, listing.Walk);
  // The detector's reader outlives this file: nothing of it stays open.
  reader->CloseFile();
  writer.End(found);
  return found;
}

// The archive is not walked again: one examined without KeepMembers comes out with no members.
void WriteExamination(const Examination& examination, RecordWriter& writer) {
  if (examination.Archive) {
    writer.BeginArchive(examination);
    for (const ExaminedMember& member : examination.Archive->Members)
      writer.Member(member.Entry, member.Test ? &*member.Test : nullptr);
  }
  writer.End(examination);
}

}  // namespace sb
