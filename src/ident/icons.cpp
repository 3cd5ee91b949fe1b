#include "ident/icons.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "common/byte_reader.h"
#include "common/helpers.h"
#include "host/file.h"

namespace sb {

namespace {
// The header: a zero word, the type (1 an icon, 2 a cursor) and the number
// of images; then a directory entry of 16 bytes for each.
constexpr std::size_t Reserved = 0;
constexpr std::size_t Type = 2;
constexpr std::size_t ImageTotal = 4;
constexpr std::size_t Directory = 6;
constexpr std::uint16_t IconType = 1;
constexpr std::uint16_t CursorType = 2;
constexpr unsigned MostImages = 256;

constexpr std::size_t EntrySize = 16;
constexpr std::size_t EntryWidth = 0;  // 0 stands for 256
constexpr std::size_t EntryHeight = 1;
constexpr std::size_t EntryColours = 2;
constexpr std::size_t EntryReserved = 3;
constexpr std::size_t EntryPlanes = 4;  // a cursor's hotspot x
constexpr std::size_t EntryBits = 6;    // a cursor's hotspot y
constexpr std::size_t EntryBytes = 8;
constexpr std::size_t EntryOffset = 12;

// The start of an image: a bitmap header without its file header, or a
// whole PNG file.
constexpr std::string_view PngSignature("\x89PNG\r\n\x1A\n", 8);
constexpr std::size_t PngHeaderType = 12;
constexpr std::size_t PngWidth = 16;
constexpr std::size_t PngHeight = 20;
constexpr std::size_t PngDepth = 24;
constexpr std::size_t PngColourType = 25;
constexpr std::size_t BitmapBitCount = 14;
constexpr std::uint32_t BitmapHeaderSizes[] = {12, 40, 108, 124};
constexpr std::size_t ImageStartSize = 26;
// The lines left for images after the first line, the last of them for the
// images that do not fit when there are more.
constexpr unsigned ImageLines = DescriptionLineCount - 1;

struct IconImage {
  unsigned width = 0;
  unsigned height = 0;
  unsigned bits = 0;     // 0 when the file does not say
  unsigned colours = 0;  // the directory's count, 0 for none or 256 and more
  bool png = false;
  unsigned hotspotX = 0;
  unsigned hotspotY = 0;
};

class IconDirectory {
 public:
  // Reads the header and the whole directory; false when they do not fit
  // the file.
  bool Read(host::InputFile& file) {
    std::array<std::uint8_t, Directory> header{};
    if (file.ReadAt(0, header.data(), header.size()) != static_cast<long>(header.size())) {
      return false;
    }
    ByteReader fields(header.data(), header.size());
    type_ = fields.U16(Type);
    count_ = fields.U16(ImageTotal);
    if (fields.U16(Reserved) != 0 || (type_ != IconType && type_ != CursorType) || count_ == 0 ||
        count_ > MostImages) {
      return false;
    }
    std::size_t size = count_ * EntrySize;
    if (file.ReadAt(Directory, entries_.data(), size) != static_cast<long>(size)) return false;
    fileSize_ = file.Size();
    return true;
  }

  bool Cursor() const { return type_ == CursorType; }
  unsigned Count() const { return count_; }

