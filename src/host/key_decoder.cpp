#include "host/key_decoder.h"

#include "common/cp437.h"

namespace host {

namespace {

constexpr std::uint8_t Esc = 0x1B;
// A full queue drops further keys, as a full PC keyboard buffer did.
constexpr std::size_t MaxQueuedKeys = 1024;
constexpr std::string_view PasteEnd = "\x1B[201~";

constexpr TermKey Key(TermKeyName name, unsigned modifiers = 0) {
  return TermKey{name, modifiers, 0};
}
constexpr TermKey Function(int number, unsigned modifiers = 0) {
  return Key(static_cast<TermKeyName>(static_cast<int>(TermKeyName::F1) + number - 1), modifiers);
}

constexpr TerminfoKey Terminfo[] = {
    {"kcuu1", Key(TermKeyName::Up)},
    {"kcud1", Key(TermKeyName::Down)},
    {"kcub1", Key(TermKeyName::Left)},
    {"kcuf1", Key(TermKeyName::Right)},
    {"khome", Key(TermKeyName::Home)},
    {"kend", Key(TermKeyName::End)},
    {"kpp", Key(TermKeyName::PgUp)},
    {"knp", Key(TermKeyName::PgDn)},
    {"kich1", Key(TermKeyName::Ins)},
    {"kdch1", Key(TermKeyName::Del)},
    {"kfnd", Key(TermKeyName::Home)},
    {"kslt", Key(TermKeyName::End)},
    {"kll", Key(TermKeyName::End)},
    // The keypad's corners and middle with Num Lock off.
    {"ka1", Key(TermKeyName::Home)},
    {"ka3", Key(TermKeyName::PgUp)},
    {"kb2", Key(TermKeyName::Begin)},
    {"kc1", Key(TermKeyName::End)},
    {"kc3", Key(TermKeyName::PgDn)},
    {"kent", Key(TermKeyName::Enter)},
    {"kcbt", Key(TermKeyName::Tab, ModShift)},
    // Shifted cursor keys; Shift does not change a PC cursor key.
    {"kri", Key(TermKeyName::Up, ModShift)},
    {"kind", Key(TermKeyName::Down, ModShift)},
    {"kLFT", Key(TermKeyName::Left, ModShift)},
    {"kRIT", Key(TermKeyName::Right, ModShift)},
    {"kHOM", Key(TermKeyName::Home, ModShift)},
    {"kEND", Key(TermKeyName::End, ModShift)},
    {"kPRV", Key(TermKeyName::PgUp, ModShift)},
    {"kNXT", Key(TermKeyName::PgDn, ModShift)},
    {"kIC", Key(TermKeyName::Ins, ModShift)},
    {"kDC", Key(TermKeyName::Del, ModShift)},
    {"kUP", Key(TermKeyName::Up, ModShift)},
    {"kDN", Key(TermKeyName::Down, ModShift)},
    // Ctrl with the cursor keys, under their extended names.
    {"kLFT5", Key(TermKeyName::Left, ModCtrl)},
    {"kRIT5", Key(TermKeyName::Right, ModCtrl)},
    {"kHOM5", Key(TermKeyName::Home, ModCtrl)},
    {"kEND5", Key(TermKeyName::End, ModCtrl)},
    {"kPRV5", Key(TermKeyName::PgUp, ModCtrl)},
    {"kNXT5", Key(TermKeyName::PgDn, ModCtrl)},
    {"kUP5", Key(TermKeyName::Up, ModCtrl)},
    {"kDN5", Key(TermKeyName::Down, ModCtrl)},
    // Function keys; beyond F12 the xterm family counts Shift, Ctrl and Alt
    // with F1-F12 as F13-F24, F25-F36 and F49-F60.
    {"kf1", Function(1)},
    {"kf2", Function(2)},
    {"kf3", Function(3)},
    {"kf4", Function(4)},
    {"kf5", Function(5)},
    {"kf6", Function(6)},
    {"kf7", Function(7)},
    {"kf8", Function(8)},
    {"kf9", Function(9)},
    {"kf10", Function(10)},
    {"kf11", Function(11)},
    {"kf12", Function(12)},
    {"kf13", Function(1, ModShift)},
    {"kf14", Function(2, ModShift)},
    {"kf15", Function(3, ModShift)},
    {"kf16", Function(4, ModShift)},
    {"kf17", Function(5, ModShift)},
    {"kf18", Function(6, ModShift)},
    {"kf19", Function(7, ModShift)},
    {"kf20", Function(8, ModShift)},
    {"kf21", Function(9, ModShift)},
    {"kf22", Function(10, ModShift)},
    {"kf23", Function(11, ModShift)},
    {"kf24", Function(12, ModShift)},
    {"kf25", Function(1, ModCtrl)},
    {"kf26", Function(2, ModCtrl)},
    {"kf27", Function(3, ModCtrl)},
    {"kf28", Function(4, ModCtrl)},
    {"kf29", Function(5, ModCtrl)},
    {"kf30", Function(6, ModCtrl)},
    {"kf31", Function(7, ModCtrl)},
    {"kf32", Function(8, ModCtrl)},
    {"kf33", Function(9, ModCtrl)},
    {"kf34", Function(10, ModCtrl)},
    {"kf35", Function(11, ModCtrl)},
    {"kf36", Function(12, ModCtrl)},
    {"kf49", Function(1, ModAlt)},
    {"kf50", Function(2, ModAlt)},
    {"kf51", Function(3, ModAlt)},
    {"kf52", Function(4, ModAlt)},
    {"kf53", Function(5, ModAlt)},
    {"kf54", Function(6, ModAlt)},
    {"kf55", Function(7, ModAlt)},
    {"kf56", Function(8, ModAlt)},
    {"kf57", Function(9, ModAlt)},
    {"kf58", Function(10, ModAlt)},
    {"kf59", Function(11, ModAlt)},
    {"kf60", Function(12, ModAlt)},
};

// The parameters of a CSI or SS3 sequence: up to two numbers separated by
// ';', each possibly empty. None for anything else (private markers,
// sub-parameters, intermediates), which no key uses.
struct Parameters {
  int count = 0;
  int value[2] = {-1, -1};  // -1: empty
};

std::optional<Parameters> ParseParameters(std::string_view text) {
  Parameters result;
  if (text.empty()) return result;
  result.count = 1;
  int current = -1;
  for (char c : text) {
    if (c == ';') {
      if (result.count == 2) return std::nullopt;
      result.value[0] = current;
      current = -1;
      result.count = 2;
    } else if (c >= '0' && c <= '9') {
      current = (current < 0 ? 0 : current) * 10 + (c - '0');
      if (current > 9999) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  result.value[result.count - 1] = current;
  return result;
}

// The modifier bits of xterm's modifier parameter; none beyond Shift, Alt
// and Ctrl (Meta, Super and the rest have no PC meaning).
std::optional<unsigned> Modifiers(int parameter) {
  if (parameter < 0) return 0u;
  if (parameter < 1 || parameter > 8) return std::nullopt;
  return static_cast<unsigned>(parameter - 1);
}

// The key of a vt220-style number, as in ESC [ n ~.
std::optional<TermKey> NumberedKey(int number) {
  switch (number) {
    case 1:
    case 7:  // rxvt
      return Key(TermKeyName::Home);
    case 2:
      return Key(TermKeyName::Ins);
    case 3:
      return Key(TermKeyName::Del);
    case 4:
    case 8:  // rxvt
      return Key(TermKeyName::End);
    case 5:
      return Key(TermKeyName::PgUp);
    case 6:
      return Key(TermKeyName::PgDn);
    default:
      break;
  }
  if (number >= 11 && number <= 15) return Function(number - 10);
  if (number >= 17 && number <= 21) return Function(number - 11);
  if (number == 23 || number == 24) return Function(number - 12);
  return std::nullopt;
}

std::optional<TermKeyName> CursorFinal(char final) {
  switch (final) {
    case 'A':
      return TermKeyName::Up;
    case 'B':
      return TermKeyName::Down;
    case 'C':
      return TermKeyName::Right;
    case 'D':
      return TermKeyName::Left;
    case 'H':
      return TermKeyName::Home;
    case 'F':
      return TermKeyName::End;
    case 'E':
      return TermKeyName::Begin;
    default:
      return std::nullopt;
  }
}

// The common meaning of ESC [ params final.
std::optional<TermKey> CommonCsi(std::string_view params, char final) {
  std::optional<Parameters> p = ParseParameters(params);
  if (!p) return std::nullopt;
  // "1;m": a key that takes no number, with modifiers.
  auto modifiedOnly = [&]() -> std::optional<unsigned> {
    if (p->count == 0) return 0u;
    if (p->count == 2 && p->value[0] == 1) return Modifiers(p->value[1]);
    return std::nullopt;
  };
  if (std::optional<TermKeyName> name = CursorFinal(final)) {
    std::optional<unsigned> modifiers = modifiedOnly();
    if (!modifiers) return std::nullopt;
    return Key(*name, *modifiers);
  }
  switch (final) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S': {
      // Without modifiers these are not keys but screen controls.
      if (p->count != 2) return std::nullopt;
      std::optional<unsigned> modifiers = modifiedOnly();
      if (!modifiers) return std::nullopt;
      return Function(final - 'P' + 1, *modifiers);
    }
    case 'Z': {
      std::optional<unsigned> modifiers = modifiedOnly();
      if (!modifiers) return std::nullopt;
      return Key(TermKeyName::Tab, *modifiers | ModShift);
    }
    case 'a':
    case 'b':
    case 'c':
    case 'd': {  // rxvt's Shift with the arrows
      if (p->count != 0) return std::nullopt;
      static constexpr TermKeyName Arrows[] = {TermKeyName::Up, TermKeyName::Down,
                                               TermKeyName::Right, TermKeyName::Left};
      return Key(Arrows[final - 'a'], ModShift);
    }
    case '~':
    case '$':
    case '^':
    case '@': {
      if (p->count == 0 || p->value[0] < 0) return std::nullopt;
      std::optional<TermKey> key = NumberedKey(p->value[0]);
      if (!key) return std::nullopt;
      if (final == '~') {
        std::optional<unsigned> modifiers = p->count == 2 ? Modifiers(p->value[1]) : 0u;
        if (!modifiers) return std::nullopt;
        key->modifiers = *modifiers;
      } else {
        // rxvt says the modifiers in the final byte.
        if (p->count != 1) return std::nullopt;
        key->modifiers = final == '$' ? ModShift : final == '^' ? ModCtrl : ModCtrl | ModShift;
      }
      return key;
    }
    default:
      return std::nullopt;
  }
}

// The common meaning of ESC O params final: the cursor and function keys in
// the terminal's application mode and the keypad in its application mode.
std::optional<TermKey> CommonSs3(std::string_view params, char final) {
  std::optional<Parameters> p = ParseParameters(params);
  if (!p) return std::nullopt;
  unsigned modifiers = 0;
  if (p->count == 1 || (p->count == 2 && p->value[0] == 1)) {
    std::optional<unsigned> m = Modifiers(p->value[p->count - 1]);
    if (!m) return std::nullopt;
    modifiers = *m;
  } else if (p->count != 0) {
    return std::nullopt;
  }
  if (std::optional<TermKeyName> name = CursorFinal(final)) return Key(*name, modifiers);
  if (final >= 'P' && final <= 'S') return Function(final - 'P' + 1, modifiers);
  if (final >= 'a' && final <= 'd') {  // rxvt's Ctrl with the arrows
    if (p->count != 0) return std::nullopt;
    static constexpr TermKeyName Arrows[] = {TermKeyName::Up, TermKeyName::Down, TermKeyName::Right,
                                             TermKeyName::Left};
    return Key(Arrows[final - 'a'], ModCtrl);
  }
  if (final == 'M') return Key(TermKeyName::Enter, modifiers);
  if (final == 'I') return Key(TermKeyName::Tab, modifiers);
  static constexpr std::string_view KeypadFinals = "pqrstuvwxyjklmnoX ";
  static constexpr std::string_view KeypadChars = "0123456789*+,-./= ";
  std::size_t at = KeypadFinals.find(final);
  if (at != std::string_view::npos) return TermKey{TermKeyName::Char, modifiers, KeypadChars[at]};
  return std::nullopt;
}

}  // namespace

std::span<const TerminfoKey> TerminfoKeys() {
  return Terminfo;
}

std::optional<KeyPress> PcKeyOf(const TermKey& key) {
  const unsigned mods = key.modifiers & (ModShift | ModAlt | ModCtrl);
  auto extended = [](std::uint8_t scan) { return KeyPress{scan, true}; };
  switch (key.name) {
    case TermKeyName::Up:
    case TermKeyName::Down:
    case TermKeyName::Left:
    case TermKeyName::Right:
    case TermKeyName::Home:
    case TermKeyName::End:
    case TermKeyName::PgUp:
    case TermKeyName::PgDn:
    case TermKeyName::Ins:
    case TermKeyName::Del: {
      // The PC has no Alt with a cursor key that a program reads, and Ctrl
      // only with the six keys below.
      static constexpr std::uint8_t Plain[] = {0x48, 0x50, 0x4B, 0x4D, 0x47,
                                               0x4F, 0x49, 0x51, 0x52, 0x53};
      static constexpr std::uint8_t Ctrl[] = {0, 0, 0x73, 0x74, 0x77, 0x75, 0x84, 0x76, 0, 0};
      auto index = static_cast<std::size_t>(key.name);
      if (mods & ModAlt) return std::nullopt;
      if (mods & ModCtrl) {
        if (Ctrl[index] == 0) return std::nullopt;
        return extended(Ctrl[index]);
      }
      return extended(Plain[index]);
    }
    case TermKeyName::Tab:
      if (mods == 0) return KeyPress{0x09, false};
      if (mods == ModShift) return extended(0x0F);
      return std::nullopt;
    case TermKeyName::Enter:
      if (mods == 0) return KeyPress{0x0D, false};
      return std::nullopt;
    case TermKeyName::Char:
      if (mods == 0 && key.ch != 0) return KeyPress{static_cast<std::uint8_t>(key.ch), false};
      return std::nullopt;
    case TermKeyName::Begin:
      return std::nullopt;
    default:
      break;
  }
  int number = static_cast<int>(key.name) - static_cast<int>(TermKeyName::F1);
  if (number < 0 || number >= 10) return std::nullopt;  // F11 and F12 are no keys here
  auto offset = static_cast<std::uint8_t>(number);
  if (mods == 0) return extended(static_cast<std::uint8_t>(0x3B + offset));
  if (mods == ModShift) return extended(static_cast<std::uint8_t>(0x54 + offset));
  if (mods == ModCtrl) return extended(static_cast<std::uint8_t>(0x5E + offset));
  if (mods == ModAlt) return extended(static_cast<std::uint8_t>(0x68 + offset));
  return std::nullopt;
}

bool KeyDecoder::Define(std::string_view sequence, const TermKey& key) {
  // ESC ESC starts Alt with the sequence that follows, never a key of its
  // own.
  if (sequence.size() < 2 || sequence.size() > MaxSequence ||
      static_cast<std::uint8_t>(sequence[0]) != Esc ||
      static_cast<std::uint8_t>(sequence[1]) == Esc)
    return false;
  // Only a string that this reader ends exactly at its last byte can ever
  // be matched.
  KeyDecoder probe;
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    if (probe.completions_ != 0 || (i > 0 && probe.state_ == State::Ground)) return false;
    probe.Feed(static_cast<std::uint8_t>(sequence[i]), 0);
  }
  bool whole = probe.completions_ == 1 && probe.state_ == State::Ground;
  // ESC [ M is a mouse report unless the terminal calls it a key.
  if (sequence == "\x1B[M") whole = true;
  if (!whole) return false;
  defined_[std::string(sequence)] = key;
  return true;
}

