#include "common/cp437.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace sb {

namespace {

// The screen glyph of every code page 437 byte, control codes included.
constexpr char32_t Glyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char Cp437Byte(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
  for (unsigned b = 1; b < 256; ++b) {
    if (b != 0x20 && Glyphs[b] == c) return static_cast<char>(b);
  }
  return Cp437NoGlyph;
}

std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2;
      c = lead & 0x1F;
      least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      c = lead & 0x0F;
      least = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      length = 4;
      c = lead & 0x07;
      least = 0x10000;
    } else {
      return std::nullopt;
    }
    if (length > text.size() - at) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
      auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out += c;
    at += length;
  }
  return out;
}

char32_t Cp437Glyph(unsigned char c) {
  return Glyphs[c];
}

std::size_t PlainAsciiLength(std::string_view text) {
  // Eight bytes at a time while all of them are plain: a byte is below 20h
  // where subtracting 20h from it borrows (its top bit turns on while the
  // byte's own was off), above 7Eh where adding 1 sets its top bit or the
  // byte's own is on. Every line of every file is asked this.
  constexpr std::uint64_t Ones = 0x0101010101010101;
  constexpr std::uint64_t Tops = 0x8080808080808080;
  std::size_t length = 0;
  while (length + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + length, sizeof word);
    std::uint64_t below = (word - 0x20 * Ones) & ~word & Tops;
    std::uint64_t above = ((word + Ones) | word) & Tops;
    if ((below | above) != 0) break;
    length += 8;
  }
  while (length < text.size() && static_cast<unsigned char>(text[length]) >= 0x20 &&
         static_cast<unsigned char>(text[length]) < 0x7F)
    ++length;
  return length;
}

char Cp437AsciiStandIn(unsigned char c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
  // 00h-1Fh: the face, card suits, notes, arrows and triangles of the PC's
  // control-code glyphs; 7Fh the house.
  static constexpr char Low[33] = " ooooooooooooooo><|!PS_|^v><L-^v";
  // 80h-FFh: accented letters and signs, shades, the line pieces (single
  // and double alike), blocks, Greek letters and mathematical signs.
  static constexpr char High[129] =
      "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
      "aiounNao?+-24!<>###|++++++|+++++"
      "++++-++++++++-+++++++++++++#####"
      "aBGpSsutPTOd8pen=+><||/=o..vn2# ";
  if (c < 0x20) return Low[c];
  if (c == 0x7F) return '^';
  return High[c - 0x80];
}

namespace {

// Each byte's glyph as UTF-8, made once: every glyph lies below 10000h, so
// none takes more than three bytes.
struct Utf8Glyph {
  std::uint8_t length = 0;
  char bytes[3] = {};
};

constexpr std::array<Utf8Glyph, 256> Utf8Glyphs = [] {
  std::array<Utf8Glyph, 256> table{};
  for (std::size_t b = 0; b < 256; ++b) {
    char32_t c = Glyphs[b];
    Utf8Glyph& glyph = table[b];
    if (c < 0x80) {
      glyph = {1, {static_cast<char>(c), 0, 0}};
    } else if (c < 0x800) {
      glyph = {2, {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}};
    } else {
      glyph = {3,
               {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))}};
    }
  }
  return table;
}();

}  // namespace

std::string Cp437ToUtf8(std::string_view text) {
  // Written in place into room for the longest result, then cut to what it
  // took: a heading's rule of 68 double lines is no 200 appends.
  std::string out;
  out.resize(text.size() * 3);
  char* to = out.data();
  std::size_t at = 0;
  while (at < text.size()) {
    // Most text is plain ASCII: a run of it goes over in one piece.
    std::size_t run = PlainAsciiLength(text.substr(at));
    std::memcpy(to, text.data() + at, run);
    to += run;
    at += run;
    // Control codes print as the glyphs the PC screen shows for them.
    for (; at < text.size(); ++at) {
      auto c = static_cast<unsigned char>(text[at]);
      if (c >= 0x20 && c < 0x7F) break;
      const Utf8Glyph& glyph = Utf8Glyphs[c];
      std::memcpy(to, glyph.bytes, sizeof glyph.bytes);
      to += glyph.length;
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return out;
}

}  // namespace sb
