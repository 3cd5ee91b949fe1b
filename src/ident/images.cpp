#include "ident/images.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_reader.h"
#include "common/helpers.h"
#include "host/file.h"
#include "ident/colour_count.h"

namespace sb {

namespace {

// Reads small records at absolute offsets through a window of the file. The
// window starts small, as the headers of an ordinary file lie close together,
// and grows on each move, so that a long chain of tiny segments costs few
// reads. Each read returns what ReadAt would: fewer bytes at the end of the
// file, -1 on an error.
class RecordWindow {
 public:
  explicit RecordWindow(host::InputFile& file) : file_(file) {}

  long ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) {
    // What the examination holds in memory is read where it lies, with no
    // window filled for it.
    std::span<const std::uint8_t> held = file_.View(offset, count);
    if (!held.empty()) {
      std::copy_n(held.begin(), count, out);
      return static_cast<long>(count);
    }
    if (!Holds(offset, count) && !Load(offset)) return -1;
    std::int64_t available = start_ + Filled() - offset;
    std::size_t take =
        available < static_cast<std::int64_t>(count) ? static_cast<std::size_t>(available) : count;
    std::copy_n(window_.begin() + (offset - start_), take, out);
    return static_cast<long>(take);
  }

  // The offset of the first non-zero byte at or after offset among the bytes
  // in memory from offset on (their end when there is none), which the last
  // read reached.
  std::int64_t ZeroRunEnd(std::int64_t offset) {
    auto firstNonZero = [](std::span<const std::uint8_t> bytes) {
      return std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }) -
             bytes.begin();
    };
    if (offset < file_.Size()) {
      std::span<const std::uint8_t> held =
          file_.View(offset, static_cast<std::size_t>(file_.Size() - offset));
      if (!held.empty()) return offset + firstNonZero(held);
    }
    if (!Holds(offset, 0) && !Load(offset)) return offset;
    std::span<const std::uint8_t> rest(window_.data() + (offset - start_),
                                       window_.size() - static_cast<std::size_t>(offset - start_));
    return offset + firstNonZero(rest);
  }

 private:
  static constexpr std::size_t FirstSize = 4096;
  static constexpr std::size_t LastSize = 1 << 20;
  std::int64_t Filled() const { return static_cast<std::int64_t>(window_.size()); }
  bool Holds(std::int64_t offset, std::size_t count) const {
    return offset >= start_ && offset + static_cast<std::int64_t>(count) <= start_ + Filled() &&
           !window_.empty();
  }
  bool Load(std::int64_t offset) {
    std::size_t size = window_.empty() ? FirstSize : std::min(window_.size() * 2, LastSize);
    window_.resize(size);
    long got = file_.ReadAt(offset, window_.data(), window_.size());
    if (got < 0) {
      window_.clear();
      return false;
    }
    window_.resize(static_cast<std::size_t>(got));
    start_ = offset;
    return true;
  }

  host::InputFile& file_;
  std::vector<std::uint8_t> window_;
  std::int64_t start_ = 0;
};

}  // namespace

bool TgaKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  ByteReader header(HeadView(head));
  std::uint8_t imageType = head[2];
  std::uint8_t bits = head[16];
  bool knownType = imageType <= 3 || (imageType >= 9 && imageType <= 11);
  bool knownBits = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24;
  return head[1] <= 1 && knownType && header.U16(12) > 0 && header.U16(14) > 0 && knownBits;
}

bool TgaKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void TgaKind::Describe() {
  ByteReader header(Head.data(), Head.size());
  std::uint8_t bits = Head[16];
  Lines[1] = "TGA File type " + ZeroPadded(header.U16(12), 0) + "x" + ZeroPadded(header.U16(14), 0);
  if (bits == 24) {
    Lines[1] += " 24bits color";
  } else {
    Lines[1] += "x" + ZeroPadded(1u << bits, 0);
  }
  Facts.Image(header.U16(12), header.U16(14), bits);
  Lines[2] = Head[1] == 1 ? "file has colormap" : "File has no colormap";
  switch (Head[2]) {
    case 0:
      Lines[3] = "No imagedata available";
      break;
    case 1:
      Lines[3] = "Uncompressed color mapped";
      break;
    case 2:
      Lines[3] = "Uncompressed true color";
      break;
    case 3:
      Lines[3] = "Uncompressed monochroom";
      break;
    case 9:
      Lines[3] = "Run-length compressed color mapped";
      break;
    case 10:
      Lines[3] = "Run-length compressed true color";
      break;
    case 11:
      Lines[3] = "Run-length compressed monochroom";
      break;
    default:
      break;
  }
}

bool JpegKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  return head[0] == 0xFF && head[1] == 0xD8 &&
         FindSignature(HeadView(head), std::string_view("JFIF\0", 5), 6, 7).has_value();
}