std::optional<TermKey> KeyDecoder::Explicit(std::string_view sequence) const {
  auto found = defined_.find(sequence);
  if (found == defined_.end()) return std::nullopt;
  return found->second;
}

void KeyDecoder::Emit(std::optional<KeyPress> key) {
  if (key && keys_.size() < MaxQueuedKeys) keys_.push_back(*key);
}

void KeyDecoder::EmitTerm(std::optional<TermKey> key, bool alt) {
  if (!key) return;
  if (alt) key->modifiers |= ModAlt;
  Emit(PcKeyOf(*key));
}

void KeyDecoder::Start(State state, std::int64_t gapMs) {
  state_ = state;
  gapMs_ = gapMs;
}

void KeyDecoder::Ground(std::uint8_t byte) {
  state_ = State::Ground;
  alt_ = false;
  if (byte == Esc) {
    body_.clear();
    overlong_ = false;
    Start(State::Escape, EscapeDelayMs);
  } else if (byte == 0x0D || byte == 0x0A) {
    Emit(KeyPress{0x0D, false});
  } else if (byte == 0x7F) {
    Emit(KeyPress{0x08, false});
  } else if (byte == 0x00) {
    // Ctrl with the space bar: no PC key has code 0 without a scan code.
  } else if (byte < 0x80) {
    Emit(KeyPress{byte, false});
  } else {
    StartCharacter(byte, false);
  }
}