  // The entry's image, its start read from the file; false when the entry
  // or the image's start is not what an icon file holds.
  bool Image(host::InputFile& file, unsigned index, IconImage& image) const {
    ByteReader entry(entries_.data() + index * EntrySize, EntrySize);
    std::uint32_t bytes = entry.U32(EntryBytes);
    std::uint32_t offset = entry.U32(EntryOffset);
    std::int64_t directoryEnd = Directory + std::int64_t{count_} * EntrySize;
    // Some cursor makers state less than the bitmap holds (its header
    // alone, or less): the image's start is read whatever the size says,
    // and the size bounds it only where it is larger.
    std::uint32_t reach = std::max<std::uint32_t>(bytes, ImageStartSize);
    if (entry.U8(EntryReserved) != 0 || bytes == 0 || offset < directoryEnd ||
        std::int64_t{offset} + reach > fileSize_) {
      return false;
    }
    image = {};
    image.width = entry.U8(EntryWidth) == 0 ? 256 : entry.U8(EntryWidth);
    image.height = entry.U8(EntryHeight) == 0 ? 256 : entry.U8(EntryHeight);
    image.colours = entry.U8(EntryColours);
    if (Cursor()) {
      image.hotspotX = entry.U16(EntryPlanes);
      image.hotspotY = entry.U16(EntryBits);
      if (image.hotspotX >= image.width || image.hotspotY >= image.height) return false;
    } else {
      image.bits = entry.U16(EntryBits);
      if (entry.U16(EntryPlanes) > 1 || image.bits > 32) return false;
    }

    std::array<std::uint8_t, ImageStartSize> start{};
    if (file.ReadAt(offset, start.data(), start.size()) != static_cast<long>(start.size())) {
      return false;
    }
    ByteReader data(start.data(), start.size());
    if (data.Bytes(0, PngSignature.size()) == PngSignature) {
      if (data.Bytes(PngHeaderType, 4) != "IHDR") return false;
      image.png = true;
      image.width = data.U32BE(PngWidth);
      image.height = data.U32BE(PngHeight);
      unsigned channels = 1;
      switch (data.U8(PngColourType)) {
        case 2:
          channels = 3;
          break;
        case 4:
          channels = 2;
          break;
        case 6:
          channels = 4;
          break;
        default:
          break;
      }
      image.bits = data.U8(PngDepth) * channels;
      return true;
    }
    std::uint32_t headerSize = data.U32(0);
    if (std::find(std::begin(BitmapHeaderSizes), std::end(BitmapHeaderSizes), headerSize) ==
        std::end(BitmapHeaderSizes)) {
      return false;
    }
    // The bitmap's own count, which old icons leave out of the directory.
    std::uint16_t bitCount = headerSize == 12 ? data.U16(10) : data.U16(BitmapBitCount);
    if (bitCount > 0) image.bits = bitCount;
    return true;
  }

 private:
  std::uint16_t type_ = 0;
  unsigned count_ = 0;
  std::int64_t fileSize_ = 0;
  std::array<std::uint8_t, MostImages * EntrySize> entries_{};
};

std::string ImageLine(const IconImage& image, bool cursor) {
  std::string line = ZeroPadded(image.width, 0) + "x" + ZeroPadded(image.height, 0);
  if (image.bits > 0 && image.bits <= 8) {
    line += "x" + ZeroPadded(1u << image.bits, 0);
  } else if (image.bits > 8) {
    line += " " + ZeroPadded(image.bits, 0) + "bits color";
  } else if (image.colours > 0) {
    line += "x" + ZeroPadded(image.colours, 0);
  }
  if (image.png) line += ", PNG";
  if (cursor) {
    line += ", hotspot " + ZeroPadded(image.hotspotX, 0) + "," + ZeroPadded(image.hotspotY, 0);
  }
  return line;
}
}  // namespace

bool IconKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ByteReader header(Head);
  // The header alone first: most files are refused without a read.
  std::uint16_t type = header.U16(Type);
  std::uint16_t images = header.U16(ImageTotal);
  if (HeadCount < Directory + EntrySize || header.U16(Reserved) != 0 ||
      (type != IconType && type != CursorType) || images == 0 || images > MostImages) {
    return false;
  }
  host::InputFile file;
  if (!OpenFile(file)) return false;
  IconDirectory directory;
  if (!directory.Read(file)) return false;
  IconImage image;
  for (unsigned i = 0; i < directory.Count(); ++i) {
    if (!directory.Image(file, i, image)) return false;
  }
  return true;
}

void IconKind::Describe() {
  host::InputFile file;
  IconDirectory directory;
  if (!OpenFile(file) || !directory.Read(file)) return;
  unsigned count = directory.Count();
  Lines[1] = std::string(directory.Cursor() ? "Windows cursor, " : "Windows icon, ") +
             ZeroPadded(count, 0) + (count == 1 ? " image" : " images");
  // All the images fit, or all but the last line's worth, which counts the rest.
  unsigned shown = count <= ImageLines ? count : ImageLines - 1;
  IconImage largest;
  std::uint64_t largestArea = 0;
  for (unsigned i = 0; i < count; ++i) {
    IconImage image;
    if (!directory.Image(file, i, image)) continue;
    if (i < shown) Lines[2 + i] = ImageLine(image, directory.Cursor());
    std::uint64_t area = std::uint64_t{image.width} * image.height;
    if (area > largestArea || (area == largestArea && image.bits > largest.bits)) {
      largest = image;
      largestArea = area;
    }
  }
  if (shown < count) Lines[2 + shown] = "and " + ZeroPadded(count - shown, 0) + " more images";
  if (largestArea > 0) Facts.Image(largest.width, largest.height, largest.bits);
  Facts.Number("image_count", count);
}

}  // namespace sb
