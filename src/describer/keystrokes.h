// The keystroke profile: one line of key names, turned into keystrokes that
// are pushed into the terminal's input when the describer ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/short_string.h"

namespace sb {

class CommandLine;

constexpr std::size_t KeyStringMax = 255;
constexpr std::size_t KeyTokenMax = 10;
constexpr std::size_t KeyNameSignificant = 6;
constexpr std::size_t KeyNameCount = 129;
constexpr std::size_t FirstExtendedKeyName = 32;
constexpr std::size_t NoDefKeyName = 128;

// Each character other than a zero byte is one keystroke of that character;
// a zero byte and the character after it are one extended key with that
// character as its scan code.
using KeyStringText = ShortString<KeyStringMax>;
extern KeyStringText KeyString;

// Entries 0-31 name the control characters of their number, 32-128 the
// extended keys whose scan codes KeyScanCodes holds (index entry - 32).
extern const std::array<const char*, KeyNameCount> KeyNames;
extern const std::array<std::uint8_t, KeyNameCount - FirstExtendedKeyName> KeyScanCodes;

// Removes the next token and the blank after it from line; the token is
// cut to 10 characters. A leading blank gives an empty token.
ShortString<KeyTokenMax> NextKeyToken(std::string& line);

// One character (names 0 to 31) or a zero byte and a scan code (32 to 128;
// an unknown name gives entry 128, scan code 0).
std::string KeyNameToCode(std::string_view token);

// The KeyString of a profile line.
KeyStringText TranslateKeys(std::string line);

// Sets KeyString from <name>.EXT in the program's own directory, where
// <name> is the "EXT:" option's value without directory and extension, or
// "SORBEL". KeyString is empty when there is no readable profile.
void LoadKeystrokeProfile(const CommandLine& args);

// What the terminal receives for a KeyString: ordinary keys as their bytes,
// extended keys as the terminal's own key sequences (its terminfo entry),
// Alt with a letter or digit as Escape and that key. An extended key the
// terminal has no sequence for is left out.
std::string TerminalBytesOf(std::string_view keyString);

// Pushes the keystrokes into the controlling terminal's input, in order, as
// far as the terminal takes them; false when the kernel refused them.
bool StuffKeys(std::string_view keyString);

}  // namespace sb
