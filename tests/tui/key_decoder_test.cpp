// The decoder of terminal input: tables of byte strings and the PC keys they
// must give, fed whole, byte by byte and split at every point, and the
// terminfo entries of the terminals the programs meet.
#include "host/key_decoder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/terminal_input.h"

namespace host {
namespace {

// Keys written as hex codes, "x" after an extended one: "48x 1B".
std::string Written(KeyDecoder& decoder) {
  std::string text;
  while (std::optional<KeyPress> key = decoder.Take()) {
    char code[8];
    std::snprintf(code, sizeof code, "%02X%s", key->code, key->extended ? "x" : "");
    if (!text.empty()) text += ' ';
    text += code;
  }
  return text;
}

constexpr std::int64_t Later = 1000000;

std::string Whole(const std::string& bytes) {
  KeyDecoder decoder;
  decoder.Feed(bytes, 0);
  decoder.Expire(Later);
  return Written(decoder);
}

// One byte a millisecond, the clock looked at between them.
std::string ByteByByte(const std::string& bytes) {
  KeyDecoder decoder;
  std::int64_t now = 0;
  for (char byte : bytes) {
    decoder.Expire(now);
    decoder.Feed(static_cast<std::uint8_t>(byte), now++);
  }
  decoder.Expire(Later);
  return Written(decoder);
}

// Two reads with a pause shorter than any delay between them.
std::string SplitAt(const std::string& bytes, std::size_t at) {
  KeyDecoder decoder;
  decoder.Feed(std::string_view(bytes).substr(0, at), 0);
  decoder.Expire(KeyDecoder::EscapeDelayMs - 5);
  decoder.Feed(std::string_view(bytes).substr(at), KeyDecoder::EscapeDelayMs - 5);
  decoder.Expire(Later);
  return Written(decoder);
}

struct Case {
  std::string bytes;
  std::string keys;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Ordinary keys.
      {"a", "61"},
      {"Zq", "5A 71"},
      {"\r", "0D"},
      {"\n", "0D"},
      {"\t", "09"},
      {"\x7F", "08"},
      {"\x08", "08"},
      {"\x01", "01"},
      {std::string(1, '\0'), ""},
      {"\xC3\xA9", "82"},        // e acute, code page 437 82h
      {"\xE2\x96\x91", "B0"},    // light shade
      {"\xE2\x82\xAC", ""},      // the euro sign: no such PC key
      {"\xC3x", "78"},           // a character broken off
      {"\xFF\xFE\x80x", "78"},   // bytes that start no character
      {"\xC0\xAF", ""},          // overlong
      {"\xED\xA0\x80", ""},      // a surrogate
      {"\xF4\x90\x80\x80", ""},  // beyond U+10FFFF
      // Escape and Alt.
      {"\x1B", "1B"},
      {"\x1B\x1B", "1B 1B"},
      {"\x1Bi", "17x"},
      {"\x1BI", "17x"},
      {"\x1Bv", "2Fx"},
      {"\x1Bq", "10x"},
      {"\x1B"
       "1",
       "78x"},
      {"\x1B=", "83x"},
      {"\x1BO", "18x"},  // Alt-O: no sequence follows
      {"\x1B.", ""},     // Alt with a key the PC does not report
      {"\x1B\r", ""},
      {"\x1B\xC3\xA9", ""},  // Alt with a character beyond ASCII
      {"\x1B\x1Bx", "1B 2Dx"},
      {"\x1B[", ""},  // Alt-[
      {"\x1B\x1B[", "1B"},
      {"\x1B\x1BO", "1B 18x"},
      // The cursor block, as xterm, screen, tmux, rxvt and Linux send it.
      {"\x1B[A", "48x"},
      {"\x1B[B", "50x"},
      {"\x1B[C", "4Dx"},
      {"\x1B[D", "4Bx"},
      {"\x1BOA", "48x"},
      {"\x1BOD", "4Bx"},
      {"\x1B[H", "47x"},
      {"\x1BOH", "47x"},
      {"\x1B[1~", "47x"},
      {"\x1B[7~", "47x"},
      {"\x1B[F", "4Fx"},
      {"\x1BOF", "4Fx"},
      {"\x1B[4~", "4Fx"},
      {"\x1B[8~", "4Fx"},
      {"\x1B[5~", "49x"},
      {"\x1B[6~", "51x"},
      {"\x1B[2~", "52x"},
      {"\x1B[3~", "53x"},
      {"\x1B[E", ""},     // the keypad's middle
      {"\x1B[Z", "0Fx"},  // Shift-Tab
      // Modifiers: Shift leaves a cursor key alone, Ctrl gives the PC's six
      // Ctrl keys, Alt and the rest give nothing.
      {"\x1B[1;2A", "48x"},
      {"\x1B[1;2B", "50x"},
      {"\x1B[1;5C", "74x"},
      {"\x1B[1;5D", "73x"},
      {"\x1B[1;5H", "77x"},
      {"\x1B[1;5F", "75x"},
      {"\x1B[5;5~", "84x"},
      {"\x1B[6;5~", "76x"},
      {"\x1B[1;6D", "73x"},
      {"\x1B[1;5A", ""},
      {"\x1B[1;5B", ""},
      {"\x1B[1;3A", ""},
      {"\x1B[1;3B", ""},
      {"\x1B[1;4C", ""},
      {"\x1B[1;7C", ""},
      {"\x1B[1;9A", ""},  // Meta
      {"\x1B[3;5~", ""},
      {"\x1B[2;3~", ""},
      {"\x1B\x1B[A", ""},  // Alt-Up the rxvt way
      {"\x1BO5A", ""},
      {"\x1BO5D", "73x"},
      {"\x1BO1;5D", "73x"},
      {"\x1B[a", "48x"},  // rxvt: Shift with the arrows
      {"\x1B[b", "50x"},
      {"\x1BOa", ""},  // rxvt: Ctrl with the arrows
      {"\x1BOd", "73x"},
      {"\x1B[7$", "47x"},
      {"\x1B[8^", "75x"},
      {"\x1B[5@", "84x"},
      // Function keys.
      {"\x1BOP", "3Bx"},
      {"\x1BOS", "3Ex"},
      {"\x1B[11~", "3Bx"},
      {"\x1B[15~", "3Fx"},
      {"\x1B[17~", "40x"},
      {"\x1B[21~", "44x"},
      {"\x1B[[A", "3Bx"},  // the Linux console
      {"\x1B[[E", "3Fx"},
      {"\x1B[1;2P", "54x"},
      {"\x1B[1;5Q", "5Fx"},
      {"\x1B[1;3R", "6Ax"},
      {"\x1B[15;2~", "58x"},
      {"\x1B[21;5~", "67x"},
      {"\x1B[17;3~", "6Dx"},
      {"\x1BO2P", "54x"},
      {"\x1B\x1B[11~", "68x"},  // Alt-F1 the rxvt way
      {"\x1B[1;6P", ""},
      {"\x1B[23~", ""},  // F11 and F12 are no keys here
      {"\x1B[24;5~", ""},
      {"\x1B[P", ""},
      // The keypad in application mode.
      {"\x1BOM", "0D"},
      {"\x1BOp", "30"},
      {"\x1BOy", "39"},
      {"\x1BOj", "2A"},
      {"\x1BOX", "3D"},
      // Sequences that are no keys at all.
      {"\x1B[?1;2c", ""},
      {"\x1B[12;40R", ""},
      {"\x1B[1;2;3A", ""},
      {"\x1B[1:5A", ""},
      {"\x1B[1 q", ""},  // an intermediate byte
      {"\x1B[99999~", ""},
      {"\x1B[I\x1B[O", ""},      // focus in and out
      {"\x1B[<0;10;5Mx", "78"},  // an SGR mouse report
      {"\x1B[M !!x", "78"},      // an X10 mouse report
      {"\x1B[M\xFF\xC3\x80x", "78"},
      // A sequence is read whole up to its final byte and nothing after it
      // is lost.
      {"\x1B[1;5Ax", "78"},
      {"\x1B[1;5A\x1B[B\x1B[1;3Aq", "50x 71"},
      {"\x1B[1;\x1B[B", "50x"},  // broken off by the next sequence
      {"\x1B[1\r", "0D"},        // broken off by a control
      {"\x1B[1\xC3\xA9", "82"},
      {"\x1BO\x1B[A", "18x 48x"},
      {"\x1BO\r", "18x 0D"},
      // Bracketed paste, swallowed whole whatever it holds.
      {"\x1B[200~hello\x1B[201~x", "78"},
      {"\x1B[200~\x1B\x1B[20\x1B[A\x1B[201\r\x1B[201~q", "71"},
      {"\x1B[200~\x1B[200~a\x1B[201~b", "62"},
      {"\x1B[201~c", "63"},
  };
  return cases;
}

std::string Shown(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    char part[8];
    if (c < 0x20 || c >= 0x7F)
      std::snprintf(part, sizeof part, "\\x%02X", c);
    else
      std::snprintf(part, sizeof part, "%c", c);
    text += part;
  }
  return text;
}

