// Holds the descriptions of the fixtures against libmagic's `file -b`: where
// it names a format, our kind names the same one, and the numbers that both
// print (sizes, tracks, frames, titles) agree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "ident/identify.h"
#include "support/test_support.h"

namespace sb {
namespace {

// Both the installation check and the command itself use this absolute path, so the PATH of the
// environment plays no part.
constexpr const char* FileProgram = "/usr/bin/file";

// A pattern for libmagic's text and one for ours, each with one group that
// must capture the same value.
using Agreement = std::pair<const char*, const char*>;

// The two sides differ in spacing: libmagic writes "320 x 200", our lines "320x200". The search
// takes the leftmost match, so in "320 x 200 x 24" this yields 320 and the height pattern below
// 200, not the depth of 24.
const Agreement WidthByX = {R"((\d+) x \d+)", R"((\d+)x\d+)"};
const Agreement HeightByX = {R"(\d+ x (\d+))", R"(\d+x(\d+))"};
// The words before the pair tie it to the frame size. Without "precision 8, " the search would
// stop at an earlier pair in libmagic's text, such as a density of 72x72.
const Agreement JpegWidth = {R"(precision \d+, (\d+)x\d+)", R"(JPEG/JFIF file (\d+)x)"};
const Agreement JpegHeight = {R"(precision \d+, \d+x(\d+))", R"(JPEG/JFIF file \d+x(\d+))"};
// For a TIFF libmagic prints width and height as separate fields, while our line has them as one
// pair after the word "file".
const Agreement TiffWidth = {R"(width=(\d+))", R"(file (\d+)x)"};
const Agreement TiffHeight = {R"(height=(\d+))", R"(file \d+x(\d+))"};

// Rows are filled by position, and the last two fields may be left out. A row that sets weRefuse
// must therefore still give an empty list for texts.
struct Row {
  const char* name;
  const char* magicNames;  // what libmagic's text holds for this format
  const char* weName;      // what our lines hold for it
  // An empty list leaves only the two format names to be compared.
  std::vector<Agreement> agreements;
  // These are plain substrings, not patterns, and both halves of a pair must be present.
  std::vector<std::pair<const char*, const char*>> texts = {};  // libmagic text, our text
  // When set, weName must be absent from our lines, and the agreements and texts of the row are
  // not looked at.
  bool weRefuse = false;  // the format in a variant that our kind does not take
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"tga_map8.tga",
       "Targa image data - Map",
       "TGA File type",
       {WidthByX, HeightByX},
       {{"Map", "file has colormap"}}},
      {"tga_gray8.tga",
       "Targa image data - Mono",
       "TGA File type",
       {WidthByX, HeightByX},
       {{"Mono", "monochroom"}}},
      {"tga_true16.tga", "Targa image data - RGB", "TGA File type", {WidthByX, HeightByX}},
      {"tga_true24.tga",
       "Targa image data - RGB",
       "TGA File type",
       {WidthByX, HeightByX},
       {{"x 24", "24bits color"}}},
      {"tga_rle24.tga",
       "Targa image data - RGB - RLE",
       "TGA File type",
       {WidthByX, HeightByX},
       {{"RLE", "Run-length compressed true color"}}},
      {"jpeg_base.jpg",
       "JPEG image data",
       "JPEG/JFIF file",
       {JpegWidth, JpegHeight},
       {{"components 3", "Color YCbCr/YIQ"}}},
      {"jpeg_comment.jpg", "JPEG image data", "JPEG/JFIF file", {JpegWidth, JpegHeight}},
      {"jpeg_thumb.jpg", "JPEG image data", "JPEG/JFIF file", {JpegWidth, JpegHeight}},
      {"jpeg_gray.jpg",
       "JPEG image data",
       "JPEG/JFIF file",
       {JpegWidth, JpegHeight},
       {{"components 1", "GrayScale file"}}},
      // Only a baseline frame gives a size here; libmagic reads any frame.
      {"jpeg_prog.jpg", "JPEG image data", "JPEG/JFIF file", {}},
      {"gif87.gif", "GIF image data, version 87a", "GIF File type GIF87a", {WidthByX, HeightByX}},
      {"gif89.gif", "GIF image data, version 89a", "GIF File type GIF89a", {WidthByX, HeightByX}},
      // libmagic prints a PCX's bounding box and resolution; the line shows
      // the header's screen size, another field.
      {"pcx_rgb.pcx", "PCX", "PCX File version", {}},
      {"pcx_256.pcx", "PCX", "PCX File version", {}},
      {"pcx_ega.pcx", "PCX", "PCX File version", {}},
      {"bmp8.bmp", "PC bitmap", "BMP File", {WidthByX, HeightByX}},
      {"bmp24.bmp", "PC bitmap", "BMP File", {WidthByX, HeightByX}},
      {"tiff_none.tif",
       "TIFF image data, little-endian",
       "TIFF graphical file",
       {TiffWidth, TiffHeight},
       {{"compression=none", "Uncompressed file"}}},
      {"tiff_lzw.tif",
       "TIFF image data, little-endian",
       "TIFF graphical file",
       {TiffWidth, TiffHeight},
       {{"compression=LZW", "LZW compressed file"}}},
      {"tiff_packbits.tif",
       "TIFF image data, little-endian",
       "TIFF graphical file",
       {TiffWidth, TiffHeight},
       {{"compression=PackBits", "Packbits compressed file"}}},
      {"tiff_ccitt.tif",
       "TIFF image data, little-endian",
       "TIFF graphical file",
       {TiffWidth, TiffHeight},
       {{"compression=huffman", "Huffman"}}},
      {"tiff_motorola.tif", "TIFF image data, big-endian", "TIFF graphical file", {}, {}, true},
      // The generated files that libmagic knows.
      {"song.MOD",
       "Protracker module",
       "MOD music file",
       {{R"(Title: "([^"]*)\")", R"(title: (.*))"}}},
      {"tune.MID",
       "Standard MIDI data",
       "MIDI music file",
       {{R"(format (\d+))", R"(type (\d+))"},
        {R"(using (\d+) tracks)", R"(containes (\d+) tracks)"}}},
      {"tune.CMF", "Creative Music (CMF)", "CMF music file", {}},
      {"inst.BNK", "AdLib instrument data", "Adlib bank file", {}},
      {"anim.FLI",
       "FLI animation",
       "Autodesk animator flic file",
       {{R"((\d+)x\d+x\d+)", R"((\d+)x\d+x)"},
        {R"(\d+x(\d+)x\d+)", R"(\d+x(\d+)x)"},
        {R"((\d+) frames)", R"((\d+) frames)"}}},
  };
  return rows;
}

// Gives the first group of the first match. The dot does not match a newline, so a group like (.*)
// ends with its line.
std::string Captured(const std::string& text, const char* pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) return "(no match)";
  return match[1].str();
}

TEST(LibmagicAgreement, FixturesAreTheFormatsAndSizesThatFileNames) {
  SB_NEED_PROGRAM(FileProgram);
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    std::string path = sbtest::FixturePath(std::string("ident/") + row.name);
    sbtest::RunOutput magic = sbtest::RunCommand(FileProgram, {"-b", path});
    ASSERT_EQ(magic.exitCode, 0) << magic.err;
    ASSERT_NE(magic.out.find(row.magicNames), std::string::npos)
        << "libmagic no longer names the fixture as expected: " << magic.out;

    DescriptionLines.Clear();
    IdentifyIntoLines(path);
    std::string ours;
    for (std::size_t n = 1; n <= 4; ++n) ours += DescriptionLines[n].str() + "\n";
    if (row.weRefuse) {
      EXPECT_EQ(ours.find(row.weName), std::string::npos) << ours;
      continue;
    }
    EXPECT_NE(ours.find(row.weName), std::string::npos)
        << "libmagic: " << magic.out << "\nours: " << ours;
    for (const Agreement& agreement : row.agreements) {
      std::string theirs = Captured(magic.out, agreement.first);
      EXPECT_NE(theirs, "(no match)") << magic.out;
      EXPECT_EQ(Captured(ours, agreement.second), theirs)
          << "libmagic: " << magic.out << "\nours: " << ours;
    }
    for (const auto& [magicText, ourText] : row.texts) {
      EXPECT_NE(magic.out.find(magicText), std::string::npos) << magic.out;
      EXPECT_NE(ours.find(ourText), std::string::npos) << ours;
    }
  }
}

}  // namespace
}  // namespace sb
