/*
 * Accepts a picture by its identifier, a complete header and a plausible font height, then words
 * the header's fields as three lines of text. Describe decodes the head that Check stored, so it
 * relies on Check having run, and it reads nothing beyond the header.
 */
#include "ident/xbin.h"

#include <string>
#include <string_view>

#include "common/byte_reader.h"
#include "common/helpers.h"

namespace sb {

namespace {
// The 11-byte header: "XBIN", an end-of-file byte, the size in character
// cells, the font's height in pixels and the flags.
constexpr std::string_view XbinId("XBIN\x1A", 5);
constexpr std::size_t Width = 5;
constexpr std::size_t Height = 7;
constexpr std::size_t FontHeight = 9;
constexpr std::size_t Flags = 10;
constexpr std::size_t HeaderSize = 11;
constexpr unsigned TallestFont = 32;

constexpr std::uint8_t HasPalette = 1;
constexpr std::uint8_t HasFont = 2;
constexpr std::uint8_t Compressed = 4;
constexpr std::uint8_t NonBlink = 8;
constexpr std::uint8_t FiveTwelveChars = 16;
}  // namespace

bool XbinKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ByteReader header(Head);
  std::uint8_t font = header.U8(FontHeight);
  // A height of 0 is accepted only when the file brings no font: flags 0 with height 0 pass, flags
  // 2 with height 0 fail. Above 32 fails either way.
  bool fontFits =
      (header.U8(Flags) & HasFont) == 0 ? font <= TallestFont : font >= 1 && font <= TallestFont;
  return HeadCount >= HeaderSize && header.Bytes(0, XbinId.size()) == XbinId && fontFits;
}

void XbinKind::Describe() {
  ByteReader header(Head);
  std::uint16_t width = header.U16(Width);
  std::uint16_t height = header.U16(Height);
  std::uint8_t flags = header.U8(Flags);
  Lines[1] = "XBIN File " + ZeroPadded(width, 0) + "x" + ZeroPadded(height, 0) + " characters";
  // The sizes are cells, not pixels; the bits of a cell are its attribute's.
  Facts.Number("width", width);
  Facts.Number("height", height);
  std::uint8_t fontHeight = header.U8(FontHeight);
  // The 512-character flag matters only together with an own font; without one it is not shown.
  if ((flags & HasFont) != 0) {
    Lines[2] = std::string("Own font of ") + ((flags & FiveTwelveChars) != 0 ? "512" : "256") +
               " characters, " + ZeroPadded(fontHeight, 0) + " pixels high";
  } else {
    // A height of 0 adds nothing here, while 16 adds ", 16 pixels high".
    Lines[2] = "Standard font" +
               (fontHeight > 0 ? ", " + ZeroPadded(fontHeight, 0) + " pixels high" : std::string());
  }
  // Flags of 13 (1 + 4 + 8) give "Own palette, compressed, iCE colors".
  Lines[3] = std::string((flags & HasPalette) != 0 ? "Own palette" : "Standard palette") +
             ((flags & Compressed) != 0 ? ", compressed" : ", not compressed");
  if ((flags & NonBlink) != 0) Lines[3] += ", iCE colors";
}

}  // namespace sb
