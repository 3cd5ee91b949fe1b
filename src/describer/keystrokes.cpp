#include "describer/keystrokes.h"

#include <string_view>
#include <vector>

#include "describer/file_utils.h"
#include "describer/options.h"
#include "host/file.h"
#include "host/file_ops.h"
#include "host/system.h"
#include "host/terminal_input.h"

namespace sb {

KeyStringText KeyString;

const std::array<const char*, KeyNameCount> KeyNames = {
    // 0-31: the control characters
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF", "VT", "FF", "CR",
    "SO", "SI", "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC",
    "FS", "GS", "RS", "US",
    // 32-71: function keys, plain and with Alt, Ctrl and Shift
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",            //
    "AF1", "AF2", "AF3", "AF4", "AF5", "AF6", "AF7", "AF8", "AF9", "AF10",  //
    "CF1", "CF2", "CF3", "CF4", "CF5", "CF6", "CF7", "CF8", "CF9", "CF10",  //
    "SF1", "SF2", "SF3", "SF4", "SF5", "SF6", "SF7", "SF8", "SF9", "SF10",
    // 72-109: Alt with the letters, row by row, and with the digit row
    "ALTQ", "ALTW", "ALTE", "ALTR", "ALTT", "ALTY", "ALTU", "ALTI", "ALTO", "ALTP",  //
    "ALTA", "ALTS", "ALTD", "ALTF", "ALTG", "ALTH", "ALTJ", "ALTK", "ALTL",          //
    "ALTZ", "ALTX", "ALTC", "ALTV", "ALTB", "ALTN", "ALTM",                          //
    "ALT1", "ALT2", "ALT3", "ALT4", "ALT5", "ALT6", "ALT7", "ALT8", "ALT9", "ALT0", "ALT-", "ALT=",
    // 110-127: the cursor block, plain and with Ctrl
    "HOME", "PGUP", "PGDN", "END", "LEFT", "RIGHT", "UP", "DOWN", "INS", "DEL",  //
    "CHOME", "CPGUP", "CPGDN", "CEND", "CLEFT", "CRIGHT", "STAB", "CPRTSC",
    // 128: in mixed case, so no upper-case token ever matches it
    "NoDef"};

const std::array<std::uint8_t, KeyNameCount - FirstExtendedKeyName> KeyScanCodes = {
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44,              // F1-F10
    0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71,              // AF1-AF10
    0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67,              // CF1-CF10
    0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D,              // SF1-SF10
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,              // ALTQ-ALTP
    0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26,                    // ALTA-ALTL
    0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32,                                // ALTZ-ALTM
    0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83,  // ALT1-ALT=
    0x47, 0x49, 0x51, 0x4F, 0x4B, 0x4D, 0x48, 0x50, 0x52, 0x53,              // HOME-DEL
    0x77, 0x84, 0x76, 0x75, 0x73, 0x74, 0x0F, 0x72,                          // CHOME-CPRTSC
    0x00};                                                                   // NoDef

ShortString<KeyTokenMax> NextKeyToken(std::string& line) {
  std::size_t blank = line.find(' ');
  ShortString<KeyTokenMax> token = std::string_view(line).substr(0, blank);
  line.erase(0, blank == std::string::npos ? line.size() : blank + 1);
  return token;
}

std::string KeyNameToCode(std::string_view token) {
  std::string key = UpperCased(token);
  std::size_t entry = 0;
  while (entry < NoDefKeyName && key != KeyNames[entry]) ++entry;
  if (entry < FirstExtendedKeyName) return std::string(1, static_cast<char>(entry));
  return std::string{'\0', static_cast<char>(KeyScanCodes[entry - FirstExtendedKeyName])};
}

KeyStringText TranslateKeys(std::string line) {
  KeyStringText result;
  while (!line.empty()) {
    ShortString<KeyTokenMax> next = NextKeyToken(line);
    std::string_view token = CutTo(next.view(), KeyNameSignificant);
    if (token.size() <= 1)
      result += token;
    else
      result += KeyNameToCode(token);
  }
  return result;
}

namespace {

// A profile name may be written the DOS way (C:\X\BBS.CFG) or the host
// way (/etc/bbs/BBS.CFG); only the name itself counts.
std::string ProfileName(std::string_view value) {
  std::size_t cut = value.find_last_of("/\\:");
  if (cut != std::string_view::npos) value.remove_prefix(cut + 1);
  return NameOnly(value);
}

}  // namespace

void LoadKeystrokeProfile(const CommandLine& args) {
  std::string name =
      args.OptionPresent("EXT:") ? ProfileName(args.OptionValue("EXT:").view()) : "SORBEL";
  KeyString.Clear();
  // The name is in upper case, as DOS names were; on disk the profile may
  // be in any case. A user's or the system's own profile comes first.
  std::string path = host::FindSettingsFile(name + ".EXT", host::ProgramDataDir(), true);
  if (path.empty() || !FileExists(path)) return;
  host::TextReader reader;
  if (!reader.Open(path)) return;
  std::string line;
  reader.ReadLine(line, KeyStringMax);
  if (reader.Failed()) return;
  KeyString = TranslateKeys(line);
}

namespace {

// The terminfo capability of each extended key, by scan code: function keys
// with Shift, Ctrl and Alt in the numbering the xterm family uses (kf13 is
// Shift-F1, kf25 Ctrl-F1, kf49 Alt-F1), and the Ctrl-modified cursor keys
// under their extended names.
const char* KeyCapability(std::uint8_t scan) {
  static const char* const functionKeys[] = {"kf1", "kf2", "kf3", "kf4", "kf5",
                                             "kf6", "kf7", "kf8", "kf9", "kf10"};
  static const char* const shiftedKeys[] = {"kf13", "kf14", "kf15", "kf16", "kf17",
                                            "kf18", "kf19", "kf20", "kf21", "kf22"};
  static const char* const ctrlKeys[] = {"kf25", "kf26", "kf27", "kf28", "kf29",
                                         "kf30", "kf31", "kf32", "kf33", "kf34"};
  static const char* const altKeys[] = {"kf49", "kf50", "kf51", "kf52", "kf53",
                                        "kf54", "kf55", "kf56", "kf57", "kf58"};
  if (scan >= 0x3B && scan <= 0x44) return functionKeys[scan - 0x3B];
  if (scan >= 0x54 && scan <= 0x5D) return shiftedKeys[scan - 0x54];
  if (scan >= 0x5E && scan <= 0x67) return ctrlKeys[scan - 0x5E];
  if (scan >= 0x68 && scan <= 0x71) return altKeys[scan - 0x68];
  switch (scan) {
    case 0x47:
      return "khome";
    case 0x48:
      return "kcuu1";
    case 0x49:
      return "kpp";
    case 0x4B:
      return "kcub1";
    case 0x4D:
      return "kcuf1";
    case 0x4F:
      return "kend";
    case 0x50:
      return "kcud1";
    case 0x51:
      return "knp";
    case 0x52:
      return "kich1";
    case 0x53:
      return "kdch1";
    case 0x77:
      return "kHOM5";
    case 0x84:
      return "kPRV5";
    case 0x76:
      return "kNXT5";
    case 0x75:
      return "kEND5";
    case 0x73:
      return "kLFT5";
    case 0x74:
      return "kRIT5";
    case 0x0F:
      return "kcbt";
    default:
      return nullptr;
  }
}

// The key that Alt goes with, by scan code: the letter rows and the digit
// row of the PC keyboard; 0 for none.
char AltKey(std::uint8_t scan) {
  static constexpr std::string_view topRow = "qwertyuiop";
  static constexpr std::string_view homeRow = "asdfghjkl";
  static constexpr std::string_view bottomRow = "zxcvbnm";
  static constexpr std::string_view digitRow = "1234567890-=";
  if (scan >= 0x10 && scan < 0x10 + topRow.size()) return topRow[scan - 0x10];
  if (scan >= 0x1E && scan < 0x1E + homeRow.size()) return homeRow[scan - 0x1E];
  if (scan >= 0x2C && scan < 0x2C + bottomRow.size()) return bottomRow[scan - 0x2C];
  if (scan >= 0x78 && scan < 0x78 + digitRow.size()) return digitRow[scan - 0x78];
  return 0;
}

struct Keystroke {
  char code;
  std::uint8_t scan;
};

std::vector<Keystroke> Keystrokes(std::string_view keyString) {
  std::vector<Keystroke> keys;
  for (std::size_t i = 0; i < keyString.size(); ++i) {
    if (keyString[i] != '\0') {
      keys.push_back({keyString[i], 0});
    } else {
      // A zero byte at the very end has no scan code after it: scan code 0,
      // which no key has.
      std::uint8_t scan = i + 1 < keyString.size() ? static_cast<std::uint8_t>(keyString[++i]) : 0;
      keys.push_back({'\0', scan});
    }
  }
  return keys;
}

}  // namespace

std::string TerminalBytesOf(std::string_view keyString) {
  std::vector<Keystroke> keys = Keystrokes(keyString);
  std::vector<std::string> capabilities;
  for (const Keystroke& key : keys) {
    const char* capability = key.code == '\0' ? KeyCapability(key.scan) : nullptr;
    capabilities.emplace_back(capability ? capability : "");
  }
  bool anyCapability = false;
  for (const std::string& capability : capabilities) anyCapability |= !capability.empty();
  std::vector<std::string> sequences;
  if (anyCapability) sequences = host::TerminalStrings(capabilities);
  std::string bytes;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].code != '\0') {
      bytes += keys[i].code;
    } else if (char alt = AltKey(keys[i].scan)) {
      bytes += '\x1B';
      bytes += alt;
    } else if (!capabilities[i].empty()) {
      bytes += sequences[i];
    }
  }
  return bytes;
}

bool StuffKeys(std::string_view keyString) {
  return host::PushTerminalInput(TerminalBytesOf(keyString));
}

}  // namespace sb