bool JpegKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void JpegKind::Describe() {
  Lines[1] = "JPEG/JFIF file ";
  host::InputFile file;
  if (!OpenFile(file)) return;
  RecordWindow window(file);

  // The JFIF header segment ends after its thumbnail of 3 bytes a pixel.
  std::uint8_t start[20];
  if (window.ReadAt(0, start, sizeof start) != static_cast<long>(sizeof start)) return;
  std::int64_t position = 20 + 3 * static_cast<std::int64_t>(start[18]) * start[19];

  // Only the baseline frame header FF C0 ends the walk over the segments.
  std::uint8_t record[10];
  bool frame = false;
  for (;;) {
    if (window.ReadAt(position, record, sizeof record) != static_cast<long>(sizeof record)) return;
    std::int64_t after = position + static_cast<std::int64_t>(sizeof record);
    ByteReader fields(record, sizeof record);
    frame = record[0] == 0xFF && record[1] == 0xC0;
    if (frame || after >= file.Size()) break;
    std::uint16_t length = fields.U16BE(2);
    position += 2 + length;
    if (length == 0) {
      // Inside a run of zero bytes every record is another empty segment 2
      // bytes on; step over those that lie wholly before the run's end at once.
      std::int64_t span = window.ZeroRunEnd(position) - 10 - position;
      if (span > 0) position += (span + 1) / 2 * 2;
    }
  }
  file.Close();
  if (!frame) return;

  ByteReader fields(record, sizeof record);
  Lines[1] += ZeroPadded(fields.U16BE(7), 0) + "x" + ZeroPadded(fields.U16BE(5), 0);
  switch (record[9]) {
    case 1:
      Lines[2] = "GrayScale file";
      break;
    case 3:
      Lines[2] = "Color YCbCr/YIQ";
      break;
    case 4:
      Lines[2] = "Color CMYK";
      break;
    default:
      break;
  }
}

bool GifKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  return StartsWithSignature(head, "GIF87a") || StartsWithSignature(head, "GIF89a");
}

bool GifKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void GifKind::Describe() {
  ByteReader header(Head.data(), Head.size());
  Lines[1] = "GIF File type " + BytesText(Head.data(), 6) + " " + ZeroPadded(header.U16(6), 0) +
             "x" + ZeroPadded(header.U16(8), 0) + "x" + ZeroPadded(Head[10], 0);
  // The line shows the screen descriptor's flags byte; the bits per pixel
  // are its low three bits plus one.
  Facts.Image(header.U16(6), header.U16(8), (Head[10] & 7u) + 1);
}

namespace {
// The PCX header: 128 bytes, of which these fields are read.
constexpr std::size_t PcxHeaderSize = 128;
constexpr std::size_t PcxVersion = 1;
constexpr std::size_t PcxBitsPerPixel = 3;
constexpr std::size_t PcxXMin = 4;
constexpr std::size_t PcxYMin = 6;
constexpr std::size_t PcxXMax = 8;
constexpr std::size_t PcxYMax = 10;
constexpr std::size_t PcxPlanes = 65;
constexpr std::size_t PcxScreenWidth = 70;
constexpr std::size_t PcxScreenHeight = 72;
}  // namespace

bool PcxKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  return head[0] == 10;
}

bool PcxKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void PcxKind::Describe() {
  ByteReader header(Head.data(), Head.size());
  // Planes beyond the first count as an 8-bit number, so 0 planes give 255.
  std::uint8_t extraPlanes = static_cast<std::uint8_t>(Head[PcxPlanes] - 1);
  std::uint16_t colours = DoubledColours(Head[PcxBitsPerPixel] + extraPlanes);
  std::uint32_t width = header.U16(PcxScreenWidth);
  std::uint32_t height = header.U16(PcxScreenHeight);
  // Most writers leave the screen size at 0 (it was added late to the
  // format); the image window, which every writer fills, then gives the
  // image's size. A head shorter than the header, or a window whose corners
  // are the wrong way round, has no window to take.
  std::uint16_t xMin = header.U16(PcxXMin);
  std::uint16_t yMin = header.U16(PcxYMin);
  std::uint16_t xMax = header.U16(PcxXMax);
  std::uint16_t yMax = header.U16(PcxYMax);
  if ((width == 0 || height == 0) && HeadCount >= PcxHeaderSize && xMax >= xMin && yMax >= yMin) {
    width = std::uint32_t{xMax} - xMin + 1;
    height = std::uint32_t{yMax} - yMin + 1;
  }
  Lines[1] = "PCX File version " + ZeroPadded(Head[PcxVersion], 0) + " " + ZeroPadded(width, 0) +
             "x" + ZeroPadded(height, 0) + "x" + ZeroPadded(colours, 0);
  Facts.Image(width, height, Head[PcxBitsPerPixel] * std::uint32_t{Head[PcxPlanes]});
}

