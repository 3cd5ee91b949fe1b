// The text view's rules for the lines of a text: what the "(View file)"
// window shows of a file on disk (the describer's Alt-V) and of an archive
// member decoded in memory (Enter in the archive listing).
//
//   host::TextReader reader;            // or MemoryTextLines over the bytes
//   ReaderTextLines lines(reader);
//   std::uint32_t controlCount = 0;
//   if (ReadTextViewLines(lines, list, controlCount)) ...shown; else binary
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/file.h"
#include "tui/text_list.h"

namespace sb {

// The view holds this many lines, each cut at this width (the list area of
// a window as wide as the screen).
constexpr std::uint16_t TextViewCapacity = 1000;
constexpr std::size_t TextViewLineMax = 75;

// The lines of a text read as DOS reads text: a line ends at CR LF or LF,
// Ctrl-Z ends the text.
class TextLines {
 public:
  virtual ~TextLines() = default;
  // The next line, its first keep characters; false at the end.
  virtual bool ReadLine(std::string& line, std::size_t keep) = 0;
};

// A file's lines, as its reader reads them.
class ReaderTextLines final : public TextLines {
 public:
  explicit ReaderTextLines(host::TextReader& reader) : reader_(reader) {}
  bool ReadLine(std::string& line, std::size_t keep) override {
    return reader_.ReadLine(line, keep);
  }

 private:
  host::TextReader& reader_;
};

// The lines of bytes held in memory, cut into lines as a file's reader cuts
// them, so that a member decoded in memory shows as the same file would.
class MemoryTextLines final : public TextLines {
 public:
  explicit MemoryTextLines(std::string_view bytes) : bytes_(bytes) {}
  bool ReadLine(std::string& line, std::size_t keep) override;

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ended_ = false;  // a Ctrl-Z was met
};

// Reads the text into the list as the view shows it, until its end or the
// list is full: tabs as eight blanks, a form feed taken out and a separator
// line after its line, other control characters as ".", each line cut at
// TextViewLineMax. controlCount counts the control characters met so far;
// false, as soon as it shows, when the text is taken for a binary file.
bool ReadTextViewLines(TextLines& text, TextList& list, std::uint32_t& controlCount);

// The text viewer's key help; escape says what Esc does there ("Abort
// without description", "Back to the listing").
void ShowTextViewHelp(std::string_view escape);

}  // namespace sb
