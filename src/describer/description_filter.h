// What an imported description keeps: its code-page-437 text and the ANSI
// colour and cursor sequences that DIZ files carry. What no description
// needs goes: NUL bytes and the controls below 20h other than tab, line
// feed, form feed and carriage return (ENQ alone makes many terminals type
// their answerback into the reader's input); the terminal control strings
// (OSC, DCS, SOS, PM and APC) whole, from their ESC introducer to their
// terminator, since they retitle, reprogram or query the terminal of
// whoever reads the description; the control sequences (ESC [) that are
// neither colour nor cursor nor erasing nor a screen mode, such as the
// reports that make a terminal type into its own input; and every other
// escape but the cursor's own (character sets, keypad modes, the DEC screen
// tests, identification and reset).
#pragma once

#include <string>
#include <string_view>

namespace sb {

class ControlStringFilter {
 public:
  // The line without what goes. Nothing carries over from one line to the
  // next: a control string, an ESC or a control sequence left open at the
  // end of a line goes with the rest of that line, so that the next line is
  // kept as it stands. A string ends at BEL or at ESC \, or is cut off by
  // CAN or SUB.
  std::string FilterLine(std::string_view line);

 private:
  enum class State { Text, Escape, Sequence, Intermediate, InString, StringEscape };
  void TextByte(char c, std::string& kept);
  void EscapeByte(char c, std::string& kept);
  State state_ = State::Text;
  std::string sequence_;
};

// The text with each control byte replaced: 00h by a blank, the others below
// 20h and 7Fh by '.'; for lines that the identification composes out of a
// file's own bytes.
std::string WithoutControlBytes(std::string_view text);

}  // namespace sb