bool KeyDecoder::StartCharacter(std::uint8_t byte, bool discard) {
  // Bytes that cannot start a UTF-8 character (a stray continuation byte,
  // an overlong or out-of-range lead) are dropped.
  if (byte >= 0xC2 && byte <= 0xDF) {
    remaining_ = 1;
    codePoint_ = byte & 0x1F;
    minimum_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    remaining_ = 2;
    codePoint_ = byte & 0x0F;
    minimum_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    remaining_ = 3;
    codePoint_ = byte & 0x07;
    minimum_ = 0x10000;
  } else {
    state_ = State::Ground;
    return false;
  }
  alt_ = discard;
  Start(State::Utf8, SequenceGapMs);
  return true;
}

void KeyDecoder::FinishCsi(std::uint8_t final) {
  state_ = State::Ground;
  ++completions_;
  if (overlong_) return;
  body_ += static_cast<char>(final);
  if (std::optional<TermKey> key = Explicit(body_)) {
    EmitTerm(key, alt_);
    return;
  }
  std::string_view params = std::string_view(body_).substr(2, body_.size() - 3);
  if (final == '~' && params == "200") {
    pasteMatch_ = 0;
    Start(State::Paste, PasteQuietMs);
    return;
  }
  EmitTerm(CommonCsi(params, static_cast<char>(final)), alt_);
}

