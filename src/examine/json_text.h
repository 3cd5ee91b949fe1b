// The pieces of nc_sb's JSON Lines output: strings escaped for JSON, host
// names made valid UTF-8, and times in ISO 8601. doc/nc_sb.schema.json and
// the man page describe the objects made of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sb {

// The version of the JSON objects: it grows when a field changes meaning
// or goes; fields may be added without it.
inline constexpr int JsonVersion = 1;

// Appends utf8 (valid UTF-8) as a JSON string, quotes and all; control
// characters, the quote and the backslash are escaped.
void AppendJsonString(std::string& out, std::string_view utf8);

// A host name's bytes as valid UTF-8: every byte that is not part of a
// valid UTF-8 sequence becomes U+FFFD. exact tells whether nothing had to
// be replaced.
std::string HostNameUtf8(std::string_view bytes, bool& exact);

// The bytes as lower-case hexadecimal digits, two per byte.
std::string HexBytes(std::string_view bytes);

// A packed DOS date and time as "yyyy-mm-ddThh:mm:ss" (the archiver's local
// time, so without a zone); nothing when a field is out of its range.
std::optional<std::string> DosStampIso(std::uint32_t packed);

// Seconds since 1970 as "yyyy-mm-ddThh:mm:ssZ"; nothing for a year outside
// 0 to 9999.
std::optional<std::string> UnixTimeIso(std::int64_t seconds);

// The pieces of an object after its first field, each with the comma
// before it: ,"key":N  ,"key":"text"  ,"key":true.
void AppendJsonNumber(std::string& out, std::string_view key, std::int64_t value);
void AppendJsonText(std::string& out, std::string_view key, std::string_view utf8);
void AppendJsonBool(std::string& out, std::string_view key, bool value);

// "path":"..." for a host path made valid UTF-8, and "path_hex" with its
// bytes where it had to be changed.
void AppendJsonPath(std::string& out, std::string_view path);

}  // namespace sb
