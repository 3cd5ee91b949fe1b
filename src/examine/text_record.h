// The text form of a record: the lines of the information windows, which
// the window of either program shows and nc_sb --print prints. An archive
// gives an empty line, the two heading lines, a line per member, an empty
// line and its property lines (and its test's lines); any other file its
// "(File info)" lines. With Headings (a --print run of many names) each
// record starts with "==> PATH <==", and what has no lines of its own (a
// directory, a link not followed) says so in a line.
//
//   TextRecordWriter writer(TextStyle{LineText::Utf8}, out, err);
//   Examine(file, name, options, writer);
#pragma once

#include <string>
#include <string_view>

#include "archive/archive_lines.h"
#include "examine/record_writer.h"
#include "ident/file_kind.h"

namespace sb {

struct TextStyle {
  LineText Text = LineText::Cp437;
  // The listing pads each member's name to 12 characters (ListingLine).
  bool PadNames = true;
  // A file without description lines gets "    Unknown filetype. No
  // information.".
  bool UnknownLine = true;
  // Every record starts with its "==> PATH <==" line.
  bool Headings = false;
};

class TextRecordWriter final : public RecordWriter {
 public:
  // The lines go to out one by one, without line ends; the messages of a
  // name that has no record (one that is missing, a file or a directory
  // that could not be read: UnexaminedMessage) go to err, a line each. Both must outlive the
  // writer.
  TextRecordWriter(const TextStyle& style, const LineSink& out, const LineSink& err);

  void BeginArchive(const Examination& examination) override;
  void Member(const ArchiveEntry& entry, const decode::Outcome* test) override;
  void End(const Examination& examination) override;
  // The text shows a name that did not open as a file of no kind, a
  // special file too: one that the system refused fails the run.
  bool Fails(const Examination& examination) const override;

 private:
  void Heading(const Examination& examination);
  // A line of code page 437, as the style's text.
  void Give(std::string_view cp437);

  TextStyle style_;
  const LineSink& out_;
  const LineSink& err_;
  std::string line_;  // one for every member: no allocation per member
};

// The line on standard error for a name that has no record, one that is
// missing or could not be read: "nc_sb: PATH: REASON" in the system's
// words (PATH as named, its control bytes escaped), "nc_sb: cannot read
// directory PATH: REASON" for a directory that a walk could not list.
std::string UnexaminedMessage(const Examination& examination);

// The "(File info)" lines of the file called name with the description
// that its identification found, handed to take one by one: an empty line,
// " NAME:", the description's lines indented by four (or, with
// unknownLine, "    Unknown filetype. No information." for none). line is
// where the name's line is built; a caller may reuse it.
void ForEachFileInfoLine(std::string_view name, const DescriptionBlock& description,
                         bool unknownLine, std::string& line, const LineSink& take);

}  // namespace sb
