// nc_sb --print over sound, animation and image files: the "(File info)"
// lines are the lines that their recognisers compose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using sbtest::RunCommand;

// Builds the whole output expected for one file: a blank line, the name after one space and before
// a colon, then each line indented by four spaces. Block("X.DAT", {"Empty file."}) gives "\n
// X.DAT:\n    Empty file.\n".
std::string Block(const std::string& name, const std::vector<std::string>& lines) {
  std::string out = "\n " + name + ":\n";
  for (const std::string& line : lines) out += "    " + line + "\n";
  return out;
}

// One path per run, so the output holds a single block and can be compared whole with what Block
// builds.
sbtest::RunOutput Print(const std::string& path) {
  return RunCommand(sbtest::BinaryPath("nc_sb"), {"--print", path});
}

TEST(ContentPrint, FixturesPrintTheirRecognisersLines) {
  // The name serves twice: as the fixture's file name under ident/ and as the heading that nc_sb
  // prints, which is the name without its directory.
  struct Row {
    const char* name;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"tga_map8.tga",
       {"TGA File type 40x30x256", "file has colormap", "Uncompressed color mapped"}},
      {"tga_true16.tga",
       {"TGA File type 40x30x65536", "File has no colormap", "Uncompressed true color"}},
      {"jpeg_comment.jpg", {"JPEG/JFIF file 40x30", "Color YCbCr/YIQ"}},
      {"jpeg_thumb.jpg", {"JPEG/JFIF file 40x30", "Color YCbCr/YIQ"}},
      // The trailing blank of the first line is printed as it stands.
      {"jpeg_prog.jpg", {"JPEG/JFIF file "}},
      {"gif87.gif", {"GIF File type GIF87a 40x30x244"}},
      {"pcx_rgb.pcx", {"PCX File version 5 40x30x1024"}},
      {"bmp24.bmp", {"BMP File 40x30x0"}},
      {"tiff_ccitt.tif", {"TIFF graphical file 16x8x2", "CCITT group 3 1-D mod. Huffman RLS"}},
      {"tune.MID", {"MIDI music file type 1", "File containes 3 tracks."}},
      {"tune.CMF",
       {"CMF music file. Title: Tiny Tune", "Composer: Nobody", "Remarks: Made by a generator"}},
      {"song.MOD", {"MOD music file title: Tiny test tune"}},
      {"song.ROL", {"ROL music file version 0.4"}},
      {"inst.BNK", {"Adlib bank file containing 3 entries."}},
      {"anim.FLI", {"Autodesk animator flic file. ", "320x200x256 with 150 frames."}},
      {"image.CEL", {"Autodesk animator CEL or PIC file. ", "16x10x256 (uncompressed)"}},
      {"font.FNT", {"Autodesk animator font file", "Size 12 points, name: Helvetica"}},
      {"macro.REC", {"Autodesk animator record file"}},
      {"optics.OPT", {"Autodesk animator optics file"}},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after one fails.
  for (const Row& row : rows) {
    auto run = Print(sbtest::FixturePath(std::string("ident/") + row.name));
    EXPECT_EQ(run.exitCode, 0) << row.name;
    // Equality, not a search: an additional line, a changed order or a lost trailing blank fails
    // the row.
    EXPECT_EQ(run.out, Block(row.name, row.lines));
    EXPECT_EQ(run.err, "");
  }
}

// MOD and ROL are names whose filled fixtures above get a music description; with no content, the
// emptiness has to win over the extension.
TEST(ContentPrint, AnEmptyFileIsSaidToBeEmptyWhateverItsName) {
  sbtest::ScratchDir dir;
  for (const char* name : {"X.MOD", "X.ROL", "X.DAT"}) {
    EXPECT_EQ(Print(dir.Write(name, "")).out, Block(name, {"Empty file."})) << name;
  }
}

}  // namespace
