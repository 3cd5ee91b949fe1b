// Helpers shared by the identification and archive engines.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sb {

// value as decimal digits right-aligned in width, leading positions filled
// with '0'; a wider value is shown whole, width 0 gives the plain digits.
std::string ZeroPadded(std::uint32_t value, unsigned width);

// The low digits hexadecimal digits of value, upper-case ("1F3A") or
// lower-case ("1f3a"), appended to out, or written at to.
enum class HexCase : bool { Upper, Lower };
void AppendHex(std::string& out, std::uint64_t value, unsigned digits,
               HexCase letters = HexCase::Upper);
void PutHex(char* to, std::uint64_t value, unsigned digits, HexCase letters = HexCase::Upper);

// value with its unit, singular for one: "1 page", "3 pages".
std::string Counted(std::uint64_t value, std::string_view unit);

// First offset i, start <= i < limit, at which the buffer's bytes equal the
// signature; bytes past the buffer's end count as zero.
std::optional<std::size_t> FindSignature(std::span<const std::uint8_t> buffer,
                                         std::string_view signature, std::size_t start,
                                         std::size_t limit);

// Whether the buffer starts with the signature (as FindSignature at offset
// 0 alone): inline, as every file is asked about a dozen of them.
inline bool StartsWithSignature(std::span<const std::uint8_t> buffer, std::string_view signature) {
  if (signature.size() > buffer.size()) return false;
  return std::memcmp(buffer.data(), signature.data(), signature.size()) == 0;
}

// n bytes as a text of exactly n characters, zero bytes included.
std::string BytesText(const std::uint8_t* bytes, std::size_t n);

// The text without its trailing blanks and zero bytes.
std::string TrimRight(std::string_view text);

// True when positions 1 to n of the area, after trailing zero bytes are
// dropped, are all at least 32. Position 0 is never examined.
bool IsPrintable(const std::uint8_t* area, std::uint16_t n);

// True when the extension of the path's name part, with its dot, is "." + ext.
// Upper and lower case differ.
bool HasExtension(std::string_view path, std::string_view ext);

// The name part of a host path: what follows its last '/'.
std::string_view HostNamePart(std::string_view path);

// The directory part of a host path: everything up to and including its
// last '/'; empty when there is none. NameOf: what follows it (as
// HostNamePart, as a string of its own).
std::string DirOf(std::string_view path);
std::string NameOf(std::string_view path);

// The whole text as a decimal number of type T: digits only, a '-' first
// for a signed T; no blanks, no '+'. Empty when the text is no such number
// or the number does not fit into T.
template <typename T>
std::optional<T> DecimalValue(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Right-aligned decimal in width characters (wider values take more room).
std::string RightAligned(std::int64_t value, unsigned width);

// Pads text with blanks on the right to at least width characters.
std::string PadRight(std::string_view text, std::size_t width);

}  // namespace sb
