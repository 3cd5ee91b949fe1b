#include "common/helpers.h"

#include <algorithm>
#include <cstring>

#include "common/byte_pairs.h"

namespace sb {

std::string ZeroPadded(std::uint32_t value, unsigned width) {
  std::string digits = std::to_string(value);
  // The size test keeps the unsigned subtraction from wrapping: 7 in width 3 becomes 007, 12345
  // stays whole.
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

void AppendHex(std::string& out, std::uint64_t value, unsigned digits, HexCase letters) {
  std::size_t at = out.size();
  out.resize(at + digits);
  PutHex(out.data() + at, value, digits, letters);
}

void PutHex(char* to, std::uint64_t value, unsigned digits, HexCase letters) {
  static constexpr char Upper[] = "0123456789ABCDEF";
  static constexpr char Lower[] = "0123456789abcdef";
  const char* set = letters == HexCase::Upper ? Upper : Lower;
  for (unsigned i = digits; i-- > 0;) {
    to[i] = set[value & 0xF];
    value >>= 4;
  }
}

std::optional<std::size_t> FindSignature(std::span<const std::uint8_t> buffer,
                                         std::string_view signature, std::size_t start,
                                         std::size_t limit) {
  auto at = [&](std::size_t offset) -> std::uint8_t {
    return offset < buffer.size() ? buffer[offset] : 0;
  };
  // Where the whole signature lies inside the buffer, memchr finds the
  // candidates for its first byte: detection searches thousands of offsets of
  // every program file. A run of that byte (zeros, mostly) is stepped through
  // without a call per byte, and a candidate whose last byte differs costs no
  // comparison. Where the first byte turns out common (a program's code
  // holds 'M' and '-' everywhere), the rest is searched by the first and the
  // last byte together, a block of offsets at a time. Only the last few
  // offsets need the zeros past the end.
  constexpr std::size_t MissesBeforePairs = 16;
  std::size_t i = start;
  if (!signature.empty() && signature.size() <= buffer.size()) {
    const std::uint8_t* bytes = buffer.data();
    const auto* wanted = reinterpret_cast<const std::uint8_t*>(signature.data());
    const std::size_t last = signature.size() - 1;
    const std::size_t inside = std::min(limit, buffer.size() - last);
    std::size_t misses = 0;
    while (i < inside) {
      if (misses >= MissesBeforePairs && last > 0) {
        std::optional<std::size_t> hit =
            FindPair(buffer, i, inside, {wanted[0], wanted[last], last});
        if (!hit) {
          i = inside;
          break;
        }
        i = *hit;
        if (std::memcmp(bytes + i + 1, wanted + 1, last - 1) == 0) return i;
        ++i;
        continue;
      }
      if (bytes[i] != wanted[0]) {
        const void* hit = std::memchr(bytes + i, wanted[0], inside - i);
        if (hit == nullptr) {
          i = inside;
          break;
        }
        i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes);
      }
      if (bytes[i + last] == wanted[last] && std::memcmp(bytes + i + 1, wanted + 1, last) == 0) {
        return i;
      }
      ++misses;
      ++i;
    }
  }
  for (; i < limit; ++i) {
    std::size_t k = 0;
    while (k < signature.size() && at(i + k) == static_cast<std::uint8_t>(signature[k])) ++k;
    if (k == signature.size()) return i;
  }
  return std::nullopt;
}

std::string BytesText(const std::uint8_t* bytes, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(bytes), n);
}

std::string TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
  return std::string(text.substr(0, end));
}

bool IsPrintable(const std::uint8_t* area, std::uint16_t n) {
  // The area needs n + 1 readable bytes, as index n itself is read. With n 0 or only zeros the
  // result is true; a zero before a later nonzero byte makes it false.
  unsigned i = n;
  while (i > 0 && area[i] == 0) --i;
  bool result = true;
  while (i > 0 && result) {
    result = area[i] >= 32;
    --i;
  }
  return result;
}

std::string_view HostNamePart(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool HasExtension(std::string_view path, std::string_view ext) {
  // An extension with no dot and no separator in it is the name's last one
  // exactly where the path ends in a dot and it: several recognisers ask
  // this of every file.
  if (std::none_of(ext.begin(), ext.end(), [](char c) { return c == '.' || c == '/'; }))
    return path.size() > ext.size() && path.ends_with(ext) &&
           path[path.size() - ext.size() - 1] == '.';
  std::string_view name = HostNamePart(path);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view own = name.substr(dot + 1);
  return own == ext;
}

std::string RightAligned(std::int64_t value, unsigned width) {
  // A minus sign counts towards the width.
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string Counted(std::uint64_t value, std::string_view unit) {
  std::string text = std::to_string(value) + " " + std::string(unit);
  if (value != 1) text += 's';
  return text;
}

std::string DirOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(0, slash + 1));
}

std::string NameOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace sb