TEST(KeyDecoderTest, EachSequenceGivesItsKeysWhole) {
  for (const Case& c : Cases()) EXPECT_EQ(Whole(c.bytes), c.keys) << Shown(c.bytes);
}

TEST(KeyDecoderTest, EachSequenceGivesItsKeysByteByByte) {
  for (const Case& c : Cases()) EXPECT_EQ(ByteByByte(c.bytes), c.keys) << Shown(c.bytes);
}

TEST(KeyDecoderTest, EachSequenceGivesItsKeysSplitAnywhere) {
  for (const Case& c : Cases())
    for (std::size_t at = 1; at < c.bytes.size(); ++at)
      EXPECT_EQ(SplitAt(c.bytes, at), c.keys) << Shown(c.bytes) << " split at " << at;
}

TEST(KeyDecoderTest, EscapeAloneIsTheEscapeKeyOnlyAfterTheDelay) {
  KeyDecoder decoder;
  decoder.Feed("\x1B", 100);
  EXPECT_EQ(decoder.Deadline(), 100 + KeyDecoder::EscapeDelayMs);
  decoder.Expire(100 + KeyDecoder::EscapeDelayMs - 1);
  EXPECT_FALSE(decoder.HasKey());
  decoder.Expire(100 + KeyDecoder::EscapeDelayMs);
  EXPECT_EQ(Written(decoder), "1B");
  EXPECT_EQ(decoder.Deadline(), -1);
  // Typed slowly, Escape and then a letter are two keys, not Alt.
  decoder.Feed("\x1B", 200);
  decoder.Expire(200 + KeyDecoder::EscapeDelayMs);
  decoder.Feed("i", 300);
  EXPECT_EQ(Written(decoder), "1B 69");
  // And Escape and then "[A" are Escape, '[' and 'A'.
  decoder.Feed("\x1B", 400);
  decoder.Expire(400 + KeyDecoder::EscapeDelayMs);
  decoder.Feed("[A", 500);
  EXPECT_EQ(Written(decoder), "1B 5B 41");
}