void KeyDecoder::FinishSs3(std::uint8_t final) {
  state_ = State::Ground;
  ++completions_;
  if (overlong_) return;
  body_ += static_cast<char>(final);
  if (std::optional<TermKey> key = Explicit(body_)) {
    EmitTerm(key, alt_);
    return;
  }
  std::string_view params = std::string_view(body_).substr(2, body_.size() - 3);
  EmitTerm(CommonSs3(params, static_cast<char>(final)), alt_);
}

void KeyDecoder::Feed(std::string_view bytes, std::int64_t nowMs) {
  for (char byte : bytes) Feed(static_cast<std::uint8_t>(byte), nowMs);
}

void KeyDecoder::Feed(std::uint8_t byte, std::int64_t nowMs) {
  lastByteMs_ = nowMs;
  auto keep = [&] {
    if (body_.size() < MaxSequence)
      body_ += static_cast<char>(byte);
    else
      overlong_ = true;
  };
  switch (state_) {
    case State::Ground:
      Ground(byte);
      return;
    case State::Escape:
      if (byte == '[') {
        body_ = "\x1B[";
        Start(State::Csi, SequenceGapMs);
      } else if (byte == 'O') {
        body_ = "\x1BO";
        Start(State::Ss3, SequenceGapMs);
      } else if (byte == Esc) {
        Start(State::EscapeEscape, EscapeDelayMs);
      } else {
        state_ = State::Ground;
        ++completions_;
        const char pair[] = {static_cast<char>(Esc), static_cast<char>(byte)};
        if (std::optional<TermKey> key = Explicit(std::string_view(pair, 2))) {
          EmitTerm(key, false);
        } else if (byte < 0x80) {
          // Alt with a letter or a digit-row key; Alt with anything else is
          // no key a PC program reads.
          if (std::uint8_t scan = AltScanCode(static_cast<char>(byte))) Emit(KeyPress{scan, true});
        } else {
          // Alt with a character beyond ASCII: the character is read whole
          // and dropped.
          StartCharacter(byte, true);
        }
      }
      return;
    case State::EscapeEscape:
      if (byte == '[' || byte == 'O') {
        // ESC and a whole sequence: Alt with that key.
        alt_ = true;
        body_ = byte == '[' ? "\x1B[" : "\x1BO";
        Start(byte == '[' ? State::Csi : State::Ss3, SequenceGapMs);
      } else {
        Emit(KeyPress{Esc, false});
        Start(State::Escape, EscapeDelayMs);
        Feed(byte, nowMs);
      }
      return;
    case State::Csi:
      if (body_.size() == 2 && !overlong_ && byte == '[') {
        Start(State::LinuxFunction, SequenceGapMs);
      } else if (body_.size() == 2 && !overlong_ && byte == 'M' && !Explicit("\x1B[M")) {
        // An X10 mouse report: three raw bytes follow.
        state_ = State::Mouse;
        remaining_ = 3;
        ++completions_;
      } else if (byte == '$' || (byte >= 0x40 && byte <= 0x7E)) {
        // rxvt ends its Shift sequences with '$', which no key uses as an
        // intermediate byte.
        FinishCsi(byte);
      } else if (byte >= 0x20 && byte <= 0x3F) {
        keep();
      } else {
        // Broken off by a control (the next sequence's ESC, say) or a byte
        // no sequence holds: the sequence is dropped and the byte read anew.
        Ground(byte);
      }
      return;
    case State::Ss3:
      if ((byte >= '0' && byte <= '9') || byte == ';') {
        keep();
      } else if (byte >= 0x20 && byte <= 0x7E) {
        FinishSs3(byte);
      } else {
        if (body_.size() == 2 && !overlong_) {
          // ESC O and no more: Alt with the letter O.
          if (alt_) Emit(KeyPress{Esc, false});
          Emit(KeyPress{AltScanCode('O'), true});
        }
        Ground(byte);
      }
      return;
    case State::LinuxFunction:
      if (byte >= 0x20 && byte <= 0x7E) {
        state_ = State::Ground;
        ++completions_;
        const char sequence[] = {static_cast<char>(Esc), '[', '[', static_cast<char>(byte)};
        std::optional<TermKey> key = Explicit(std::string_view(sequence, 4));
        if (!key && byte >= 'A' && byte <= 'E') key = Function(byte - 'A' + 1);
        EmitTerm(key, alt_);
      } else {
        Ground(byte);
      }
      return;
    case State::Mouse:
      if (--remaining_ <= 0) state_ = State::Ground;
      return;
    case State::Paste:
      // Everything up to the paste's end is text the programs have no use
      // for, whatever keys it may spell.
      if (byte == static_cast<std::uint8_t>(PasteEnd[pasteMatch_])) {
        if (++pasteMatch_ == PasteEnd.size()) state_ = State::Ground;
      } else {
        pasteMatch_ = byte == Esc ? 1 : 0;
      }
      return;
    case State::Utf8:
      if (byte >= 0x80 && byte <= 0xBF) {
        codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
        if (--remaining_ == 0) {
          state_ = State::Ground;
          bool valid = codePoint_ >= minimum_ && codePoint_ <= 0x10FFFF &&
                       !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
          if (valid && !alt_) {
            // The code page 437 byte a DOS keyboard gave for the character,
            // where there is one.
            auto cp437 = static_cast<std::uint8_t>(sb::Cp437Byte(codePoint_));
            if (cp437 >= 0x80) Emit(KeyPress{cp437, false});
          }
        }
      } else {
        Ground(byte);
      }
      return;
  }
}

