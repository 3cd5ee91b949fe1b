#include "ident/ripscrip.h"

#include <string>
#include <string_view>

#include "common/byte_reader.h"
#include "common/helpers.h"

namespace sb {

namespace {
// A screen may start with line ends, blanks or a form feed before its first
// command line, and a BBS may put lines of its @-codes ("@NOPAUSE@", "@CLS@")
// in front of it; the first command line lies within this reach.
constexpr std::size_t LeadMax = 256;
constexpr std::size_t AtCodeMax = 32;
constexpr std::size_t CountedBytes = 32768;

bool IsLeadByte(std::uint8_t c) {
  return c == '\r' || c == '\n' || c == ' ' || c == '\f';
}

bool IsAtCodeByte(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ',' || c == ':';
}

// The end of an @-code that starts at at ("@NOPAUSE@"), or npos when none
// stands there.
std::size_t AtCodeEnd(const ByteReader& head, std::size_t at, std::size_t count) {
  if (head.U8(at) != '@') return std::string::npos;
  std::size_t end = at + 1;
  while (end < count && end - at <= AtCodeMax && IsAtCodeByte(head.U8(end))) ++end;
  if (end == at + 1 || end >= count || head.U8(end) != '@') return std::string::npos;
  return end + 1;
}

// The offset of the first "!|" when the head starts with it, after the
// lead; npos when it does not.
std::size_t FirstCommandLine(const ByteReader& head, std::size_t count) {
  std::size_t at = 0;
  while (at < LeadMax && at < count) {
    if (IsLeadByte(head.U8(at))) {
      ++at;
      continue;
    }
    // An @-code line: codes up to its line end.
    std::size_t end = AtCodeEnd(head, at, count);
    if (end == std::string::npos) break;
    while (end != std::string::npos && end < count && !IsLeadByte(head.U8(end))) {
      end = AtCodeEnd(head, end, count);
    }
    if (end == std::string::npos || (end < count && head.U8(end) == ' ')) break;
    at = end;
  }
  if (at >= LeadMax) return std::string::npos;
  std::uint8_t command = head.U8(at + 2);
  if (head.U8(at) != '!' || head.U8(at + 1) != '|' || at + 2 >= count) return std::string::npos;
  return command > ' ' && command != '|' ? at : std::string::npos;
}

struct Tally {
  std::uint32_t commands = 0;
  unsigned highestLevel = 0;
};

// The commands of the lines that start with '!': each begins at a '|' that
// no backslash escapes; a digit after the bar is the command's level.
Tally CountCommands(std::string_view text) {
  Tally tally;
  bool commandLine = false;
  bool lineStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      // A backslash at the end of a line carries the line on.
      bool carried = i > 0 && text[i - 1] == '\\';
      lineStart = true;
      if (!carried) commandLine = false;
      continue;
    }
    if (lineStart) {
      if (c == '!') commandLine = true;
      lineStart = false;
    }
    if (!commandLine || c != '|' || (i > 0 && text[i - 1] == '\\')) continue;
    ++tally.commands;
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (next >= '1' && next <= '9') {
      unsigned level = static_cast<unsigned>(next - '0');
      if (level > tally.highestLevel) tally.highestLevel = level;
    }
  }
  return tally;
}
}  // namespace

bool DescribeRipscrip(const DocumentInput& input, DescriptionBlock& lines, std::size_t first,
                      FactsWriter&) {
  std::size_t start = FirstCommandLine(ByteReader(input.Head), input.Count);
  if (start == std::string::npos) return false;
  std::vector<std::uint8_t> bytes = input.Read(0, CountedBytes);
  Tally tally =
      CountCommands(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  std::string line = "RIPscrip graphics, ";
  if (input.Size() > static_cast<std::int64_t>(bytes.size())) line += "at least ";
  line += Counted(tally.commands, "command");
  if (tally.highestLevel > 0) line += " up to level " + std::to_string(tally.highestLevel);
  lines[first] = line;
  return true;
}

bool RipscripKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return FirstCommandLine(ByteReader(Head), HeadCount) != std::string::npos;
}

void RipscripKind::Describe() {
  host::InputFile file;
  OpenFile(file);
  DescribeRipscrip(DocumentInput{Head, HeadCount, file}, Lines, 1, Facts);
}

}  // namespace sb
