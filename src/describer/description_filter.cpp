#include "describer/description_filter.h"

namespace sb {

namespace {

constexpr char Esc = 0x1B;
constexpr char Bel = 0x07;
constexpr char Can = 0x18;
constexpr char Sub = 0x1A;

// The byte after ESC that starts a control string: DCS P, SOS X, OSC ], PM ^
// and APC _.
bool StartsControlString(char c) {
  return c == 'P' || c == 'X' || c == ']' || c == '^' || c == '_';
}

// The final bytes of the sequences that ANSI art is drawn with: colours (m),
// cursor moves and positions, saving and restoring the cursor, erasing and
// scrolling.
bool IsDrawingFinal(char c) {
  return std::string_view("ABCDEFGHJKSTfmsu").find(c) != std::string_view::npos;
}

// The modes (h, l) that such files switch: ANSI.SYS's screen modes (=N),
// line wrap (7, ?7) and the cursor's visibility (?25). Other modes make the
// terminal report the mouse, focus or pastes into its own input.
bool IsDrawingMode(std::string_view parameters) {
  if (parameters.size() > 1 && parameters[0] == '=')
    return parameters.find_first_not_of("0123456789", 1) == std::string_view::npos;
  return parameters == "7" || parameters == "?7" || parameters == "?25";
}

// The two-byte escapes that move the cursor: index, next line and reverse
// index (saving and restoring it, ESC 7 and ESC 8, lie below the finals).
bool IsDrawingEscape(char c) {
  return c == 'D' || c == 'E' || c == 'M';
}

bool IsParameterOrIntermediate(char c) {
  return c >= 0x20 && c <= 0x3F;
}

bool IsFinal(char c) {
  return c >= 0x40 && c <= 0x7E;
}

}  // namespace

void ControlStringFilter::TextByte(char c, std::string& kept) {
  if (c == Esc)
    state_ = State::Escape;
  else if (c != '\0')
    kept += c;
}

std::string ControlStringFilter::FilterLine(std::string_view line) {
  std::string kept;
  kept.reserve(line.size());
  for (char c : line) {
    switch (state_) {
      case State::Text:
        TextByte(c, kept);
        break;
      case State::Escape:
      case State::StringEscape:
        if (state_ == State::StringEscape && c == '\\') {
          state_ = State::Text;  // the string's terminator
        } else if (StartsControlString(c)) {
          state_ = State::InString;
        } else if (c == '[') {
          sequence_ = "\x1B[";
          state_ = State::Sequence;
        } else if (c == Esc) {
          state_ = State::Escape;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          // A terminal would still wait for the ESC's byte after this one
          // (it ignores DEL there), which may begin the next control
          // string: the ESC goes.
          state_ = State::Text;
          TextByte(c, kept);
        } else if (IsFinal(c) && !IsDrawingEscape(c)) {
          // Such as ESC Z, which makes the terminal type its identity into
          // its input, and ESC c, which resets it: both bytes go.
          state_ = State::Text;
        } else {
          kept += Esc;
          kept += c;
          state_ = State::Text;
        }
        break;
      case State::Sequence:
        if (IsParameterOrIntermediate(c)) {
          sequence_ += c;
        } else if (IsFinal(c)) {
          const std::string_view parameters = std::string_view(sequence_).substr(2);
          if (IsDrawingFinal(c) || ((c == 'h' || c == 'l') && IsDrawingMode(parameters)))
            kept += sequence_ + c;
          sequence_.clear();
          state_ = State::Text;
        } else {
          // A sequence broken off by a control or an 8-bit byte goes whole.
          sequence_.clear();
          state_ = State::Text;
          TextByte(c, kept);
        }
        break;
      case State::InString:
        if (c == Bel || c == Can || c == Sub)
          state_ = State::Text;
        else if (c == Esc)
          state_ = State::StringEscape;
        break;
    }
  }
  // An ESC kept at the end of a line would take the first byte of the next
  // line (after the line end) as its own.
  if (state_ == State::Escape || state_ == State::StringEscape || state_ == State::Sequence) {
    state_ = state_ == State::StringEscape ? State::InString : State::Text;
    sequence_.clear();
  }
  return kept;
}

std::string WithoutControlBytes(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == 0)
      c = ' ';
    else if (byte < 0x20 || byte == 0x7F)
      c = '.';
  }
  return shown;
}

}  // namespace sb
