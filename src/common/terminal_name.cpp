#include "common/terminal_name.h"

#include <cstdint>
#include <optional>

#include "common/cp437.h"
#include "common/helpers.h"

namespace sb {

namespace {

void AppendHexByte(std::string& out, unsigned char byte) {
  out += "\\x";
  AppendHex(out, byte, 2, HexCase::Lower);
}

// The letter of the C escape of a control byte, or 0 for one without.
char ControlLetter(unsigned char byte) {
  switch (byte) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\v':
      return 'v';
    case '\f':
      return 'f';
    case '\r':
      return 'r';
    case 0x1B:
      return 'e';
    default:
      return 0;
  }
}

// The length of the UTF-8 sequence that starts with lead, or 0 when no
// sequence starts with it.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string TerminalName(std::string_view bytes) {
  std::string out;
  AppendTerminalName(out, bytes);
  return out;
}

void AppendTerminalName(std::string& out, std::string_view bytes) {
  // Most names are printable ASCII without a backslash, and stay as they are.
  bool plain = true;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || byte == '\\') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out.append(bytes);
    return;
  }
  out.reserve(out.size() + bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      if (byte == '\\') {
        out += "\\\\";
      } else if (byte >= 0x20 && byte != 0x7F) {
        out += static_cast<char>(byte);
      } else if (char letter = ControlLetter(byte)) {
        out += '\\';
        out += letter;
      } else {
        AppendHexByte(out, byte);
      }
      ++at;
      continue;
    }
    std::size_t length = SequenceLength(byte);
    std::string_view sequence = bytes.substr(at, length);
    std::optional<std::u32string> decoded;
    if (length > 0 && sequence.size() == length) decoded = DecodeUtf8(sequence);
    if (decoded && decoded->size() == 1 && !IsHiddenControl((*decoded)[0])) {
      out.append(sequence);
      at += length;
      continue;
    }
    // A C1 or bidirectional control shows all of its bytes; a byte that
    // begins no valid sequence shows alone, and the next one is looked at
    // anew.
    std::size_t shown = decoded ? length : 1;
    for (std::size_t i = 0; i < shown; ++i)
      AppendHexByte(out, static_cast<unsigned char>(bytes[at + i]));
    at += shown;
  }
}

}  // namespace sb