void KeyDecoder::Expire(std::int64_t nowMs) {
  if (state_ == State::Ground || nowMs - lastByteMs_ < gapMs_) return;
  switch (state_) {
    case State::Escape:
      Emit(KeyPress{Esc, false});
      break;
    case State::EscapeEscape:
      Emit(KeyPress{Esc, false});
      Emit(KeyPress{Esc, false});
      break;
    case State::Ss3:
      if (body_.size() == 2 && !overlong_) {
        if (alt_) Emit(KeyPress{Esc, false});
        Emit(KeyPress{AltScanCode('O'), true});
      }
      break;
    case State::Csi:
      // ESC [ alone is Alt with '[', which the PC does not report; after an
      // extra ESC that ESC was the Escape key.
      if (body_.size() == 2 && !overlong_ && alt_) Emit(KeyPress{Esc, false});
      break;
    default:
      break;  // whatever else was unfinished is dropped
  }
  state_ = State::Ground;
  alt_ = false;
}

std::int64_t KeyDecoder::Deadline() const {
  return state_ == State::Ground ? -1 : lastByteMs_ + gapMs_;
}

std::optional<KeyPress> KeyDecoder::Take() {
  if (keys_.empty()) return std::nullopt;
  KeyPress key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Reset() {
  keys_.clear();
  state_ = State::Ground;
  alt_ = false;
  body_.clear();
  overlong_ = false;
}

}  // namespace host
