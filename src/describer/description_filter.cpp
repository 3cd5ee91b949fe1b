#include "describer/description_filter.h"

namespace sb {

namespace {

constexpr char Esc = 0x1B;
constexpr char Bel = 0x07;
constexpr char Can = 0x18;
constexpr char Sub = 0x1A;

// The controls below 20h that a description keeps: they lay out text and
// nothing more. Every other one goes; ESC starts an escape of its own.
constexpr std::string_view KeptControls = "\t\n\f\r";

// What becomes of an escape, by the byte that follows the ESC.
enum class EscapeAction {
  Sequence,      // ESC [: kept when it draws
  String,        // dropped whole, up to its terminator or the line's end
  Intermediate,  // ESC, bytes 20h-2Fh and a final byte: dropped whole
  Keep,          // a two-byte escape that only moves the cursor
  Drop,          // both bytes go
};

struct EscapeRule {
  char first;
  char last;
  EscapeAction action;
};

// Looked at in order, the first row that holds the byte decides.
constexpr EscapeRule EscapeRules[] = {
    {'[', '[', EscapeAction::Sequence},
    // DCS P, SOS X, OSC ], PM ^ and APC _.
    {'P', 'P', EscapeAction::String},
    {'X', 'X', EscapeAction::String},
    {']', ']', EscapeAction::String},
    {'^', '^', EscapeAction::String},
    {'_', '_', EscapeAction::String},
    // Character sets (ESC ( 0 turns letters into line drawing until reset).
    {'(', '/', EscapeAction::Intermediate},
    // The DEC screen tests and line sizes (ESC # 8 fills the screen with E).
    {'#', '#', EscapeAction::Intermediate},
    // The rest of 20h-2Fh, such as ESC SP G, which switches the terminal to
    // 8-bit controls.
    {' ', '/', EscapeAction::Intermediate},
    // Saving and restoring the cursor.
    {'7', '8', EscapeAction::Keep},
    // Index, next line and reverse index.
    {'D', 'E', EscapeAction::Keep},
    {'M', 'M', EscapeAction::Keep},
    // The keypad's application and numeric modes, which change what its keys
    // send to the program that reads the description.
    {'=', '>', EscapeAction::Drop},
    // Such as ESC Z, which makes the terminal type its identity into its
    // input, and ESC c, which resets it.
    {'0', '~', EscapeAction::Drop},
};

EscapeAction ActionFor(char c) {
  for (const EscapeRule& rule : EscapeRules)
    if (c >= rule.first && c <= rule.last) return rule.action;
  return EscapeAction::Drop;
}

bool IsControl(char c) {
  return static_cast<unsigned char>(c) < 0x20;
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

bool IsParameterOrIntermediate(char c) {
  return c >= 0x20 && c <= 0x3F;
}

bool IsIntermediate(char c) {
  return c >= 0x20 && c <= 0x2F;
}

bool IsFinal(char c) {
  return c >= 0x40 && c <= 0x7E;
}

bool IsEscapeFinal(char c) {
  return c >= 0x30 && c <= 0x7E;
}

}  // namespace

void ControlStringFilter::TextByte(char c, std::string& kept) {
  if (c == Esc)
    state_ = State::Escape;
  else if (!IsControl(c) || KeptControls.find(c) != std::string_view::npos)
    kept += c;
}

void ControlStringFilter::EscapeByte(char c, std::string& kept) {
  if (state_ == State::StringEscape && c == '\\') {
    state_ = State::Text;  // the string's terminator
    return;
  }
  if (c == Esc) {
    state_ = State::Escape;
    return;
  }
  if (IsControl(c) || c == 0x7F || static_cast<unsigned char>(c) >= 0x80) {
    // A terminal would still wait for the ESC's byte after this one (it
    // ignores DEL there), which may begin a control string: the ESC goes.
    state_ = State::Text;
    TextByte(c, kept);
    return;
  }
  state_ = State::Text;
  switch (ActionFor(c)) {
    case EscapeAction::Sequence:
      sequence_ = "\x1B[";
      state_ = State::Sequence;
      break;
    case EscapeAction::String:
      state_ = State::InString;
      break;
    case EscapeAction::Intermediate:
      state_ = State::Intermediate;
      break;
    case EscapeAction::Keep:
      kept += Esc;
      kept += c;
      break;
    case EscapeAction::Drop:
      break;
  }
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
        EscapeByte(c, kept);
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
      case State::Intermediate:
        if (IsIntermediate(c)) break;
        state_ = State::Text;
        // Broken off by anything but its final byte, it goes all the same;
        // what broke it off is text.
        if (!IsEscapeFinal(c)) TextByte(c, kept);
        break;
      case State::InString:
        if (c == Bel || c == Can || c == Sub)
          state_ = State::Text;
        else if (c == Esc)
          state_ = State::StringEscape;
        break;
    }
  }
  // What is left open goes with its line: an ESC kept at the end would take
  // the first byte of the next line as its own, and a string would swallow
  // the next line's text.
  state_ = State::Text;
  sequence_.clear();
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
