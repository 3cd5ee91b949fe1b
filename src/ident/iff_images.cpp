/*
 * Recognises IFF pictures from their first twelve bytes, then describes them from chunks read out
 * of the file itself. The chunk walk only gathers raw values into locals; the text is built after
 * it ends, so the order of the chunks before the picture data does not matter. Without a readable
 * bitmap header the description stops at the format's name. Text goes into Lines from index 1 on,
 * while size and depth also go to Facts as numbers.
 */
#include "ident/iff_images.h"

#include <array>
#include <string>

#include "common/byte_reader.h"
#include "common/helpers.h"
#include "host/file.h"
#include "ident/iff_chunks.h"

namespace sb {

namespace {
// The bitmap header chunk, big-endian.
constexpr std::size_t HeaderSize = 20;
// Offsets from the start of the chunk's data, not of the file.
constexpr std::size_t Width = 0;
constexpr std::size_t Height = 2;
constexpr std::size_t X = 4;  // where the picture lies on the page
constexpr std::size_t Y = 6;
constexpr std::size_t Planes = 8;
constexpr std::size_t Masking = 9;
constexpr std::size_t Compression = 10;
constexpr std::size_t Transparent = 12;
constexpr std::size_t AspectX = 14;
constexpr std::size_t AspectY = 15;
constexpr std::size_t PageWidth = 16;
constexpr std::size_t PageHeight = 18;

// The Amiga display mode's bits that change what the planes mean.
constexpr std::uint32_t HoldAndModify = 0x800;
constexpr std::uint32_t ExtraHalfBrite = 0x80;

// The value is widened to int before it is negated, so even -32768 gives its right magnitude.
std::string SignedText(std::int16_t value) {
  return value < 0 ? "-" + ZeroPadded(static_cast<std::uint32_t>(-value), 0)
                   : ZeroPadded(static_cast<std::uint32_t>(value), 0);
}

std::string CompressionText(std::uint8_t compression) {
  switch (compression) {
    case 0:
      return "not compressed";
    case 1:
      return "ByteRun1 compressed";
    default:
      return "compression " + ZeroPadded(compression, 0);
  }
}
}  // namespace

// The length test makes sure that the form type at bytes 8 to 11 was really read. The type "PBM "
// counts with its trailing space.
bool IlbmKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ByteReader header(Head);
  std::string type = header.Bytes(IffFormType, 4);
  return HeadCount >= IffFirstChunk && header.Bytes(0, 4) == "FORM" &&
         (type == "ILBM" || type == "PBM ");
}

void IlbmKind::Describe() {
  bool chunky = ByteReader(Head).Bytes(IffFormType, 4) == "PBM ";
  Lines[1] = chunky ? "IFF PBM File" : "IFF ILBM File";
  host::InputFile file;
  if (!OpenFile(file)) return;
  std::array<std::uint8_t, HeaderSize> bitmap{};
  bool haveHeader = false;
  std::uint32_t mapColours = 0;
  bool haveMap = false;
  std::uint32_t mode = 0;
  WalkIffChunks(file, [&](const std::string& id, std::int64_t at, std::uint32_t size) {
    // The first header read in full wins; one that is too short or fails to read leaves the flag
    // unset, so a later one can still serve.
    if (id == "BMHD" && !haveHeader && size >= HeaderSize) {
      haveHeader = file.ReadAt(at, bitmap.data(), bitmap.size()) == static_cast<long>(HeaderSize);
    } else if (id == "CMAP" && !haveMap) {
      haveMap = true;
      // Three bytes a colour: a chunk of 96 bytes gives 32 colours. The count comes from the
      // chunk's stated size; its data is not read.
      mapColours = size / 3;
    } else if (id == "CAMG" && size >= 4) {
      std::array<std::uint8_t, 4> word{};
      if (file.ReadAt(at, word.data(), word.size()) == 4) mode = ByteReader(word).U32BE(0);
    }
    return id != "BODY";  // what matters comes before the picture
  });
  if (!haveHeader) return;

  ByteReader fields(bitmap.data(), bitmap.size());
  std::uint16_t width = fields.U16BE(Width);
  std::uint16_t height = fields.U16BE(Height);
  std::uint8_t planes = fields.U8(Planes);
  Lines[1] += " " + ZeroPadded(width, 0) + "x" + ZeroPadded(height, 0);
  // 5 planes show as "x32", while 24 show as " 24bits color". The limit also keeps the shift well
  // below the width of the integer.
  if (planes <= 16) {
    Lines[1] += "x" + ZeroPadded(1u << planes, 0);
  } else {
    Lines[1] += " " + ZeroPadded(planes, 0) + "bits color";
  }
  Facts.Image(width, height, planes);

  std::string layout = chunky ? "Chunky, " + ZeroPadded(planes, 0) + " bits a pixel"
                              : ZeroPadded(planes, 0) + (planes == 1 ? " plane" : " planes");
  layout += ", " + CompressionText(fields.U8(Compression));
  // The mode bits count only for planar pictures; without a CAMG chunk mode stays 0 and neither
  // note appears.
  if (!chunky && (mode & HoldAndModify) != 0) layout += ", HAM";
  if (!chunky && (mode & ExtraHalfBrite) != 0) layout += ", Extra Half-Brite";
  Lines[2] = layout;

  std::string colours;
  if (haveMap) colours = "Palette of " + ZeroPadded(mapColours, 0) + " colors";
  std::string mask;
  switch (fields.U8(Masking)) {
    case 1:
      mask = "mask plane";
      break;
    case 2:
      mask = "transparent color " + ZeroPadded(fields.U16BE(Transparent), 0);
      break;
    case 3:
      mask = "lasso mask";
      break;
    default:
      break;
  }
  // Gives "Palette of 32 colors, mask plane", or "With mask plane" when there is no colour map.
  if (!mask.empty()) colours += (colours.empty() ? "With " : ", ") + mask;
  Lines[3] = colours;

  std::uint16_t pageWidth = fields.U16BE(PageWidth);
  std::uint16_t pageHeight = fields.U16BE(PageHeight);
  std::string page;
  if (pageWidth > 0 && pageHeight > 0) {
    page = "Page " + ZeroPadded(pageWidth, 0) + "x" + ZeroPadded(pageHeight, 0);
  }
  std::uint16_t x = fields.U16BE(X);
  std::uint16_t y = fields.U16BE(Y);
  // The position is shown only beside a page size, and not when it is 0,0.
  if (!page.empty() && (x != 0 || y != 0)) {
    // The fields are signed: a picture may start left of or above the page.
    page += " at " + SignedText(static_cast<std::int16_t>(x)) + "," +
            SignedText(static_cast<std::int16_t>(y));
  }
  // A ratio with a zero side is left out.
  if (fields.U8(AspectX) > 0 && fields.U8(AspectY) > 0) {
    page += (page.empty() ? "Aspect " : ", aspect ") + ZeroPadded(fields.U8(AspectX), 0) + ":" +
            ZeroPadded(fields.U8(AspectY), 0);
  }
  // The lines stay in order: an empty colour line leaves no gap.
  if (Lines[3].empty()) {
    Lines[3] = page;
  } else {
    Lines[4] = page;
  }
}

}  // namespace sb
