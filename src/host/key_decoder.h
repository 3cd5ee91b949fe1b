// Bytes from a terminal into PC keys.
//
// A terminal sends a key as one byte, as a UTF-8 character, or as an escape
// sequence: CSI (ESC [, parameter bytes 30h-3Fh, intermediate bytes 20h-2Fh,
// one final byte 40h-7Eh), SS3 (ESC O, optional parameters, one byte), ESC
// and a key for Alt with that key, the Linux console's ESC [ [ and a letter,
// a mouse report, or a whole bracketed paste. Every sequence is read up to
// its end, so none of its bytes ever turns into keys of its own, and a
// sequence that means no PC key gives no key at all.
//
// The meaning of a sequence comes first from the terminal's own terminfo
// entry (Define with the strings of TerminfoKeys) and otherwise from the
// spellings that xterm, rxvt, screen, tmux and the Linux console use,
// modifiers included. Modifiers follow the PC: Shift leaves the cursor keys
// as they are, Ctrl gives the Ctrl keys the PC has (Left, Right, Home, End,
// PgUp, PgDn), Shift, Ctrl or Alt alone with F1-F10 give their shifted
// codes; every other combination, and keys the PC keyboard reports as none
// of these (F11, F12, Alt with a cursor key), give nothing.
//
// The decoder keeps no clock of its own: each byte comes with the time it
// was read, and Expire ends what a quiet terminal has left unfinished (a
// lone ESC after EscapeDelayMs is the Escape key).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/terminal.h"

namespace host {

// The keys that terminals name, before they become PC codes.
enum class TermKeyName : std::uint8_t {
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  Ins,
  Del,
  Begin,  // the middle of the keypad
  F1,     // F2 to F12 follow in order
  F12 = F1 + 11,
  Tab,
  Enter,
  Char,  // a character key of the keypad
};

// Modifier bits as xterm counts them: its parameter less one.
constexpr unsigned ModShift = 1;
constexpr unsigned ModAlt = 2;
constexpr unsigned ModCtrl = 4;

struct TermKey {
  TermKeyName name = TermKeyName::Up;
  unsigned modifiers = 0;
  char ch = 0;  // for Char
};

// The PC key for a terminal's key, or none when the PC has no such key.
std::optional<KeyPress> PcKeyOf(const TermKey& key);

// The terminfo capabilities that name keys, with the key each one is.
struct TerminfoKey {
  const char* capability;
  TermKey key;
};
std::span<const TerminfoKey> TerminfoKeys();

class KeyDecoder {
 public:
  // How long a terminal may pause inside what it sends for one key.
  static constexpr int EscapeDelayMs = 25;        // after a lone ESC
  static constexpr int SequenceGapMs = 100;       // inside a sequence or a character
  static constexpr int PasteQuietMs = 500;        // a paste that never says its end
  static constexpr std::size_t MaxSequence = 32;  // longer ones are read but not kept

  // The terminal's own string for a key; it takes precedence over the common
  // spellings. False (and nothing changes) for a string that does not start
  // with ESC or that this reader would not take as one whole sequence: such
  // a string could never be recognised, and a single byte keeps its own
  // meaning.
  bool Define(std::string_view sequence, const TermKey& key);

  void Feed(std::uint8_t byte, std::int64_t nowMs);
  void Feed(std::string_view bytes, std::int64_t nowMs);
  // Ends what is left unfinished once its time has come.
  void Expire(std::int64_t nowMs);
  // When Expire next has something to do; -1 when nothing is unfinished.
  std::int64_t Deadline() const;
  // True while a sequence or a character is unfinished.
  bool Partial() const { return state_ != State::Ground; }

  // The next key decoded, in order.
  std::optional<KeyPress> Take();
  bool HasKey() const { return !keys_.empty(); }
  // Forgets keys and anything unfinished.
  void Reset();

 private:
  enum class State { Ground, Escape, EscapeEscape, Csi, Ss3, LinuxFunction, Mouse, Paste, Utf8 };

  void Ground(std::uint8_t byte);
  void Emit(std::optional<KeyPress> key);
  void EmitTerm(std::optional<TermKey> key, bool alt);
  void FinishCsi(std::uint8_t final);
  void FinishSs3(std::uint8_t final);
  void Start(State state, std::int64_t gapMs);
  bool StartCharacter(std::uint8_t byte, bool discard);
  std::optional<TermKey> Explicit(std::string_view sequence) const;

  State state_ = State::Ground;
  bool alt_ = false;             // the sequence came after an extra ESC
  std::string body_;             // the sequence so far, ESC included
  bool overlong_ = false;        // body_ stopped growing at MaxSequence
  int remaining_ = 0;            // bytes still due: mouse report, UTF-8 character
  char32_t codePoint_ = 0;       // the UTF-8 character so far
  char32_t minimum_ = 0;         // the smallest code point its length may give
  std::size_t pasteMatch_ = 0;   // bytes of the paste's end seen
  std::size_t completions_ = 0;  // sequences read to their end (for Define)
  std::int64_t lastByteMs_ = 0;
  std::int64_t gapMs_ = 0;
  std::deque<KeyPress> keys_;
  std::map<std::string, TermKey, std::less<>> defined_;
};

}  // namespace host
