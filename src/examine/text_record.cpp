/*
 * Turns an examination into lines and hands them one at a time to a sink: out for the record, err
 * for a name that is missing or unreadable. An archive's record is spread over three calls, while
 * End alone picks the lines for anything else by what was found. The writer refills one line
 * buffer again and again, so a sink must copy what it wants to keep.
 */
#include "examine/text_record.h"

#include <algorithm>
#include <array>

#include "archive/archive_routines.h"
#include "archive/comment_lines.h"
#include "common/cp437.h"
#include "common/helpers.h"
#include "common/terminal_name.h"
#include "examine/examination.h"

namespace sb {

namespace {

// The name that a text record shows for a path that it does not open: its
// last component, its control bytes escaped.
std::string ShownName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // "games/old/" shows as "old"; the loop stops at one character, so "/" is not emptied.
  return TerminalName(HostNamePart(path));
}

}  // namespace

TextRecordWriter::TextRecordWriter(const TextStyle& style, const LineSink& out, const LineSink& err)
    : style_(style), out_(out), err_(err) {}

void TextRecordWriter::Heading(const Examination& examination) {
  // A member inside an archive is always headed by where it lies:
  // "==> GAME.ZIP//SETUP.ARJ//MUSIC.MOD <==".
  if (!style_.Headings && examination.Inside == nullptr) return;
  line_ = "==> ";
  AppendTerminalName(line_, examination.Path);
  if (examination.Inside != nullptr) {
    // Chain runs inwards from the file at Path: GAME.ZIP with the chain SETUP.ARJ, MUSIC.MOD gives
    // the line shown above.
    for (const std::string& member : examination.Inside->Chain) {
      line_ += "//";
      AppendTerminalName(line_, member);
    }
  }
  line_ += " <==";
  out_(line_);
}

// Takes code page 437 only: text that is UTF-8 already would be converted a second time and
// garbled.
void TextRecordWriter::Give(std::string_view cp437) {
  if (style_.Text == LineText::Utf8) {
    out_(Cp437ToUtf8(cp437));
  } else {
    out_(cp437);
  }
}

void TextRecordWriter::BeginArchive(const Examination& examination) {
  Heading(examination);
  Give("");
  Give(NarrowedHeading(HeaderLineText));
  Give(NarrowedHeading(RuleLineText));
}

void TextRecordWriter::Member(const ArchiveEntry& entry, const decode::Outcome*) {
  line_.clear();
  // The row is built in the style's encoding here, so it goes to out_ and not through Give.
  AppendListingLine(line_, entry, style_.PadNames, style_.Text);
  out_(line_);
}

// A listing decides before What is looked at; BeginArchive has written its heading, so none is
// repeated.
void TextRecordWriter::End(const Examination& examination) {
  if (const std::optional<ArchiveListing>& listing = examination.Archive) {
    Give("");
    for (const std::string& line : listing->PropertyLines) Give(line);
    if (listing->Test) {
      const TestReport& test = *listing->Test;
      for (const std::string& line : style_.Text == LineText::Utf8 ? test.Utf8Lines : test.Lines)
        out_(line);
    }
    // The comment comes last, after the test's lines: free text of any
    // length that the properties do not wait behind.
    if (listing->Comment)
      for (const std::string& line : CommentLines(*listing->Comment)) Give(line);
    return;
  }
  std::string_view path = examination.Path;
  // A case that breaks goes on to the file lines below; one that returns has written all it has. A
  // link or special file with File set is thus shown as a file.
  switch (examination.What) {
    case Examined::Missing:
    case Examined::Unreadable:
      err_(UnexaminedMessage(examination));
      return;
    case Examined::Directory:
      Heading(examination);
      out_("");
      out_(" " + ShownName(path) + ":");
      out_("    Directory.");
      return;
    case Examined::Link:
      if (examination.File) break;
      Heading(examination);
      out_("");
      out_(" " + ShownName(path) + ":");
      out_("    Symbolic link, not followed" +
           (examination.Error.empty() ? "" : ": " + examination.Error) + ".");
      return;
    case Examined::Special:
      if (examination.File) break;
      Heading(examination);
      out_("");
      out_(" " + ShownName(path) + ":");
      out_("    FIFO, socket or device, not read.");
      return;
    case Examined::NotExamined:
      Heading(examination);
      out_("");
      // Name is still code page 437 and needs Give, unlike the escaped text of ShownName.
      Give(" " + examination.Name + ":");
      out_("    Not examined: " +
           (examination.Inside != nullptr ? TerminalName(examination.Inside->Reason) : "") + ".");
      return;
    case Examined::Archive:
    case Examined::File:
      break;
  }
  Heading(examination);
  static const DescriptionBlock none;
  // Without File the empty block stands in, so the name's line still comes out, and the
  // unknown-filetype line if the style wants it.
  const DescriptionBlock& lines = examination.File ? examination.File->Lines : none;
  // Lines of plain ASCII (most) are the same in UTF-8.
  ForEachFileInfoLine(examination.Name, lines, style_.UnknownLine, line_,
                      [this](std::string_view cp437) {
                        if (style_.Text == LineText::Utf8 && !IsPlainAscii(cp437)) {
                          out_(Cp437ToUtf8(cp437));
                        } else {
                          out_(cp437);
                        }
                      });
}

bool TextRecordWriter::Fails(const Examination& examination) const {
  return examination.Failed() || (examination.File && !examination.Error.empty());
}

std::string UnexaminedMessage(const Examination& examination) {
  std::string message = "nc_sb: ";
  // Unreadable with File set is a file that opened, so only one without it is called a directory.
  if (examination.What == Examined::Unreadable && !examination.File)
    message += "cannot read directory ";
  AppendTerminalName(message, examination.Path);
  message += ": ";
  if (!examination.Error.empty()) {
    message += examination.Error;
  } else if (examination.What == Examined::Missing) {
    message += "No such file or directory";
  } else {
    // The file opened, but its first read failed, and the reason is gone.
    message += "cannot be read";
  }
  return message;
}

void ForEachFileInfoLine(std::string_view name, const DescriptionBlock& description,
                         bool unknownLine, std::string& line, const LineSink& take) {
  take(std::string_view());
  line = " ";
  line += name;
  line += ':';
  take(std::string_view(line));
  // Lines count from 1, and an empty first one means no description at all: later ones are not
  // looked at.
  if (unknownLine && description[1].empty()) {
    take(std::string_view("    Unknown filetype. No information."));
    return;
  }
  constexpr std::string_view Indent = "    ";
  // A description line holds at most MaxLength bytes: the buffer takes any.
  std::array<char, Indent.size() + DescriptionLine::MaxLength> indented;
  std::copy(Indent.begin(), Indent.end(), indented.begin());
  for (std::size_t number = 1; number <= DescriptionLineCount; ++number) {
    std::string_view text = description[number].view();
    if (text.empty()) continue;
    // The indent stays in place and only the text after it is overwritten. A 10-byte text gives a
    // 14-byte view, which hides the tail of a longer line before it.
    std::copy(text.begin(), text.end(), indented.begin() + Indent.size());
    take(std::string_view(indented.data(), Indent.size() + text.size()));
  }
}

}  // namespace sb
