#include "ident/ripscrip.h"

#include <string>
#include <string_view>

#include "common/byte_reader.h"
#include "common/helpers.h"

namespace sb {

namespace {
// A screen may start with a few line ends or blanks before its first
// command line.
constexpr std::size_t LeadMax = 16;
constexpr std::size_t CountedBytes = 32768;

// The offset of the first "!|" when the head starts with it, after the
// lead; npos when it does not.
std::size_t FirstCommandLine(const ByteReader& head, std::size_t count) {
  std::size_t at = 0;
  while (at < LeadMax && at < count &&
         (head.U8(at) == '\r' || head.U8(at) == '\n' || head.U8(at) == ' ')) {
    ++at;
  }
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
                      KindFacts&) {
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
  DescribeRipscrip(DocumentInput{Head, HeadCount, file}, Lines, 1, Facts.Get());
}

}  // namespace sb
