/*
 * Writes one line for each thing examined: its path, a colon and a short description. All output
 * happens in End, which sends things missing or unreadable to the error sink and the rest to the
 * normal one. BriefWords picks the description: a summary of the archive's listing, fixed words
 * for what was not read, or a line of the file's text record.
 */
#include "examine/brief_record.h"

#include <string_view>

#include "archive/reader_kind.h"
#include "common/cp437.h"
#include "common/terminal_name.h"
#include "examine/examination.h"
#include "examine/text_record.h"

namespace sb {

namespace {

// The text of a property line after its label (" Tested    : 12 OK" gives
// "12 OK").
std::string_view AfterLabel(std::string_view line) {
  // Only the first colon followed by a blank ends the label. A line without one is returned whole.
  std::size_t colon = line.find(": ");
  return colon == std::string_view::npos ? line : line.substr(colon + 2);
}

// The words begin with a comma because they are appended to the member counts. A complete listing
// adds nothing.
std::string_view WalkWords(WalkEnd end) {
  switch (end) {
    case WalkEnd::CutShort:
      return ", listing cut short";
    case WalkEnd::DamagedHeader:
      return ", listing ended at a damaged header";
    case WalkEnd::StepBound:
      return ", listing stopped at the step bound";
    case WalkEnd::Complete:
      break;
  }
  return "";
}

std::string Counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + ' ' + std::string(count == 1 ? one : many);
}

// A kind named "zip" without Words gives, for example, "zip, 12 members, 1 encrypted, listing cut
// short; tested: 12 OK". Kind must not be null. The part on the test appears only when the listing
// holds one.
std::string ArchiveWords(const ArchiveListing& listing) {
  std::string words(listing.Kind->Words.empty() ? listing.Kind->Name : listing.Kind->Words);
  words += ", " + Counted(listing.Tally.listed, "member", "members");
  if (listing.Tally.encrypted != 0)
    words += ", " + std::to_string(listing.Tally.encrypted) + " encrypted";
  words += WalkWords(listing.Walk);
  if (listing.Test) {
    words += "; tested: ";
    // The tested line is in code page 437, while the result is UTF-8.
    words += Cp437ToUtf8(AfterLabel(listing.Test->TestedLine));
  }
  return words;
}

}  // namespace

std::string BriefWords(const Examination& examination) {
  // A listing takes precedence over What, so a link or a file that has one is described as an
  // archive.
  if (examination.Archive) return ArchiveWords(*examination.Archive);
  switch (examination.What) {
    case Examined::Directory:
      return "Directory.";
    case Examined::Link:
      // When File is set there is something to describe, so the case leaves the switch for the
      // file's own line below. Special does the same.
      if (examination.File) break;
      return "Symbolic link, not followed" +
             (examination.Error.empty() ? "" : ": " + examination.Error) + ".";
    case Examined::Special:
      if (examination.File) break;
      return "FIFO, socket or device, not read.";
    case Examined::NotExamined:
      return "Not examined" +
             (examination.Inside != nullptr ? ": " + examination.Inside->Reason : std::string()) +
             ".";
    case Examined::Archive:
    case Examined::File:
    case Examined::Missing:
    case Examined::Unreadable:
      break;
  }
  // The description is the record's second line. No record and an empty line both end as "Unknown
  // filetype".
  std::string_view first = examination.File ? examination.File->Lines[1].view() : "";
  if (first.empty()) return "Unknown filetype. No information.";
  return IsPlainAscii(first) ? std::string(first) : Cp437ToUtf8(first);
}

BriefRecordWriter::BriefRecordWriter(const LineSink& out, const LineSink& err)
    : out_(out), err_(err) {}

// The members are counted by the examination: nothing to write before its
// end.
void BriefRecordWriter::BeginArchive(const Examination&) {}
void BriefRecordWriter::Member(const ArchiveEntry&, const decode::Outcome*) {}

void BriefRecordWriter::End(const Examination& examination) {
  // The normal sink gets no line for these, so its output holds only what could be described.
  if (examination.What == Examined::Missing || examination.What == Examined::Unreadable) {
    err_(UnexaminedMessage(examination));
    return;
  }
  // line_ is kept between calls and the steps below only append, so without this the previous line
  // would be repeated.
  line_.clear();
  AppendTerminalName(line_, examination.Path);
  line_ += ": ";
  line_ += BriefWords(examination);
  out_(line_);
}

// An error recorded beside a file's record counts as a failure too, even though End still writes
// its line.
bool BriefRecordWriter::Fails(const Examination& examination) const {
  return examination.Failed() || (examination.File && !examination.Error.empty());
}

}  // namespace sb
