// The icon, IFF picture, AIFF, DCX and XBin kinds: each fixture through the
// whole chain, against libmagic's `file -b` where it knows the format, cut
// short at every length, and the damaged headers that each must refuse or
// describe without reading past what the file holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "ident/aiff.h"
#include "ident/dcx.h"
#include "ident/icons.h"
#include "ident/identify.h"
#include "ident/iff_images.h"
#include "ident/kind_runner.h"
#include "ident/kind_table.h"
#include "ident/xbin.h"
#include "support/test_support.h"

namespace sb {
namespace {

// Checks how icons, IFF pictures, AIFF sounds, DCX page files and XBin screens are recognised and
// described. Fixtures go through Identify and are compared with expected lines, facts and the
// output of the file program, then cut short at many lengths. After that each format has its own
// section, where small builders lay out headers byte by byte so that a case can damage one field
// at a time. Those cases run either through the whole chain, where another row may take a refused
// file, or through a single kind with RunKind or ExpectCases, where a refusal shows directly.
constexpr const char* FileProgram = "/usr/bin/file";

struct FixtureCase {
  const char* name;                // under ident/
  std::vector<std::string> lines;  // lines 1 to 6
  // An empty string leaves the row out of the libmagic comparison.
  const char* magic;               // a part of what `file -b` says of it
};

// Pads with empty strings, so a row names only the lines it expects and the comparison still fails
// if a further line among the six has text.
std::vector<std::string> Six(std::vector<std::string> lines) {
  lines.resize(6);
  return lines;
}

const std::vector<FixtureCase>& Fixtures() {
  static const std::vector<FixtureCase> cases = {
      {"bbs/icon_two_sizes.ico",
       {"Windows icon, 2 images", "16x16 32bits color", "32x32 32bits color"},
       "MS Windows icon resource - 2 icons, 16x16, 32 bits/pixel, 32x32, 32 bits/pixel"},
      {"bbs/icon_png_256.ico",
       {"Windows icon, 3 images", "256x256x256, PNG", "48x48 32bits color", "16x16 32bits color"},
       "3 icons, 256x256 with PNG image data, 256 x 256, 8-bit colormap"},
      {"bbs/icon_palette16.ico",
       {"Windows icon, 1 image", "16x12x16"},
       "MS Windows icon resource - 1 icon, 16x12, 16 colors, 4 bits/pixel"},
      {"bbs/cursor_mono.cur",
       {"Windows cursor, 1 image", "32x32x2, hotspot 3,5"},
       "MS Windows cursor resource - 1 icon, 32x32, 2 colors, hotspot @3x5"},
      {"bbs/ilbm_planes.lbm",
       {"IFF ILBM File 32x16x16", "4 planes, ByteRun1 compressed",
        "Palette of 16 colors, transparent color 0", "Page 320x200, aspect 10:11"},
       "IFF data, ILBM interleaved image, 32 x 16"},
      {"bbs/ilbm_ham.iff",
       {"IFF ILBM File 16x4x64", "6 planes, not compressed, HAM", "Palette of 16 colors",
        "Page 320x200, aspect 10:11"},
       "IFF data, ILBM interleaved image, 16 x 4"},
      {"bbs/pbm_chunky.lbm",
       {"IFF PBM File 20x10x256", "Chunky, 8 bits a pixel, not compressed", "Palette of 256 colors",
        "Page 320x200, aspect 10:11"},
       "IFF data"},
      {"bbs/aiff_mono.aiff",
       {"AIFF sound file", "Mono, 22050 Hz, 32 bits, 0.1 seconds"},
       "IFF data, AIFF audio"},
      {"bbs/aifc_stereo.aifc",
       {"AIFF-C sound file, not compressed", "Stereo, 8000 Hz, 16 bits, 0.25 seconds"},
       "IFF data, AIFF-C compressed audio"},
      {"bbs/dcx_two_pages.dcx",
       {"DCX multi-page PCX file, 2 pages", "PCX File version 5 21x16x1024"},
       "DCX multi-page, at 0x1004  PCX ver. 3.0 image data bounding box [0, 0] - [20, 15]"},
      // The PCX row's own line for the first page, its colour count and all.
      {"real/hopper.dcx",
       {"DCX multi-page PCX file, 1 page", "PCX File version 5 128x128x1024"},
       "DCX multi-page, at 0x1004  PCX ver. 3.0 image data bounding box [0, 0] - [127, 127]"},
      // libmagic knows no XBin.
      {"bbs/xbin_font_palette.xb",
       {"XBIN File 40x3 characters", "Own font of 256 characters, 16 pixels high",
        "Own palette, not compressed"},
       ""},
  };
  return cases;
}

std::string Fixture(const std::string& name) {
  return sbtest::FixturePath("ident/" + name);
}

TEST(ArtSoundKinds, EachFixtureIsDescribedByARowAfterTheDataFile) {
  for (const FixtureCase& row : Fixtures()) {
    SCOPED_TRACE(row.name);
    Identification found = Identify(Fixture(row.name));
    ASSERT_TRUE(found.Identified);
    EXPECT_GE(found.KindRow, FirstRowAfterDataFile);
    // The upper bound leaves out the table's last row, so a fixture that falls through to it fails
    // even if its lines happen to match.
    EXPECT_LT(found.KindRow, std::size(KindTable) - 1);
    EXPECT_EQ(FirstLines(found.Lines, 6), Six(row.lines));
  }
}

TEST(ArtSoundKinds, LibmagicNamesTheSameFormat) {
  SB_NEED_PROGRAM(FileProgram);
  for (const FixtureCase& row : Fixtures()) {
    if (*row.magic == '\0') continue;
    SCOPED_TRACE(row.name);
    // Only a part of the output is looked for, so a row may name just the words that matter.
    sbtest::RunOutput magic = sbtest::RunCommand(FileProgram, {"-b", Fixture(row.name)});
    ASSERT_EQ(magic.exitCode, 0) << magic.err;
    EXPECT_NE(magic.out.find(row.magic), std::string::npos) << magic.out;
  }
}

TEST(ArtSoundKinds, TheFactsAreTheValues) {
  FactList icon = Identify(Fixture("bbs/icon_png_256.ico")).Facts;
  EXPECT_EQ(icon.NumberOf("image_count"), 3u);
  EXPECT_EQ(icon.NumberOf("width"), 256u);  // the largest image
  EXPECT_EQ(icon.NumberOf("bits_per_pixel"), 8u);
  FactList sound = Identify(Fixture("bbs/aifc_stereo.aifc")).Facts;
  EXPECT_EQ(sound.NumberOf("channels"), 2u);
  EXPECT_EQ(sound.NumberOf("sample_rate"), 8000u);
  EXPECT_EQ(sound.NumberOf("bits_per_sample"), 16u);
  // The frames and the rate give the duration: 2000 frames at 8000 a second last 250 ms.
  EXPECT_EQ(sound.NumberOf("sample_frames"), 2000u);
  EXPECT_EQ(sound.NumberOf("duration_ms"), 250u);
  FactList pages = Identify(Fixture("real/hopper.dcx")).Facts;
  EXPECT_EQ(pages.NumberOf("image_count"), 1u);
  EXPECT_EQ(pages.NumberOf("width"), 128u);
  EXPECT_EQ(pages.NumberOf("bits_per_pixel"), 24u);  // 3 planes of 8 bits
  FactList bitmap = Identify(Fixture("bbs/ilbm_planes.lbm")).Facts;
  EXPECT_EQ(bitmap.NumberOf("colours"), 16u);
}

// Every fixture cut at every length up to a little past its head, and at
// steps beyond, is described by some row without fault.
TEST(ArtSoundKinds, EveryCutFixtureIsDescribed) {
  sbtest::ScratchDir dir;
  for (const FixtureCase& row : Fixtures()) {
    SCOPED_TRACE(row.name);
    std::string bytes = sbtest::ReadFile(Fixture(row.name));
    // Every length from 0 to 700 is tried, then 797, 894 and so on, which keeps large fixtures
    // quick while every cut inside the first 700 bytes is covered.
    for (std::size_t length = 0; length <= bytes.size(); length += length < 700 ? 1 : 97) {
      std::string path = dir.Write("cut", bytes.substr(0, length));
      Identification found = Identify(path);
      ASSERT_TRUE(found.Identified) << length;
      // Description lines are counted from 1, hence the loop's bounds.
      for (std::size_t n = 1; n <= DescriptionLineCount; ++n) {
        ASSERT_LE(found.Lines[n].size(), DescriptionLineMax) << length;
      }
    }
  }
}

// Icons -----------------------------------------------------------------------

// An icon directory of the given entries, each image a bitmap header of 40
// bytes and its pixels, laid out after the directory.
struct IconEntry {
  // Written as a single byte, in which the icon format uses 0 for 256; the same holds for height.
  unsigned width = 16;
  unsigned height = 16;
  unsigned colours = 0;
  unsigned reserved = 0;
  unsigned planes = 1;       // a cursor's hotspot x
  unsigned bits = 32;        // a cursor's hotspot y
  std::uint32_t bytes = 0;   // 0: the image's own size
  std::uint32_t offset = 0;  // 0: where it is laid
  std::string image;         // empty: a bitmap header of 32 bits
};

// Writes the 6-byte header, then 16 bytes for each entry, then the images in the same order. Type
// 1 is an icon and 2 a cursor. With two default entries the images start at 38 and 142, since the
// directory ends at 6 + 2 * 16 and each image takes 104 bytes.
std::string IconFile(unsigned type, std::vector<IconEntry> entries) {
  std::string file = HeadBuilder(6).U16(2, type).U16(4, static_cast<unsigned>(entries.size()));
  std::size_t at = 6 + 16 * entries.size();
  std::string images;
  for (IconEntry& entry : entries) {
    if (entry.image.empty()) {
      // The height of 32 is twice the entry's 16 because an icon's bitmap header counts the colour
      // rows and the mask rows together.
      entry.image = HeadBuilder(40 + 64).U32(0, 40).U32(4, 16).U32(8, 32).U16(12, 1).U16(14, 32);
    }
    // A given offset or size changes only what the directory claims. The image is still laid at
    // its usual place, so a false claim is the one thing wrong with the file.
    std::uint32_t offset = entry.offset != 0 ? entry.offset : static_cast<std::uint32_t>(at);
    std::uint32_t size =
        entry.bytes != 0 ? entry.bytes : static_cast<std::uint32_t>(entry.image.size());
    file += HeadBuilder(16)
                .U8(0, entry.width)
                .U8(1, entry.height)
                .U8(2, entry.colours)
                .U8(3, entry.reserved)
                .U16(4, entry.planes)
                .U16(6, entry.bits)
                .U32(8, size)
                .U32(12, offset)
                .str();
    images += entry.image;
    // Moves on by the image's real length, not the claimed one, so a false size in one entry
    // leaves the offsets of later entries right.
    at += entry.image.size();
  }
  return file + images;
}

TEST(IconKind, TheWholeDirectoryIsHeldAgainstTheFile) {
  sbtest::ScratchDir dir;
  IconEntry plain;
  IconEntry big;
  // Zero in both size bytes stands for 256, which agrees with the 256x256 in the PNG header below.
  big.width = 0;
  big.height = 0;
  // U32 puts the low byte first, so 0x0D000000 comes out as 00 00 00 0D, the big-endian length 13
  // of the IHDR chunk. Width and height are 32-bit fields at 16 and 20; as 256 fits in 16 bits,
  // only their lower halves at 18 and 22 are set. Depth 8 with colour type 6 has four channels,
  // hence the 32 bits expected.
  big.image = HeadBuilder(64)
                  .At(0, std::string("\x89PNG\r\n\x1A\n", 8))
                  .U32(8, 0x0D000000)
                  .At(12, "IHDR")
                  .U16BE(18, 256)
                  .U16BE(22, 256)
                  .U8(24, 8)
                  .U8(25, 6);
  IconEntry reserved = plain;
  reserved.reserved = 1;
  IconEntry pastEnd = plain;
  pastEnd.bytes = 0x7FFFFFFF;
  IconEntry intoDirectory = plain;
  // With one entry the directory takes bytes 0 to 21, so an image at 8 would overlap it.
  intoDirectory.offset = 8;
  IconEntry farOffset = plain;
  // Adding the image's 104 bytes to this offset in 32 bits would wrap to 88, which lies inside the
  // 126-byte file. The bounds check must not be fooled by that.
  farOffset.offset = 0xFFFFFFF0;
  IconEntry notAnImage = plain;
  // As long as the default image, 40 + 64 bytes, so the content alone is the reason to refuse it.
  notAnImage.image = std::string(104, 'x');
  IconEntry planes = plain;
  planes.planes = 3;
  IconEntry hotspot;
  // The same field value that is refused as an icon's plane count is a valid x here, because a
  // cursor keeps its hotspot in these two fields.
  hotspot.planes = 3;
  hotspot.bits = 15;
  IconEntry hotspotOutside = hotspot;
  // Positions in a 16-pixel image run from 0 to 15, so 16 is the first one outside.
  hotspotOutside.bits = 16;

  // Twelve images are more than the description can list: the heading, eight images and a closing
  // line for the other four make ten lines.
  std::vector<IconEntry> many(12, plain);
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<std::string> lines;  // empty: the icon row refuses it
  };
  // Each refused file breaks one rule. The file without images gets 40 spare bytes, so that its
  // count and not its length is at fault, and the directory that claims 200 entries has room for
  // one.
  const std::vector<Case> cases = {
      {"a bitmap and a PNG image",
       IconFile(1, {plain, big}),
       {"Windows icon, 2 images", "16x16 32bits color", "256x256 32bits color, PNG"}},
      {"a cursor",
       IconFile(2, {hotspot}),
       {"Windows cursor, 1 image", "16x16 32bits color, hotspot 3,15"}},
      {"more images than lines",
       IconFile(1, many),
       {"Windows icon, 12 images", "16x16 32bits color", "16x16 32bits color", "16x16 32bits color",
        "16x16 32bits color", "16x16 32bits color", "16x16 32bits color", "16x16 32bits color",
        "16x16 32bits color", "and 4 more images"}},
      {"type 3", IconFile(3, {plain}), {}},
      {"no images", IconFile(1, {}) + std::string(40, '\0'), {}},
      {"a reserved byte set", IconFile(1, {plain, reserved}), {}},
      {"an image past the end", IconFile(1, {plain, pastEnd}), {}},
      {"an image inside the directory", IconFile(1, {intoDirectory}), {}},
      {"an offset far past the end", IconFile(1, {farOffset}), {}},
      {"no bitmap and no PNG", IconFile(1, {notAnImage}), {}},
      {"three planes", IconFile(1, {planes}), {}},
      {"a hotspot outside", IconFile(2, {hotspotOutside}), {}},
      {"a directory longer than the file", HeadBuilder(6 + 16).U16(2, 1).U16(4, 200), {}},
      {"257 images", HeadBuilder(6 + 257 * 16).U16(2, 1).U16(4, 257), {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    Identification found = Identify(dir.Write("A.ICO", row.bytes));
    // A refused file still goes on through the chain and may be described by another row, so only
    // the icon row's absence is checked.
    if (row.lines.empty()) {
      EXPECT_NE(KindName(found), "IconKind") << found.Lines[1].str();
      continue;
    }
    EXPECT_EQ(KindName(found), "IconKind");
    std::vector<std::string> want = row.lines;
    want.resize(DescriptionLineCount);
    EXPECT_EQ(FirstLines(found.Lines, DescriptionLineCount), want);
  }
  // The image count is the directory's, all 256 of them when there are.
  std::vector<IconEntry> most(256, plain);
  // 256 images are the most that are accepted, as the case of 257 above is refused. Eight are
  // listed, which leaves 248 for the closing line.
  Identification found = Identify(dir.Write("MOST.ICO", IconFile(1, most)));
  EXPECT_EQ(found.Lines[1].str(), "Windows icon, 256 images");
  EXPECT_EQ(found.Lines[10].str(), "and 248 more images");
  EXPECT_EQ(found.Facts.NumberOf("image_count"), 256u);
}

// IFF pictures ----------------------------------------------------------------

std::string IffChunk(const std::string& id, const std::string& data) {
  // The size is big-endian, written as two 16-bit halves, and counts the data alone. Data of odd
  // length is followed by a zero byte that the size leaves out: 5 bytes of data give a size of 5
  // and a chunk of 14 bytes.
  HeadBuilder header(8);
  header.At(0, id).U16BE(4, static_cast<unsigned>(data.size() >> 16));
  header.U16BE(6, static_cast<unsigned>(data.size() & 0xFFFF));
  return header.str() + data + (data.size() % 2 != 0 ? std::string(1, '\0') : std::string());
}

// The form's size counts the four type letters and the chunks but not its own 8-byte header. One
// BMHD chunk of 28 bytes gives a size of 32 and a file of 40 bytes.
std::string Form(const std::string& type, const std::string& chunks) {
  std::uint32_t size = static_cast<std::uint32_t>(chunks.size() + 4);
  return HeadBuilder(8).At(0, "FORM").U16BE(4, size >> 16).U16BE(6, size & 0xFFFF).str() + type +
         chunks;
}

// The page at 16 and 18 gets the picture's own size. The aspect bytes at 14 and 15 stay zero,
// which is why the page lines expected below name no aspect.
std::string BitmapHeader(unsigned width, unsigned height, unsigned planes, unsigned masking,
                         unsigned compression, unsigned x = 0, unsigned y = 0) {
  return HeadBuilder(20)
      .U16BE(4, x)
      .U16BE(6, y)
      .U16BE(16, width)
      .U16BE(18, height)
      .U16BE(0, width)
      .U16BE(2, height)
      .U8(8, planes)
      .U8(9, masking)
      .U8(10, compression);
}

TEST(IlbmKind, ChunksInAnyOrderAndDamagedOnes) {
  sbtest::ScratchDir dir;
  std::string header = IffChunk("BMHD", BitmapHeader(640, 400, 24, 1, 1));
  std::string body = IffChunk("BODY", std::string(100, '\0'));
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // A long run of empty chunks: each moves the walk 8 bytes on, and the
  // walk gives up after its 512th.
  std::string empties;
  for (int i = 0; i < 600; ++i) empties += IffChunk("ANNO", "");
  // The position 0xFFF0 is a signed 16-bit value, -16. The oversized chunk is written low byte
  // first but read high byte first, as 0xF0FFFFFF, still far past the end. A form size of 4 covers
  // only the type letters, so the header after it lies outside the form and must not be used.
  const std::vector<Case> cases = {
      {"an annotation first, 24 planes, a mask plane",
       Form("ILBM", IffChunk("ANNO", "Made by hand") + header + body),
       {"IFF ILBM File 640x400 24bits color", "24 planes, ByteRun1 compressed", "With mask plane",
        "Page 640x400"}},
      {"extra half-brite and an unknown compression",
       Form("ILBM", IffChunk("BMHD", BitmapHeader(320, 256, 6, 0, 7)) +
                        IffChunk("CAMG", std::string("\0\0\0\x80", 4)) + body),
       {"IFF ILBM File 320x256x64", "6 planes, compression 7, Extra Half-Brite", "Page 320x256"}},
      {"placed left of the page",
       Form("ILBM", IffChunk("BMHD", BitmapHeader(16, 8, 1, 0, 0, 0xFFF0, 4)) + body),
       {"IFF ILBM File 16x8x2", "1 plane, not compressed", "Page 16x8 at -16,4"}},
      {"no bitmap header", Form("ILBM", body), {"IFF ILBM File"}},
      {"a header cut short",
       Form("ILBM", IffChunk("BMHD", std::string(12, '\1'))),
       {"IFF ILBM File"}},
      {"a chunk size past the end",
       Form("ILBM", HeadBuilder(8).At(0, "ANNO").U32(4, 0xFFFFFFF0).str() + header),
       {"IFF ILBM File"}},
      {"a form size that ends before the header",
       HeadBuilder(12).At(0, "FORM").U8(7, 4).At(8, "ILBM").str() + header,
       {"IFF ILBM File"}},
      {"the header behind 600 empty chunks", Form("ILBM", empties + header), {"IFF ILBM File"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    std::vector<std::string> want = row.lines;
    // Four lines are compared, so a picture whose header cannot be used must show its name and
    // nothing below it.
    want.resize(4);
    EXPECT_EQ(FirstLines(Identify(dir.Write("PIC.LBM", row.bytes)).Lines), want);
  }
  EXPECT_EQ(RunKind<IlbmKind>("A.LBM", "FORM\0\0\0\4ILB"), std::nullopt);
  // The length of 12 is given because the literal holds zero bytes, which would otherwise end the
  // string. The header is complete, so its type is the only ground for refusing it.
  EXPECT_EQ(RunKind<IlbmKind>("A.LBM", std::string("FORM\0\0\0\4ACBM", 12)), std::nullopt);
}

// AIFF ------------------------------------------------------------------------

std::optional<ExtendedRate> Rate(std::initializer_list<int> bytes) {
  // Fills the 10-byte field from the front; bytes not given stay zero and any beyond the tenth are
  // dropped.
  std::string raw = sbtest::Bytes(bytes);
  std::array<std::uint8_t, 10> field{};
  for (std::size_t i = 0; i < field.size() && i < raw.size(); ++i) {
    field[i] = static_cast<std::uint8_t>(raw[i]);
  }
  return DecodeExtendedRate(field);
}

TEST(AiffKind, TheExtendedRateIsDecodedExactly) {
  struct Case {
    const char* label;
    std::optional<ExtendedRate> rate;
    std::optional<std::uint32_t> rounded;
    double hz;
  };
  // The first two bytes hold the sign and an exponent biased by 16383, the other eight a mantissa
  // with an explicit top bit. For 44100 Hz, 0x400E gives exponent 15, so the mantissa's upper 16
  // bits, 0xAC44, are the rate itself. For 8000 Hz the exponent is 12, so 0xFA00, or 64000, is
  // divided by 8. The value 4294967295.5 would round up to 2^32, which no 32-bit rate can hold,
  // and half a Hz is refused although rounding would make it 1.
  const std::vector<Case> cases = {
      {"44100 Hz", Rate({0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}), 44100u, 44100},
      {"8000 Hz", Rate({0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}), 8000u, 8000},
      {"1 Hz", Rate({0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}), 1u, 1},
      // The Macintosh rate of 22254.5454... Hz rounds up, its half 11127.27 down.
      {"22254.55 Hz", Rate({0x40, 0x0D, 0xAD, 0xDD, 0x17, 0x45, 0xD1, 0x45, 0xD0, 0}), 22255u,
       22254.545454545},
      {"11127.27 Hz", Rate({0x40, 0x0C, 0xAD, 0xDD, 0x17, 0x45, 0xD1, 0x45, 0xD0, 0}), 11127u,
       11127.272727273},
      {"a half rounds up", Rate({0x40, 0x00, 0xA0, 0, 0, 0, 0, 0, 0, 0}), 3u, 2.5},
      {"the largest 32-bit rate", Rate({0x40, 0x1E, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}),
       4294967295u, 4294967295.0},
      {"a rate that rounds to 2^32", Rate({0x40, 0x1E, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0}),
       std::nullopt, 0},
      {"2^32 Hz", Rate({0x40, 0x1F, 0x80, 0, 0, 0, 0, 0, 0, 0}), std::nullopt, 0},
      {"half a Hz", Rate({0x3F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0}), std::nullopt, 0},
      {"negative", Rate({0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}), std::nullopt, 0},
      {"infinite", Rate({0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}), std::nullopt, 0},
      {"not normalised", Rate({0x40, 0x0E, 0x2C, 0x44, 0, 0, 0, 0, 0, 0}), std::nullopt, 0},
      {"zero", Rate({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), std::nullopt, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    // Both must be present or both absent; this also makes it valid to dereference rounded once
    // rate is known to be set.
    ASSERT_EQ(row.rate.has_value(), row.rounded.has_value());
    if (!row.rate) continue;
    EXPECT_EQ(row.rate->Rounded, *row.rounded);
    // The table gives the endless fractions to nine decimals, so the comparison needs a tolerance.
    EXPECT_NEAR(row.rate->Hz, row.hz, 1e-6);
  }
}

// Lays out the 18 bytes common to both forms: channels at 0, the 32-bit frame count at 2, bits at
// 6 and the 10-byte rate at 8. An AIFF-C file has its compression after them, so leaving that
// argument empty makes a chunk too short for AIFC but complete for AIFF.
std::string Common(unsigned channels, std::uint32_t frames, unsigned bits,
                   std::initializer_list<int> rate, const std::string& compression = "") {
  HeadBuilder common(18);
  common.U16BE(0, channels).U16BE(2, frames >> 16).U16BE(4, frames & 0xFFFF).U16BE(6, bits);
  common.At(8, sbtest::Bytes(rate));
  return IffChunk("COMM", common.str() + compression);
}

TEST(AiffKind, CompressionsAndDamagedCommonChunks) {
  sbtest::ScratchDir dir;
  std::initializer_list<int> rate44100 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Seconds are frames divided by rate: 88200 / 44100 is 2 and 4410 / 44100 is 0.1. Each
  // compression is four letters and a zero byte for an empty name, and a control character among
  // the letters is shown as a question mark. Without a valid rate there is no duration either, but
  // the channels and bits are still told.
  const std::vector<Case> cases = {
      {"little-endian PCM after a version chunk",
       Form("AIFC", IffChunk("FVER", "\xA2\x80\x51\x40") +
                        Common(2, 88200, 16, rate44100, std::string("sowt\0", 5)) +
                        IffChunk("SSND", std::string(8, '\0'))),
       {"AIFF-C sound file, little-endian PCM", "Stereo, 44100 Hz, 16 bits, 2 seconds"}},
      {"an unknown compression",
       Form("AIFC", Common(1, 44100, 8, rate44100, std::string("X\x01YZ\0", 5))),
       {"AIFF-C sound file, compression X?YZ", "Mono, 44100 Hz, 8 bits, 1 seconds"}},
      {"four channels",
       Form("AIFF", Common(4, 4410, 24, rate44100)),
       {"AIFF sound file", "4 channels, 44100 Hz, 24 bits, 0.1 seconds"}},
      {"no valid rate",
       Form("AIFF", Common(1, 100, 8, {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0})),
       {"AIFF sound file", "Mono, no valid rate, 8 bits"}},
      {"an AIFF-C chunk without its compression",
       Form("AIFC", Common(1, 100, 8, rate44100)),
       {"AIFF-C sound file"}},
      {"a common chunk cut short", Form("AIFF", IffChunk("COMM", "\0\1\0")), {"AIFF sound file"}},
      {"no common chunk", Form("AIFF", IffChunk("SSND", "")), {"AIFF sound file"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    std::vector<std::string> want = row.lines;
    want.resize(4);
    EXPECT_EQ(FirstLines(Identify(dir.Write("SOUND.AIF", row.bytes)).Lines), want);
  }
}

// DCX -------------------------------------------------------------------------

TEST(DcxKind, PagesAndFirstPagesThatAreNoPcx) {
  sbtest::ScratchDir dir;
  std::string pcx = sbtest::ReadFile(sbtest::FixturePath("ident/pcx_256.pcx"));
  // Entries beyond the given offsets stay zero, and a zero entry ends the list of pages.
  // tableEntries sets only how much room the table takes.
  auto dcx = [](std::vector<std::uint32_t> offsets, std::size_t tableEntries) {
    HeadBuilder table(4 + 4 * tableEntries);
    table.U32(0, 0x3ADE68B1);
    for (std::size_t i = 0; i < offsets.size(); ++i) table.U32(4 + 4 * i, offsets[i]);
    return table.str();
  };
  // The first byte after the magic number and a full table of 1024 entries, 4100 or 0x1004, where
  // the first page usually starts.
  std::uint32_t after = 4 + 4 * 1024;
  // All 1024 entries are filled, so no zero ends the list and the reader's own limit of 1023 pages
  // must stop it.
  std::vector<std::uint32_t> full(1024, after);
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // The expected page line comes from running the same PCX image through the chain alone, so the
  // test holds the DCX row to whatever the PCX row says.
  std::string pcxLine = RunChain("A.PCX", pcx)[0];
  // All three offsets may name the same page, since the count comes from the table. The short
  // table takes 4 + 2 * 4 = 12 bytes, so its page starts at 12, right behind the zero that ends
  // the list. A first page that is missing or of another format changes the second line only; the
  // file remains a DCX.
  const std::vector<Case> cases = {
      {"three pages",
       dcx({after, after, after}, 1024) + pcx,
       {"DCX multi-page PCX file, 3 pages", pcxLine}},
      {"a table with no end stops at 1023 pages",
       dcx(full, 1024) + pcx,
       {"DCX multi-page PCX file, 1023 pages", pcxLine}},
      {"a short table", dcx({12}, 2) + pcx, {"DCX multi-page PCX file, 1 page", pcxLine}},
      {"a first page past the end",
       dcx({0x7FFFFFF0}, 1024),
       {"DCX multi-page PCX file, 1 page", "First page past the end of the file"}},
      {"a first page that is no PCX",
       dcx({after}, 1024) + "GIF89a",
       {"DCX multi-page PCX file, 1 page", "First page is no PCX image"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    std::vector<std::string> want = row.lines;
    want.resize(4);
    EXPECT_EQ(FirstLines(Identify(dir.Write("PAGES.DCX", row.bytes)).Lines), want);
  }
  // A first offset inside the magic number is no table of pages.
  EXPECT_EQ(RunKind<DcxKind>("A.DCX", dcx({4}, 1024)), std::nullopt);
  // Here the first entry is already the zero that ends the list, and a file without pages is
  // refused.
  EXPECT_EQ(RunKind<DcxKind>("A.DCX", dcx({}, 1024)), std::nullopt);
}

// XBin ------------------------------------------------------------------------

TEST(XbinKind, FlagsAndFontHeights) {
  // Builds the 11-byte header alone, with no palette, font or picture data behind it, so the
  // descriptions below rest on the header fields only.
  auto xbin = [](unsigned width, unsigned height, unsigned font, unsigned flags) {
    return HeadBuilder(11)
        .At(0, "XBIN\x1A")
        .U16(5, width)
        .U16(7, height)
        .U8(9, font)
        .U8(10, flags)
        .str();
  };
  // The flags are, from the lowest bit, own palette, own font, compressed, iCE colours and 512
  // characters, so 0x1F sets all five. A font height of 0 passes while the standard font is used
  // but is refused with flag 2, as an own font needs a height. The end-of-file byte is the fifth,
  // at index 4, and a header of 10 bytes lacks its flags.
  ExpectCases<XbinKind>({
      {"nothing of its own", "A.XB", xbin(80, 25, 16, 0),
       Lines({"XBIN File 80x25 characters", "Standard font, 16 pixels high",
              "Standard palette, not compressed"})},
      {"512 characters, compressed, iCE colours", "A.XB", xbin(160, 1000, 8, 0x1F),
       Lines({"XBIN File 160x1000 characters", "Own font of 512 characters, 8 pixels high",
              "Own palette, compressed, iCE colors"})},
      {"no font height", "A.XB", xbin(1, 1, 0, 0),
       Lines({"XBIN File 1x1 characters", "Standard font", "Standard palette, not compressed"})},
      {"an own font of no height", "A.XB", xbin(80, 25, 0, 2), Refused},
      {"a font taller than 32", "A.XB", xbin(80, 25, 33, 0), Refused},
      {"no end-of-file byte", "A.XB", xbin(80, 25, 16, 0).replace(4, 1, " "), Refused},
      {"cut inside the header", "A.XB", xbin(80, 25, 16, 0).substr(0, 10), Refused},
  });
}

}  // namespace
}  // namespace sb
