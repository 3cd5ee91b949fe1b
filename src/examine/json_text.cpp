#include "examine/json_text.h"

#include <array>
#include <cstdio>

#include "common/cp437.h"
#include "common/helpers.h"
#include "common/terminal_name.h"

namespace sb {

namespace {

// The bytes at which a JSON string's plain run ends: those escaped, and
// the lead bytes of the characters that may be (C2h: the C1 controls; D8h:
// U+061C; E2h: the other bidirectional controls).
constexpr auto JsonStops = [] {
  std::array<bool, 256> stops{};
  for (unsigned c = 0; c < 0x20; ++c) stops[c] = true;
  stops['"'] = stops['\\'] = true;
  stops[0xC2] = stops[0xD8] = stops[0xE2] = true;
  return stops;
}();

void AppendUnicodeEscape(std::string& out, char32_t c) {
  out += "\\u";
  AppendHex(out, c, 4, HexCase::Lower);
}

// The C1 or bidirectional control whose sequence of length bytes starts at
// text[at] (a stop byte), or 0. Only the two- and three-byte sequences of
// the stop bytes hold one, so no whole decoding is needed.
char32_t HiddenControlAt(std::string_view text, std::size_t at, std::size_t& length) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  auto continues = [&](std::size_t i) { return at + i < text.size() && (byte(i) & 0xC0) == 0x80; };
  char32_t c = 0;
  if (byte(0) < 0xE0) {
    if (!continues(1)) return 0;
    length = 2;
    c = (char32_t{byte(0)} & 0x1F) << 6 | (byte(1) & 0x3F);
  } else {
    if (!continues(1) || !continues(2)) return 0;
    length = 3;
    c = (char32_t{byte(0)} & 0x0F) << 12 | (char32_t{byte(1)} & 0x3F) << 6 | (byte(2) & 0x3F);
  }
  return IsHiddenControl(c) ? c : 0;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  std::size_t at = 0;
  while (at < utf8.size()) {
    std::size_t run = at;
    while (run < utf8.size() && !JsonStops[static_cast<unsigned char>(utf8[run])]) ++run;
    out.append(utf8.substr(at, run - at));
    if (run == utf8.size()) break;
    auto c = static_cast<unsigned char>(utf8[run]);
    at = run + 1;
    if (c >= 0x80) {
      // A C1 or bidirectional control is valid JSON as it is, but a
      // terminal that shows the text obeys it: it is written as the escape
      // that stands for the same character.
      std::size_t length = 0;
      if (char32_t hidden = HiddenControlAt(utf8, run, length)) {
        AppendUnicodeEscape(out, hidden);
        at = run + length;
      } else {
        out += static_cast<char>(c);
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        AppendUnicodeEscape(out, c);
    }
  }
  out += '"';
}

std::string HostNameUtf8(std::string_view bytes, bool& exact) {
  exact = true;
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++at;
      continue;
    }
    std::string_view sequence = bytes.substr(at, length);
    if (sequence.size() == length && DecodeUtf8(sequence)) {
      out.append(sequence);
      at += length;
    } else {
      AppendUtf8(out, U'\uFFFD');
      exact = false;
      ++at;
    }
  }
  return out;
}

std::string HexBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) AppendHex(out, byte, 2, HexCase::Lower);
  return out;
}

namespace {

std::string IsoText(std::int64_t year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                    unsigned second, bool utc) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u%s", static_cast<int>(year), month,
                day, hour, minute, second, utc ? "Z" : "");
  return text;
}

}  // namespace

std::optional<std::string> DosStampIso(std::uint32_t packed) {
  unsigned year = 1980 + (packed >> 25);
  unsigned month = (packed >> 21) & 15;
  unsigned day = (packed >> 16) & 31;
  unsigned hour = (packed >> 11) & 31;
  unsigned minute = (packed >> 5) & 63;
  unsigned second = (packed & 31) * 2;
  static constexpr unsigned MonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > MonthDays[month - 1] || hour > 23 ||
      minute > 59 || second > 59)
    return std::nullopt;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return std::nullopt;
  return IsoText(year, month, day, hour, minute, second, false);
}

std::optional<std::string> UnixTimeIso(std::int64_t seconds) {
  // Days to a civil date, after Howard Hinnant's days_from_civil inverse.
  constexpr std::int64_t Day = 86400;
  // Outside years 0 to 9999 there is no four-digit year to write.
  if (seconds < -62167219200LL || seconds > 253402300799LL) return std::nullopt;
  std::int64_t days = seconds / Day;
  std::int64_t rest = seconds % Day;
  if (rest < 0) {
    rest += Day;
    --days;
  }
  days += 719468;
  std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  std::int64_t dayOfEra = days - era * 146097;
  std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  std::int64_t year = yearOfEra + era * 400;
  std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  std::int64_t mp = (5 * dayOfYear + 2) / 153;
  auto day = static_cast<unsigned>(dayOfYear - (153 * mp + 2) / 5 + 1);
  auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  if (month <= 2) ++year;
  return IsoText(year, month, day, static_cast<unsigned>(rest / 3600),
                 static_cast<unsigned>(rest / 60 % 60), static_cast<unsigned>(rest % 60), true);
}

void AppendJsonPath(std::string& out, std::string_view path) {
  bool exact = true;
  std::string utf8 = HostNameUtf8(path, exact);
  out += "\"path\":";
  AppendJsonString(out, utf8);
  if (!exact) {
    out += ",\"path_hex\":";
    AppendJsonString(out, HexBytes(path));
  }
}

void AppendJsonNumber(std::string& out, std::string_view key, std::int64_t value) {
  out += ",\"";
  out += key;
  out += "\":";
  out += std::to_string(value);
}

void AppendJsonText(std::string& out, std::string_view key, std::string_view utf8) {
  out += ",\"";
  out += key;
  out += "\":";
  AppendJsonString(out, utf8);
}

void AppendJsonBool(std::string& out, std::string_view key, bool value) {
  out += ",\"";
  out += key;
  out += value ? "\":true" : "\":false";
}

}  // namespace sb