TEST(KeyDecoderTest, ASequenceThatNeverEndsIsBounded) {
  struct Never {
    const char* name;
    std::string start;
    std::string filler;
    std::int64_t quiet;
  } cases[] = {
      {"CSI parameters", "\x1B[", "1;", KeyDecoder::SequenceGapMs},
      {"SS3 parameters", "\x1BO", "5", KeyDecoder::SequenceGapMs},
      {"intermediates", "\x1B[1", " ", KeyDecoder::SequenceGapMs},
      {"paste", "\x1B[200~", "text \x1B[20", KeyDecoder::PasteQuietMs},
  };
  for (const Never& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    decoder.Feed(c.start, 0);
    // Far more than any sequence holds, arriving without a pause: it is
    // consumed without keys and without keeping it.
    for (std::int64_t now = 0; now < 20000; ++now) decoder.Feed(c.filler, now);
    EXPECT_FALSE(decoder.HasKey());
    EXPECT_TRUE(decoder.Partial());
    // A quiet terminal ends it, and the next key is itself again.
    decoder.Expire(20000 + c.quiet);
    EXPECT_FALSE(decoder.Partial());
    decoder.Feed("x\x1B[B", 30000);
    EXPECT_EQ(Written(decoder), "78 50x");
  }
  // A final byte after an overlong parameter list ends it with no key.
  std::string overlong = "\x1B[" + std::string(100000, '1') + "Ax";
  EXPECT_EQ(Whole(overlong), "78");
}

TEST(KeyDecoderTest, ResetForgetsKeysAndUnfinishedSequences) {
  KeyDecoder decoder;
  decoder.Feed("ab\x1B[1;", 0);
  decoder.Reset();
  EXPECT_FALSE(decoder.HasKey());
  EXPECT_FALSE(decoder.Partial());
  decoder.Feed("5Cx", 1);
  EXPECT_EQ(Written(decoder), "35 43 78");
}

TEST(KeyDecoderTest, TheTerminalsOwnStringsComeFirst) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.Define("\x1B[1~", TermKey{TermKeyName::End}));
  EXPECT_TRUE(
      decoder.Define("\x1B"
                     "A",
                     TermKey{TermKeyName::Up}));  // a VT52
  EXPECT_TRUE(decoder.Define(
      "\x1BOt", TermKey{static_cast<TermKeyName>(static_cast<int>(TermKeyName::F1) + 4)}));
  EXPECT_TRUE(decoder.Define("\x1B[M", TermKey{TermKeyName::F1}));  // SCO's F1, no mouse
  decoder.Feed(
      "\x1B[1~\x1B"
      "A\x1BOt\x1B[Mabc\x1B\x1B[1~",
      0);
  decoder.Expire(Later);
  EXPECT_EQ(Written(decoder), "4Fx 48x 3Fx 3Bx 61 62 63");
}