namespace {
// The file header of 14 bytes, then the bitmap header, whose first field is
// its own size. The OS/2 1.x header of 12 bytes has 16-bit fields; every
// later header (Windows 3 and on, OS/2 2.x) 32-bit width and height.
constexpr std::size_t BmpHeaderSize = 14;
constexpr std::uint32_t Os2CoreHeaderSize = 12;
constexpr std::size_t CoreWidth = 18;
constexpr std::size_t CoreHeight = 20;
constexpr std::size_t CorePlanes = 22;
constexpr std::size_t CoreBitCount = 24;
constexpr std::size_t InfoWidth = 18;
constexpr std::size_t InfoHeight = 22;
constexpr std::size_t InfoPlanes = 26;
constexpr std::size_t InfoBitCount = 28;
}  // namespace

bool BmpKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  return StartsWithSignature(head, "BM");
}

bool BmpKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void BmpKind::Describe() {
  ByteReader header(Head.data(), Head.size());
  std::uint16_t width;
  std::uint16_t height;
  std::uint16_t planes;
  std::uint8_t bitCount;  // the low byte
  // The sizes and the bits whole, for the facts.
  std::uint32_t fullWidth;
  std::uint32_t fullHeight;
  std::uint32_t fullBits;
  if (header.U32(BmpHeaderSize) == Os2CoreHeaderSize) {
    width = header.U16(CoreWidth);
    height = header.U16(CoreHeight);
    planes = header.U16(CorePlanes);
    bitCount = header.U8(CoreBitCount);
    fullWidth = width;
    fullHeight = height;
    fullBits = header.U16(CoreBitCount);
  } else {
    // The low halves of the 32-bit sizes. A negative height marks a bitmap
    // stored top row first; its rows are its magnitude.
    width = header.U16(InfoWidth);
    std::uint32_t rows = header.U32(InfoHeight);
    if (header.S32(InfoHeight) < 0) rows = 0u - rows;
    height = static_cast<std::uint16_t>(rows);
    planes = header.U16(InfoPlanes);
    bitCount = header.U8(InfoBitCount);
    std::int32_t signedWidth = header.S32(InfoWidth);
    fullWidth = signedWidth < 0 ? 0u - static_cast<std::uint32_t>(signedWidth)
                                : static_cast<std::uint32_t>(signedWidth);
    fullHeight = rows;
    fullBits = header.U16(InfoBitCount);
  }
  std::uint8_t extraPlanes = static_cast<std::uint8_t>(planes - 1);
  std::uint16_t colours = DoubledColours(bitCount + extraPlanes);
  Lines[1] = "BMP File " + ZeroPadded(width, 0) + "x" + ZeroPadded(height, 0) + "x" +
             ZeroPadded(colours, 0);
  Facts.Image(fullWidth, fullHeight, fullBits);
}

bool TiffKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  bool order = StartsWithSignature(head, "II") || StartsWithSignature(head, "MM");
  return order && ByteReader(HeadView(head)).U16(2) == 42;
}

bool TiffKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void TiffKind::Describe() {
  constexpr std::size_t EntrySize = 12;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint16_t compression = 0;

  host::InputFile file;
  if (OpenFile(file)) {
    std::int64_t directory = ByteReader(Head.data(), Head.size()).U32(4);
    std::uint8_t countBytes[2];
    std::uint16_t entries = 0;
    if (file.ReadAt(directory, countBytes, sizeof countBytes) == 2) {
      entries = ByteReader(countBytes, 2).U16(0);
    }
    // The entries are read in one piece; an entry cut short by the end of the
    // file ends the walk as its own short read would.
    std::vector<std::uint8_t> table(entries * EntrySize);
    long got = entries > 0 ? file.Read(table.data(), table.size()) : 0;
    std::size_t whole = got > 0 ? static_cast<std::size_t>(got) / EntrySize : 0;
    ByteReader fields(table.data(), table.size());
    for (std::size_t i = 0; i < whole; ++i) {
      std::size_t at = i * EntrySize;
      std::uint16_t value = fields.U16(at + 8);
      switch (fields.U16(at)) {
        case 256:
          width = value;
          break;
        case 257:
          height = value;
          break;
        case 258:
          bitsPerSample = value;
          break;
        case 259:
          compression = value;
          break;
        default:
          break;
      }
    }
    file.Close();
  }

  Lines[1] = "TIFF graphical file";
  Lines[1] += " " + ZeroPadded(width, 0) + "x" + ZeroPadded(height, 0) + "x" +
              ZeroPadded(DoubledColours(bitsPerSample), 0);
  switch (compression) {
    case 1:
      Lines[2] = "Uncompressed file";
      break;
    case 2:
      Lines[2] = "CCITT group 3 1-D mod. Huffman RLS";
      break;
    case 5:
      Lines[2] = "LZW compressed file";
      break;
    case 32773:
      Lines[2] = "Packbits compressed file";
      break;
    default:
      break;
  }
}

}  // namespace sb
