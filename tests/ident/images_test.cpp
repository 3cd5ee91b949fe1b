/*
 * Builds image headers field by field and checks the description lines that each image kind makes
 * of them, or that it refuses them. ExpectCases and RunKind try a single kind, RunChain and
 * IdentifyIntoLines the whole sequence of kinds. The JPEG and TIFF tests mostly write real files,
 * because those kinds take only their check from the head and then read the file again by its
 * path. A slow reference scan backs up the JPEG marker walk, and a last test runs stored image
 * files through everything.
 */
#include "ident/images.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "ident/kind_runner.h"
#include "support/test_support.h"

namespace sb {
namespace {

using sbtest::FixturePath;
using sbtest::ReadFile;
using sbtest::ScratchDir;

HeadBuilder TgaHead(unsigned mapType, unsigned imageType, unsigned width, unsigned height,
                    unsigned bits) {
  HeadBuilder head(18);
  head.U8(1, mapType).U8(2, imageType).U16(12, width).U16(14, height).U8(16, bits);
  return head;
}

// Depths of 1, 2, 4, 8 and 16 bits print as a colour count, 2 to the power of the depth, so 16
// gives 65536; 24 prints in words and the other depths tried are refused. The accepted image types
// are 0 to 3 and 9 to 11. The colour-map line follows byte 1 alone, whatever the image type says.
TEST(TgaKind, SizeColoursColourMapAndImageType) {
  ExpectCases<TgaKind>({
      {"640x480 of 8 bits, colour mapped", "A.TGA", TgaHead(1, 1, 640, 480, 8),
       Lines({"TGA File type 640x480x256", "file has colormap", "Uncompressed color mapped"})},
      {"16 bits", "A.TGA", TgaHead(0, 2, 640, 480, 16),
       Lines({"TGA File type 640x480x65536", "File has no colormap", "Uncompressed true color"})},
      {"24 bits", "A.TGA", TgaHead(0, 10, 1, 1, 24),
       Lines({"TGA File type 1x1 24bits color", "File has no colormap",
              "Run-length compressed true color"})},
      {"1 bit", "A.TGA", TgaHead(0, 3, 8, 8, 1),
       Lines({"TGA File type 8x8x2", "File has no colormap", "Uncompressed monochroom"})},
      {"2 bits", "A.TGA", TgaHead(1, 9, 8, 8, 2),
       Lines({"TGA File type 8x8x4", "file has colormap", "Run-length compressed color mapped"})},
      {"4 bits", "A.TGA", TgaHead(0, 11, 65535, 65535, 4),
       Lines({"TGA File type 65535x65535x16", "File has no colormap",
              "Run-length compressed monochroom"})},
      {"no image data", "A.TGA", TgaHead(0, 0, 2, 2, 8),
       Lines({"TGA File type 2x2x256", "File has no colormap", "No imagedata available"})},
      {"32 bits", "A.TGA", TgaHead(0, 2, 640, 480, 32), Refused},
      {"0 bits", "A.TGA", TgaHead(0, 2, 640, 480, 0), Refused},
      {"15 bits", "A.TGA", TgaHead(0, 2, 640, 480, 15), Refused},
      {"width 0", "A.TGA", TgaHead(0, 2, 0, 480, 24), Refused},
      {"height 0", "A.TGA", TgaHead(0, 2, 640, 0, 24), Refused},
      {"colour-map type 2", "A.TGA", TgaHead(2, 1, 640, 480, 8), Refused},
      {"image type 4", "A.TGA", TgaHead(0, 4, 640, 480, 8), Refused},
      {"image type 8", "A.TGA", TgaHead(0, 8, 640, 480, 8), Refused},
      {"image type 12", "A.TGA", TgaHead(0, 12, 640, 480, 8), Refused},
  });
}

TEST(TgaKind, RefusedHeadersPassOnToLaterKinds) {
  for (unsigned width : {0u, 640u}) {
    // Each header has just one reason to be refused: a width of 0 at a valid depth, or a depth of
    // 32 at a valid width.
    auto lines = RunChain("A.TGA", TgaHead(1, 1, width, 480, width == 0 ? 8 : 32));
    // Searching backwards from position 0 can match only at the very start, so a result other than
    // 0 means that the line does not begin with these words.
    EXPECT_NE(lines[0].rfind("TGA File type", 0), 0u) << lines[0];
  }
}

// JFIF header segment with a thumbnail of width x height RGB pixels.
std::string JfifStart(unsigned width = 0, unsigned height = 0) {
  HeadBuilder head(20);
  // The segment length counts from byte 4 and includes itself. A thumbnail of 2x3 gives 16 + 18 =
  // 34, so the next segment starts at 4 + 34 = 38, which is also 20 + 3 * 2 * 3.
  head.U8(0, 0xFF).U8(1, 0xD8).U8(2, 0xFF).U8(3, 0xE0).U16BE(4, 16 + 3 * width * height);
  // The explicit length of 7 is needed because the text holds a zero byte, at which a plain C
  // string would end.
  head.At(6, std::string("JFIF\0\x01\x01", 7)).U8(13, 0).U16BE(14, 1).U16BE(16, 1);
  head.U8(18, width).U8(19, height);
  return head.str() + std::string(3 * width * height, '\x7F');
}

std::string Segment(unsigned code, const std::string& payload) {
  HeadBuilder head(4);
  // The length covers its own two bytes but not the marker: a payload of 12 bytes is stored as 14,
  // and the next marker lies 2 + 14 bytes after this one. A payload must stay within 65533 bytes
  // for the length to fit.
  head.U8(0, 0xFF).U8(1, code).U16BE(2, 2 + payload.size());
  return head.str() + payload;
}

std::string Frame(unsigned code, unsigned width, unsigned height, unsigned components) {
  HeadBuilder payload(6);
  // Height comes before width. Counted from the marker, the height is at 5, the width at 7 and the
  // component count at 9, so the first 10 bytes of a frame hold all that the scan reads.
  payload.U8(0, 8).U16BE(1, height).U16BE(3, width).U8(5, components);
  std::string parts;
  for (unsigned i = 1; i <= components; ++i) parts += std::string{char(i), 0x11, 0};
  return Segment(code, payload.str() + parts);
}

// The contents of these segments are filler, since the walk uses only their markers and lengths.
const std::string Quantisation = Segment(0xDB, std::string(65, '\x10'));
const std::string Comment = Segment(0xFE, "made by hand");
const std::string Huffman = Segment(0xC4, std::string(30, '\x01'));
const std::string ScanAndData = Segment(0xDA, std::string(10, '\x01')) + std::string(40, '\x55');

// The scan needs just the first 10 bytes of a baseline frame, so a frame cut to 10 bytes still
// counts and one cut to 9 does not. Frames C1 and C2 are stepped over like other segments. After
// the progressive frame and the scan segment, the walk reads the data bytes 55 55 as a length of
// 21845 and runs past the end.
TEST(JpegKind, MarkerScanToTheBaselineFrame) {
  ScratchDir dir;
  struct Row {
    const char* label;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // The closing blank belongs to the result: without a frame the size is simply not added, and the
  // words stay as they were.
  const std::string none = "JPEG/JFIF file ";
  const Row rows[] = {
      {"frame right after the header",
       JfifStart() + Frame(0xC0, 640, 480, 3) + ScanAndData,
       {"JPEG/JFIF file 640x480", "Color YCbCr/YIQ"}},
      {"thumbnail before the frame",
       JfifStart(2, 3) + Frame(0xC0, 40, 30, 3) + ScanAndData,
       {"JPEG/JFIF file 40x30", "Color YCbCr/YIQ"}},
      {"comment and tables first",
       JfifStart() + Comment + Quantisation + Huffman + Frame(0xC0, 1024, 768, 1) + ScanAndData,
       {"JPEG/JFIF file 1024x768", "GrayScale file"}},
      {"four components",
       JfifStart() + Frame(0xC0, 65535, 1, 4),
       {"JPEG/JFIF file 65535x1", "Color CMYK"}},
      {"two components", JfifStart() + Frame(0xC0, 8, 8, 2), {"JPEG/JFIF file 8x8"}},
      {"frame ending at the end of the file",
       JfifStart() + Quantisation + Frame(0xC0, 8, 8, 3).substr(0, 10),
       {"JPEG/JFIF file 8x8", "Color YCbCr/YIQ"}},
      {"progressive frame",
       JfifStart() + Quantisation + Frame(0xC2, 40, 30, 3) + ScanAndData,
       {none}},
      {"extended sequential frame", JfifStart() + Frame(0xC1, 40, 30, 3) + ScanAndData, {none}},
      {"frame cut short", JfifStart() + Quantisation + Frame(0xC0, 8, 8, 3).substr(0, 9), {none}},
      {"segment pointing past the end",
       JfifStart() + Segment(0xFE, "x").substr(0, 2) + "\xFF\xF0" + std::string(20, '\0'),
       {none}},
      {"thumbnail larger than the file",
       JfifStart().substr(0, 18) + "\xFF\xFF" + Frame(0xC0, 8, 8, 3),
       {none}},
      {"shorter than the JFIF header", JfifStart().substr(0, 15), {none}},
  };
  for (const Row& row : rows) {
    // The bytes are needed twice, as the head handed to the kind and as the file that it opens
    // again.
    std::string path = dir.Write("TEST.JPG", row.bytes);
    EXPECT_EQ(RunKind<JpegKind>(path, row.bytes), Lines(row.lines)) << row.label;
  }
}

TEST(JpegKind, CheckWantsTheStartMarkerAndJfif) {
  std::string good = JfifStart() + Frame(0xC0, 8, 8, 3);
  std::string exif = good;
  // Both texts are five bytes long, so the fields behind them keep their places; the explicit
  // length carries the zero byte along.
  exif.replace(6, 5, std::string("Exif\0", 5));
  std::string noZero = good;
  noZero[10] = ' ';
  std::string noStart = good;
  noStart[1] = '\xD9';
  for (const std::string& bytes : {exif, noZero, noStart}) {
    EXPECT_EQ(RunKind<JpegKind>("A.JPG", bytes), Refused);
  }
}

TEST(JpegKind, AFileThatCannotBeReopenedGivesTheFirstWordsAlone) {
  ScratchDir dir;
  std::string bytes = JfifStart() + Frame(0xC0, 8, 8, 3);
  // The frame is present in the head passed in, yet no size appears, because the scan reads only
  // from the file.
  EXPECT_EQ(RunKind<JpegKind>(dir / "GONE.JPG", bytes), Lines({"JPEG/JFIF file "}));
}

TEST(JpegKind, LongRunsOfEmptySegmentsAreWalkedToTheFrame) {
  // Zero bytes read as segments of length 0, so the scan steps 2 bytes at a
  // time across many read windows. The last empty record reads its length
  // from the two bytes after it: 00 10 there lead 16 bytes on to the frame.
  ScratchDir dir;
  std::string path = dir / "LONG.JPG";
  const std::string start = JfifStart();
  const std::string bridge("\0\x10", 2);
  const std::string frame = Frame(0xC0, 320, 200, 3);
  // The distance of 8 MiB is even, so steps of 2 from byte 20 reach the record 18 bytes before the
  // frame. That record takes its length, 16, from the bridge and moves 2 + 16 bytes, exactly onto
  // the frame.
  const off_t frameAt = 20 + (8 << 20);
  // The gaps between the writes read as zeros, which supplies the run of empty segments. A failed
  // assertion leaves only this lambda, and that form needs a void return. Truncating on open
  // removes the frame of the previous call, while the bridge keeps its place.
  auto write = [&](off_t frameOffset) {
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
    ASSERT_EQ(::pwrite(fd, bridge.data(), 2, frameAt - 16), 2);
    ASSERT_EQ(::pwrite(fd, frame.data(), frame.size(), frameOffset),
              static_cast<ssize_t>(frame.size()));
    ::close(fd);
  };
  write(frameAt);
  EXPECT_EQ(RunKind<JpegKind>(path, start), Lines({"JPEG/JFIF file 320x200", "Color YCbCr/YIQ"}));
  // One byte further on, the step lands one byte before the frame marker and
  // reads the frame's bytes as a segment whose length leads past the end.
  write(frameAt + 1);
  // The length is read from the bytes C0 00, which is 49152, while the file ends 20 bytes after
  // that position.
  EXPECT_EQ(RunKind<JpegKind>(path, start), Lines({"JPEG/JFIF file "}));
}

// The marker scan as plainly written: one 10-byte record after the other.
std::vector<std::string> PlainScan(const std::string& file) {
  const std::string none = "JPEG/JFIF file ";
  // The thumbnail's width and height are bytes 18 and 19, so a shorter file has no place to start
  // the walk from.
  if (file.size() < 20) return {none};
  ByteReader bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  std::size_t position = 20 + 3 * bytes.U8(18) * bytes.U8(19);
  for (;;) {
    if (position + 10 > file.size()) return {none};
    if (bytes.U8(position) == 0xFF && bytes.U8(position + 1) == 0xC0) break;
    // A record that ends exactly with the file may still be the frame, but no step is taken beyond
    // it.
    if (position + 10 >= file.size()) return {none};
    // Any two bytes are accepted as a length. Even a length of 0 moves on by 2, so the loop comes
    // to an end for every input.
    position += 2 + bytes.U16BE(position + 2);
  }
  std::string size =
      std::to_string(bytes.U16BE(position + 7)) + "x" + std::to_string(bytes.U16BE(position + 5));
  // The component count is the index. Counts of 0 and 2 have no words, and counts above 4 are
  // caught below before the array is read.
  const char* kinds[] = {"", "GrayScale file", "", "Color YCbCr/YIQ", "Color CMYK"};
  unsigned components = bytes.U8(position + 9);
  return {none + size, components <= 4 ? kinds[components] : ""};
}

TEST(JpegKind, AgreesWithThePlainScanOverMixedSegmentsAndZeroRuns) {
  // Runs of zeros, odd bytes, segments of many lengths and frames of other
  // markers, many of them across the edges of the read windows.
  ScratchDir dir;
  // The fixed seed gives the same files on every run of one build, so the round number in a
  // failure message leads back to the same data.
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    // The lowest bits of such a generator repeat after very few steps, so eight of them are
    // dropped. The bound must not be 0.
    return (seed >> 8) % below;
  };
  int found = 0;
  for (int round = 0; round < 300; ++round) {
    std::string file = JfifStart(next(3), next(3));
    const std::size_t size = 2000 + next(30000);
    while (file.size() < size) {
      switch (next(8)) {
        case 0:
        case 1:
          // Runs of odd length matter too: they change whether later markers lie on the 2-byte
          // steps or between them.
          file += std::string(next(5000), '\0');
          break;
        case 2:
          file += std::string(1 + next(3), static_cast<char>(next(256)));
          break;
        case 3:
          // The markers run from E1 to EE, so these segments never look like a baseline frame
          // themselves.
          file += Segment(0xE1 + next(14), std::string(next(300), '\0'));
          break;
        case 4:
          file += std::string("\0\x10", 2);
          break;
        default:
          // Three of the eight choices lead here, and about half of those make a baseline frame.
          // Component counts reach 5, one more than there are words for.
          file += Frame(next(2) == 0 ? 0xC0 : 0xC2, next(70000), next(70000), next(6));
      }
    }
    // Cutting up to 11 bytes can end the file inside the 10 bytes that a frame record needs. The
    // file has at least 2000 bytes by now, so the subtraction stays above zero.
    if (next(4) == 0) file.resize(file.size() - next(12));
    std::string path = dir.Write("MIXED.JPG", file);
    std::vector<std::string> expected = PlainScan(file);
    // The comparison adds 1 for each round in which the reference scan found a size.
    found += expected[0] != "JPEG/JFIF file ";
    ASSERT_EQ(RunKind<JpegKind>(path, file), Lines(expected)) << "round " << round;
  }
  EXPECT_GT(found, 20);  // the rounds reach frames as well as ends
}

// The third number is the flags byte itself, not a colour count: 0xF7 prints as 247 and 0 as 0.
// The signature must match in case and be one of the two known versions.
TEST(GifKind, SignatureSizeAndFlagsByte) {
  auto gif = [](const std::string& signature, unsigned width, unsigned height, unsigned flags) {
    return HeadBuilder(13).At(0, signature).U16(6, width).U16(8, height).U8(10, flags).str();
  };
  ExpectCases<GifKind>({
      {"GIF87a", "A.GIF", gif("GIF87a", 320, 200, 0xF7),
       Lines({"GIF File type GIF87a 320x200x247"})},
      {"GIF89a", "A.GIF", gif("GIF89a", 65535, 1, 0), Lines({"GIF File type GIF89a 65535x1x0"})},
      {"GIF88a", "A.GIF", gif("GIF88a", 320, 200, 0xF7), Refused},
      {"lower case", "A.GIF", gif("gif89a", 320, 200, 0xF7), Refused},
  });
}

HeadBuilder PcxHead(unsigned version, unsigned bits, unsigned planes, unsigned width,
                    unsigned height) {
  HeadBuilder head(128);
  head.U8(0, 10).U8(1, version).U8(2, 1).U8(3, bits).U8(65, planes).U16(70, width).U16(72, height);
  return head;
}

// The number of doublings is bits + planes - 1, not their product: three planes of 8 bits give 10
// doublings and so 1024. The count is kept in 16 bits, so 15 doublings give 32768 and 16 give 0.
// With 0 planes, the subtraction wraps to 255 in a byte.
TEST(PcxKind, ColourDoublingsWrapAt16) {
  ExpectCases<PcxKind>({
      {"one plane of 8 bits", "A.PCX", PcxHead(5, 8, 1, 640, 480),
       Lines({"PCX File version 5 640x480x256"})},
      {"four planes of 1 bit", "A.PCX", PcxHead(2, 1, 4, 640, 350),
       Lines({"PCX File version 2 640x350x16"})},
      {"three planes of 8 bits", "A.PCX", PcxHead(5, 8, 3, 800, 600),
       Lines({"PCX File version 5 800x600x1024"})},
      {"16 doublings", "A.PCX", PcxHead(5, 8, 9, 1, 1), Lines({"PCX File version 5 1x1x0"})},
      {"15 doublings", "A.PCX", PcxHead(5, 8, 8, 1, 1), Lines({"PCX File version 5 1x1x32768"})},
      {"no planes doubles 255 times more", "A.PCX", PcxHead(5, 1, 0, 1, 1),
       Lines({"PCX File version 5 1x1x0"})},
      {"anything after byte 10", "A.BIN", HeadBuilder(1).U8(0, 10),
       Lines({"PCX File version 0 0x0x0"})},
      {"byte 0 is 11", "A.PCX", PcxHead(5, 8, 1, 640, 480).U8(0, 11), Refused},
  });
}

// Most writers leave the screen size at 0; the image window then gives the
// size. A screen size that is set stays as it is.
TEST(PcxKind, AScreenSizeOfZeroTakesTheImageWindow) {
  // A size is the last coordinate minus the first plus 1, so 0 to 319 gives 320, and 65536 is not
  // cut to 16 bits. One screen field of 0 is enough to replace both. If either pair of corners is
  // reversed, or the head has fewer than 128 bytes, the screen fields stay as they are.
  auto windowed = [](unsigned width, unsigned height, unsigned xMin, unsigned yMin, unsigned xMax,
                     unsigned yMax) {
    return PcxHead(5, 8, 1, width, height).U16(4, xMin).U16(6, yMin).U16(8, xMax).U16(10, yMax);
  };
  ExpectCases<PcxKind>({
      {"both zero", "A.PCX", windowed(0, 0, 0, 0, 319, 199),
       Lines({"PCX File version 5 320x200x256"})},
      {"window not at the origin", "A.PCX", windowed(0, 0, 1, 1, 447, 144),
       Lines({"PCX File version 5 447x144x256"})},
      {"one field zero", "A.PCX", windowed(32780, 0, 0, 0, 87, 51),
       Lines({"PCX File version 5 88x52x256"})},
      {"both set", "A.PCX", windowed(640, 480, 0, 0, 319, 199),
       Lines({"PCX File version 5 640x480x256"})},
      {"a window of one pixel", "A.PCX", windowed(0, 0, 0, 0, 0, 0),
       Lines({"PCX File version 5 1x1x256"})},
      {"the widest window", "A.PCX", windowed(0, 0, 0, 0, 65535, 65535),
       Lines({"PCX File version 5 65536x65536x256"})},
      {"corners the wrong way round", "A.PCX", windowed(0, 0, 10, 0, 9, 10),
       Lines({"PCX File version 5 0x0x256"})},
      {"a head shorter than the header", "A.PCX", windowed(0, 0, 0, 0, 9, 9).str().substr(0, 127),
       Lines({"PCX File version 5 0x0x256"})},
  });
}

TEST(PcxKind, TakesWhatStartsWithByte10AndFailsTheEarlierTests) {
  // Byte 0 is also a TGA's identification length; a colour-map type above 1
  // sends the file on to the PCX kind.
  HeadBuilder bytes = HeadBuilder(100).At(0, "\x0a\x07\x01\x04 junk after it").U8(65, 1);
  // Four bits and one plane make 4 doublings, hence 16. The head has only 100 bytes, so the text
  // lying in the window fields is not taken as a size.
  EXPECT_EQ(RunChain("A.DAT", bytes), Lines({"PCX File version 7 0x0x16"}));
}

HeadBuilder BmpHead(std::uint32_t width, std::uint32_t height, unsigned planes, unsigned bits) {
  HeadBuilder head(54);
  head.At(0, "BM").U32(14, 40).U32(18, width).U32(22, height).U16(26, planes).U16(28, bits);
  return head;
}

// The colour count is 2 to the power of the bits times the low byte of the planes, kept in 16
// bits: two planes of 4 bits give 32, and 24 bits leave 0. Width and height keep their low 16
// bits, so 70000 prints as 70000 - 65536 = 4464.
TEST(BmpKind, ColourCountAndLowHalvesOfTheSize) {
  ExpectCases<BmpKind>({
      {"256 colours", "A.BMP", BmpHead(640, 480, 1, 8), Lines({"BMP File 640x480x256"})},
      {"24 bits give 0", "A.BMP", BmpHead(640, 480, 1, 24), Lines({"BMP File 640x480x0"})},
      {"monochrome", "A.BMP", BmpHead(16, 16, 1, 1), Lines({"BMP File 16x16x2"})},
      {"two planes of 4 bits", "A.BMP", BmpHead(16, 16, 2, 4), Lines({"BMP File 16x16x32"})},
      {"no planes", "A.BMP", BmpHead(16, 16, 0, 1), Lines({"BMP File 16x16x0"})},
      {"planes 257 count as 1", "A.BMP", BmpHead(16, 16, 257, 4), Lines({"BMP File 16x16x16"})},
      {"32-bit sizes", "A.BMP", BmpHead(70000, 0x0001FFE2u, 1, 8),
       Lines({"BMP File 4464x65506x256"})},
      {"lower case", "A.BMP", BmpHead(640, 480, 1, 8).At(0, "bm"), Refused},
  });
}

// The top-down bitmap's negative height and the OS/2 1.x header, whose
// fields are 16 bits wide and lie 4 bytes earlier.
HeadBuilder Os2BmpHead(unsigned width, unsigned height, unsigned planes, unsigned bits) {
  HeadBuilder head(26);
  // The header size of 12 at byte 14 is what tells this layout from the 40-byte one.
  head.At(0, "BM").U32(14, 12).U16(18, width).U16(20, height).U16(22, planes).U16(24, bits);
  return head;
}

// A negative height is turned positive first and cut to 16 bits afterwards: -70000 becomes 70000
// and then 4464. The most negative value has a magnitude of 2^31, whose low half is 0. The 16-bit
// sizes of the small header are unsigned, so a height of 40000 is not taken for a top-down one.
TEST(BmpKind, TopDownHeightsAndOs2Headers) {
  ExpectCases<BmpKind>({
      {"top-down", "A.BMP", BmpHead(127, static_cast<std::uint32_t>(-64), 1, 8),
       Lines({"BMP File 127x64x256"})},
      {"top-down, 32-bit magnitude", "A.BMP", BmpHead(1, static_cast<std::uint32_t>(-70000), 1, 24),
       Lines({"BMP File 1x4464x0"})},
      {"most negative height", "A.BMP", BmpHead(1, 0x80000000u, 1, 1), Lines({"BMP File 1x0x2"})},
      {"OS/2 1.x", "A.BMP", Os2BmpHead(127, 64, 1, 8), Lines({"BMP File 127x64x256"})},
      {"OS/2 1.x of 16-bit sizes", "A.BMP", Os2BmpHead(65535, 40000, 1, 24),
       Lines({"BMP File 65535x40000x0"})},
      {"OS/2 1.x planes", "A.BMP", Os2BmpHead(8, 8, 2, 4), Lines({"BMP File 8x8x32"})},
      // The OS/2 2.x header has the 32-bit fields of Windows' own.
      {"OS/2 2.x", "A.BMP", BmpHead(127, 64, 1, 8).U32(14, 64), Lines({"BMP File 127x64x256"})},
  });
}

// A little-endian TIFF head with its first directory at 8; entries are
// (tag, type, count, value) and count overrides the number of entries stored.
std::string Tiff(const std::vector<std::vector<std::uint32_t>>& entries, int count = -1,
                 const std::string& order = "II") {
  HeadBuilder bytes(10);
  // The fields are written little-endian whatever the order mark says, which lets a test pair MM
  // with little-endian data. A count above the number of stored entries makes the directory claim
  // more than the file holds.
  bytes.At(0, order).U16(2, 42).U32(4, 8).U16(8, count < 0 ? entries.size() : count);
  std::size_t at = 10;
  for (const auto& entry : entries) {
    bytes.U16(at, entry[0]).U16(at + 2, entry[1]).U32(at + 4, entry[2]).U32(at + 8, entry[3]);
    at += 12;
  }
  return bytes.str();
}

TEST(TiffKind, FirstDirectoryGivesSizeColoursAndCompression) {
  ScratchDir dir;
  const std::vector<std::uint32_t> width = {256, 3, 1, 640}, height = {257, 3, 1, 480};
  auto sized = [&](std::vector<std::vector<std::uint32_t>> more) {
    // Width and height go in front, so a further width entry among the extra ones comes later in
    // the directory and replaces the first.
    more.insert(more.begin(), {width, height});
    return more;
  };
  struct Row {
    const char* label;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Without a bits entry the colour count stays at 1, and missing sizes stay at 0. An entry counts
  // only when all its 12 bytes are present: the file cut to 45 bytes has 11 bytes of its third
  // entry and loses the compression line. A count of 65535 does no harm to the entries read before
  // the end of the file.
  const Row rows[] = {
      {"packbits",
       Tiff(sized({{258, 3, 1, 4}, {259, 3, 1, 32773}})),
       {"TIFF graphical file 640x480x16", "Packbits compressed file"}},
      {"uncompressed",
       Tiff(sized({{258, 3, 1, 8}, {259, 3, 1, 1}})),
       {"TIFF graphical file 640x480x256", "Uncompressed file"}},
      {"ccitt",
       Tiff(sized({{258, 3, 1, 1}, {259, 3, 1, 2}})),
       {"TIFF graphical file 640x480x2", "CCITT group 3 1-D mod. Huffman RLS"}},
      {"lzw",
       Tiff(sized({{259, 3, 1, 5}, {258, 3, 1, 15}})),
       {"TIFF graphical file 640x480x32768", "LZW compressed file"}},
      {"compression outside the table",
       Tiff(sized({{258, 3, 1, 8}, {259, 3, 1, 3}})),
       {"TIFF graphical file 640x480x256"}},
      {"no compression tag", Tiff(sized({{258, 3, 1, 8}})), {"TIFF graphical file 640x480x256"}},
      {"16 bits wrap to 0", Tiff(sized({{258, 3, 1, 16}})), {"TIFF graphical file 640x480x0"}},
      {"low half of a long value",
       Tiff({{256, 4, 1, 70000}, {257, 4, 1, 0x00010002}}),
       {"TIFF graphical file 4464x2x1"}},
      {"later entry wins", Tiff(sized({{256, 3, 1, 12}})), {"TIFF graphical file 12x480x1"}},
      {"other tags skipped",
       Tiff({{254, 4, 1, 0}, {256, 3, 1, 9}, {262, 3, 1, 1}, {257, 3, 1, 7}}),
       {"TIFF graphical file 9x7x1"}},
      {"no entries", Tiff({}), {"TIFF graphical file 0x0x1"}},
      {"count larger than the file",
       Tiff(sized({{259, 3, 1, 5}}), 65535),
       {"TIFF graphical file 640x480x1", "LZW compressed file"}},
      {"last entry cut short",
       Tiff(sized({{259, 3, 1, 5}})).substr(0, 10 + 2 * 12 + 11),
       {"TIFF graphical file 640x480x1"}},
      {"entry count cut short", Tiff({}).substr(0, 9), {"TIFF graphical file 0x0x1"}},
      {"directory past the end",
       HeadBuilder(8).At(0, "II").U16(2, 42).U32(4, 0xFFFFFFF0u),
       {"TIFF graphical file 0x0x1"}},
      {"MM read little-endian",
       Tiff(sized({{258, 3, 1, 1}, {259, 3, 1, 1}}), -1, "MM"),
       {"TIFF graphical file 640x480x2", "Uncompressed file"}},
  };
  for (const Row& row : rows) {
    std::string path = dir.Write("TEST.TIF", row.bytes);
    EXPECT_EQ(RunKind<TiffKind>(path, row.bytes), Lines(row.lines)) << row.label;
  }
  // The head carries a width of 1, but the directory is read from the file, so a missing file
  // leaves the starting values.
  EXPECT_EQ(RunKind<TiffKind>(dir / "GONE.TIF", Tiff({{256, 3, 1, 1}})),
            Lines({"TIFF graphical file 0x0x1"}));
}

TEST(TiffKind, CheckWantsAByteOrderMarkAndLittleEndian42) {
  // Each of these four heads breaks one rule: the 42 stored high byte first, under either mark, a
  // mixed mark, or a number other than 42.
  EXPECT_EQ(RunKind<TiffKind>("A.TIF", HeadBuilder().At(0, "MM").U16BE(2, 42)), Refused);
  EXPECT_EQ(RunKind<TiffKind>("A.TIF", HeadBuilder().At(0, "II").U16BE(2, 42)), Refused);
  EXPECT_EQ(RunKind<TiffKind>("A.TIF", HeadBuilder().At(0, "IM").U16(2, 42)), Refused);
  EXPECT_EQ(RunKind<TiffKind>("A.TIF", HeadBuilder().At(0, "II").U16(2, 43)), Refused);
  std::string motorola = ReadFile(FixturePath("ident/tiff_motorola.tif"));
  // Only the start of the first line is checked, which leaves open what a later kind says about
  // the file.
  EXPECT_NE(RunChain("A.TIF", motorola)[0].rfind("TIFF graphical file", 0), 0u);
}

TEST(ImageFixtures, RealFilesThroughTheChain) {
  struct Row {
    const char* name;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"tga_map8.tga",
       {"TGA File type 40x30x256", "file has colormap", "Uncompressed color mapped"}},
      {"tga_gray8.tga",
       {"TGA File type 40x30x256", "File has no colormap", "Uncompressed monochroom"}},
      {"tga_true16.tga",
       {"TGA File type 40x30x65536", "File has no colormap", "Uncompressed true color"}},
      {"tga_true24.tga",
       {"TGA File type 40x30 24bits color", "File has no colormap", "Uncompressed true color"}},
      {"tga_rle24.tga",
       {"TGA File type 40x30 24bits color", "File has no colormap",
        "Run-length compressed true color"}},
      {"jpeg_base.jpg", {"JPEG/JFIF file 40x30", "Color YCbCr/YIQ"}},
      {"jpeg_comment.jpg", {"JPEG/JFIF file 40x30", "Color YCbCr/YIQ"}},
      {"jpeg_thumb.jpg", {"JPEG/JFIF file 40x30", "Color YCbCr/YIQ"}},
      {"jpeg_gray.jpg", {"JPEG/JFIF file 40x30", "GrayScale file"}},
      {"jpeg_prog.jpg", {"JPEG/JFIF file "}},
      {"gif87.gif", {"GIF File type GIF87a 40x30x244"}},
      {"gif89.gif", {"GIF File type GIF89a 40x30x244"}},
      {"pcx_rgb.pcx", {"PCX File version 5 40x30x1024"}},
      {"pcx_256.pcx", {"PCX File version 5 40x30x256"}},
      {"pcx_ega.pcx", {"PCX File version 5 40x30x16"}},
      {"bmp8.bmp", {"BMP File 40x30x256"}},
      {"bmp24.bmp", {"BMP File 40x30x0"}},
      {"tiff_none.tif", {"TIFF graphical file 40x30x256", "Uncompressed file"}},
      {"tiff_ccitt.tif", {"TIFF graphical file 16x8x2", "CCITT group 3 1-D mod. Huffman RLS"}},
      {"tiff_lzw.tif", {"TIFF graphical file 40x30x256", "LZW compressed file"}},
      {"tiff_packbits.tif", {"TIFF graphical file 40x30x256", "Packbits compressed file"}},
  };
  for (const Row& row : rows) {
    // A file that cannot be opened leaves the lines as they were. Several neighbouring rows expect
    // the same text, so without clearing, a fixture that failed to open could pass on the row
    // before it.
    DescriptionLines.Clear();
    IdentifyIntoLines(FixturePath(std::string("ident/") + row.name));
    EXPECT_EQ(FirstLines(DescriptionLines), Lines(row.lines)) << row.name;
  }
}

}  // namespace
}  // namespace sb