TEST(KeyDecoderTest, StringsThatCannotBeReadWholeAreRefused) {
  const char* refused[] = {"",          "x",          "\x1B",    "\x1B[1;5", "\x1B[Ax",
                           "\x1B[200~", "\x1B\x1B[A", "\x1BOA1", "\r",       "\x1B[1\r"};
  for (const char* sequence : refused) {
    KeyDecoder decoder;
    EXPECT_FALSE(decoder.Define(sequence, TermKey{TermKeyName::Home})) << Shown(sequence);
    decoder.Feed("\x1B[A", 0);
    EXPECT_EQ(Written(decoder), "48x") << Shown(sequence);
  }
}

TEST(KeyDecoderTest, PcKeysOfTerminalKeys) {
  struct Mapping {
    TermKey key;
    std::string pc;  // as Written shows it, empty for none
  } mappings[] = {
      {{TermKeyName::Up}, "48x"},
      {{TermKeyName::Down, ModShift}, "50x"},
      {{TermKeyName::Left, ModCtrl}, "73x"},
      {{TermKeyName::Right, ModCtrl | ModShift}, "74x"},
      {{TermKeyName::Up, ModCtrl}, ""},
      {{TermKeyName::Down, ModCtrl}, ""},
      {{TermKeyName::Home, ModAlt}, ""},
      {{TermKeyName::Ins, ModCtrl}, ""},
      {{TermKeyName::Del}, "53x"},
      {{TermKeyName::F1}, "3Bx"},
      {{static_cast<TermKeyName>(static_cast<int>(TermKeyName::F1) + 9), ModAlt}, "71x"},
      {{TermKeyName::F1, ModCtrl | ModAlt}, ""},
      {{static_cast<TermKeyName>(static_cast<int>(TermKeyName::F1) + 10)}, ""},
      {{TermKeyName::F12, ModShift}, ""},
      {{TermKeyName::Tab, ModShift}, "0Fx"},
      {{TermKeyName::Tab, ModCtrl}, ""},
      {{TermKeyName::Enter}, "0D"},
      {{TermKeyName::Enter, ModAlt}, ""},
      {{TermKeyName::Begin}, ""},
      {{TermKeyName::Char, 0, '7'}, "37"},
  };
  for (const Mapping& m : mappings) {
    std::optional<KeyPress> pc = PcKeyOf(m.key);
    std::string written;
    if (pc) {
      char code[8];
      std::snprintf(code, sizeof code, "%02X%s", pc->code, pc->extended ? "x" : "");
      written = code;
    }
    EXPECT_EQ(written, m.pc) << static_cast<int>(m.key.name) << " " << m.key.modifiers;
  }
}

// Every key string of these terminfo entries is read whole and gives the
// key it names.
TEST(KeyDecoderTest, TheKeyStringsOfCommonTerminalsAreAllRecognised) {
  std::vector<std::string> capabilities;
  for (const TerminfoKey& entry : TerminfoKeys()) capabilities.emplace_back(entry.capability);
  const char* saved = std::getenv("TERM");
  std::string savedTerm = saved ? saved : "";
  int checked = 0;
  for (const char* term :
       {"screen", "tmux-256color", "xterm-256color", "linux", "vt100", "rxvt-unicode", "putty"}) {
    ::setenv("TERM", term, 1);
    std::vector<std::string> strings = TerminalStrings(capabilities);
    bool any = false;
    for (const std::string& s : strings) any |= !s.empty();
    if (!any) continue;  // not installed here
    KeyDecoder decoder;
    for (std::size_t i = 0; i < strings.size(); ++i) {
      if (strings[i].size() < 2 || strings[i][0] != '\x1B') continue;
      EXPECT_TRUE(decoder.Define(strings[i], TerminfoKeys()[i].key))
          << term << " " << capabilities[i] << " " << Shown(strings[i]);
    }
    for (std::size_t i = 0; i < strings.size(); ++i) {
      if (strings[i].size() < 2 || strings[i][0] != '\x1B') continue;
      decoder.Feed(strings[i], 0);
      decoder.Expire(Later);
      std::optional<KeyPress> expected = PcKeyOf(TerminfoKeys()[i].key);
      std::optional<KeyPress> got = decoder.Take();
      // Two capabilities may share a string (kf11 and kf13 on some
      // terminals); the later one counts.
      bool shared = false;
      for (std::size_t j = i + 1; j < strings.size(); ++j) shared |= strings[j] == strings[i];
      if (!shared) {
        EXPECT_EQ(got, expected) << term << " " << capabilities[i];
      }
      EXPECT_FALSE(decoder.HasKey()) << term << " " << capabilities[i];
      ++checked;
    }
  }
  if (saved)
    ::setenv("TERM", savedTerm.c_str(), 1);
  else
    ::unsetenv("TERM");
  EXPECT_GT(checked, 50);
}

}  // namespace
}  // namespace host
