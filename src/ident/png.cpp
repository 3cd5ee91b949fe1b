#include "ident/png.h"

#include <string>
#include <string_view>

#include "common/byte_reader.h"
#include "common/helpers.h"

namespace sb {

namespace {
// The signature, then the image header chunk: its length (13), its type and
// its fields, all big-endian.
constexpr std::string_view PngSignature("\x89PNG\r\n\x1A\n", 8);
constexpr std::size_t HeaderType = 12;
constexpr std::size_t Width = 16;
constexpr std::size_t Height = 20;
constexpr std::size_t BitDepth = 24;
constexpr std::size_t ColourType = 25;
constexpr std::size_t Interlace = 28;

// The colour types: bit 0 a palette, bit 1 colour, bit 2 an alpha channel.
struct ColourTypeRow {
  std::uint8_t type;
  unsigned channels;
  const char* text;
};
constexpr ColourTypeRow ColourTypes[] = {
    {0, 1, "Grayscale"},
    {2, 3, "True color"},
    {3, 1, "Palette color"},
    {4, 2, "Grayscale with alpha"},
    {6, 4, "True color with alpha"},
};
}  // namespace

bool PngKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ByteReader header(Head);
  return header.Bytes(0, PngSignature.size()) == PngSignature &&
         header.Bytes(HeaderType, 4) == "IHDR";
}

void PngKind::Describe() {
  ByteReader header(Head);
  std::uint8_t depth = header.U8(BitDepth);
  std::uint8_t type = header.U8(ColourType);
  Lines[1] =
      "PNG File " + ZeroPadded(header.U32BE(Width), 0) + "x" + ZeroPadded(header.U32BE(Height), 0);
  const ColourTypeRow* row = nullptr;
  for (const ColourTypeRow& candidate : ColourTypes) {
    if (candidate.type == type) row = &candidate;
  }
  if (row == nullptr) {
    Lines[2] = "Color type " + ZeroPadded(type, 0);
  } else {
    // One channel of at most 16 bits is a number of colours; more channels
    // are a depth, as a true-colour Targa shows its 24 bits.
    unsigned bits = depth * row->channels;
    Facts.Image(header.U32BE(Width), header.U32BE(Height), bits);
    if (row->channels == 1 && depth <= 16) {
      Lines[1] += "x" + ZeroPadded(1u << depth, 0);
    } else {
      Lines[1] += " " + ZeroPadded(bits, 0) + "bits color";
    }
    Lines[2] = row->text;
  }
  Lines[2] += header.U8(Interlace) == 1 ? ", interlaced" : ", not interlaced";
}

}  // namespace sb
