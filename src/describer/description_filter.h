// What an imported description keeps: its code-page-437 text and the ANSI
// colour and cursor sequences that DIZ files carry. What no description
// needs goes: NUL bytes; the terminal control strings (OSC, DCS, SOS, PM and
// APC) whole, from their ESC introducer to their terminator, since they
// retitle, reprogram or query the terminal of whoever reads the
// description; and the control sequences (ESC [) and escapes that are
// neither colour nor cursor nor erasing nor a screen mode, such as the
// reports that make a terminal type into its own input.
#pragma once

#include <string>
#include <string_view>

namespace sb {

class ControlStringFilter {
 public:
  // The line without what goes. A control string may go on over several
  // lines; it ends at BEL or at ESC \, or is cut off by CAN or SUB. Nothing
  // else carries over from one line to the next: an ESC or a control
  // sequence left open at the end of a line goes.
  std::string FilterLine(std::string_view line);

 private:
  enum class State { Text, Escape, Sequence, InString, StringEscape };
  void TextByte(char c, std::string& kept);
  State state_ = State::Text;
  std::string sequence_;
};

// The text with each control byte replaced: 00h by a blank, the others below
// 20h and 7Fh by '.'; for lines that the identification composes out of a
// file's own bytes.
std::string WithoutControlBytes(std::string_view text);

}  // namespace sb
