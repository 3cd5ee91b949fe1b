// The kinds after the data-file row: each fixture through the whole chain,
// against libmagic's `file -b` where it knows the format, and cut short at
// every length.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ident/identify.h"
#include "ident/kind_runner.h"
#include "ident/kind_table.h"
#include "support/test_support.h"

namespace sb {
namespace {

constexpr const char* FileProgram = "/usr/bin/file";

// Shared by the fixture table and the executables table. The lines may be fewer than four, since
// the tests pad them before comparing. In the fixture table an empty magic takes the row out of
// the libmagic comparison.
struct FixtureCase {
  const char* name;                // under ident/bbs/
  std::vector<std::string> lines;  // lines 1 to 4
  const char* magic;               // a part of what `file -b` says of it
};

// The table is built on the first call and handed out by reference, so callers share one vector
// that lasts until the program ends.
const std::vector<FixtureCase>& Fixtures() {
  static const std::vector<FixtureCase> cases = {
      {"png_palette.png",
       {"PNG File 40x30x256", "Palette color, not interlaced"},
       "PNG image data, 40 x 30, 8-bit colormap, non-interlaced"},
      {"png_gray8.png",
       {"PNG File 40x30x256", "Grayscale, not interlaced"},
       "PNG image data, 40 x 30, 8-bit grayscale, non-interlaced"},
      {"png_gray16.png",
       {"PNG File 40x30x65536", "Grayscale, not interlaced"},
       "PNG image data, 40 x 30, 16-bit grayscale, non-interlaced"},
      {"png_mono.png",
       {"PNG File 40x30x2", "Grayscale, not interlaced"},
       "PNG image data, 40 x 30, 1-bit grayscale, non-interlaced"},
      {"png_rgb.png",
       {"PNG File 40x30 24bits color", "True color, not interlaced"},
       "PNG image data, 40 x 30, 8-bit/color RGB, non-interlaced"},
      {"png_rgba_interlaced.png",
       {"PNG File 40x30 32bits color", "True color with alpha, interlaced"},
       "PNG image data, 40 x 30, 8-bit/color RGBA, interlaced"},
      {"wave_pcm16_stereo.wav",
       {"WAVE sound file, PCM", "Stereo, 8000 Hz, 16 bits, 0.25 seconds"},
       "WAVE audio, Microsoft PCM, 16 bit, stereo 8000 Hz"},
      {"wave_u8_mono.wav",
       {"WAVE sound file, PCM", "Mono, 11025 Hz, 8 bits, 0.2 seconds"},
       "WAVE audio, Microsoft PCM, 8 bit, mono 11025 Hz"},
      {"wave_ima_adpcm.wav",
       {"WAVE sound file, IMA ADPCM", "Mono, 8000 Hz, 4 bits, 0.51 seconds"},
       "WAVE audio, IMA ADPCM, mono 8000 Hz"},
      {"wave_alaw.wav",
       {"WAVE sound file, A-law", "Mono, 8000 Hz, 8 bits, 0.1 seconds"},
       "WAVE audio, ITU G.711 A-law, mono 8000 Hz"},
      {"wave_six_channels.wav",
       {"WAVE sound file, PCM", "6 channels, 8000 Hz, 24 bits, 0.05 seconds"},
       "WAVE audio, 6 channels 8000 Hz"},
      {"avi_uncompressed.avi",
       {"AVI video file 32x24 with 3 frames.", "1 stream, 10 frames per second"},
       "AVI, 32 x 24, 10.00 fps"},
      {"tracker.xm",
       {"XM music file title: Test XM tune", "6 channels, 3 orders, 2 patterns, 1 instrument",
        "Made with FastTracker v2.00"},
       "Fasttracker II module sound data Title: \"Test XM tune\""},
      {"tracker.s3m",
       {"S3M music file title: Test S3M tune", "4 channels, 2 orders, 1 pattern, 1 instrument",
        "Made with Scream Tracker 3.20"},
       "ScreamTracker III Module sound data Title: \"Test S3M tune\""},
      {"tracker.it",
       {"IT music file title: Test IT tune",
        "5 channels, 2 orders, 1 pattern, 2 instruments, 3 samples",
        "Made with Impulse Tracker 2.14"},
       "Impulse Tracker module sound data - \"Test IT tune\" compatible w/ITv214"},
      {"tracker.mtm",
       {"MTM music file title: Test MTM tune", "4 channels, 1 order, 1 pattern, 1 sample",
        "Made with MultiTracker 1.0"},
       "Multitracker Version 1.00 title: \"Test MTM tune\""},
      // libmagic names neither a 669 nor an STM module of this layout.
      {"tracker.669",
       {"669 music file title: Test 669 tune", "8 channels, 3 orders, 2 patterns, 1 sample",
        "Made with Composer 669"},
       ""},
      {"tracker.stm",
       {"STM music file title: Test STM tune", "4 channels, 1 pattern",
        "Made with Scream Tracker 2.21"},
       ""},
      // libmagic prints the version character as a minor version of 1.
      {"tracker.ult",
       {"ULT music file title: Test ULT tune", "8 channels, 1 pattern, 2 samples",
        "Made with UltraTracker 1.6"},
       "ultratracker V1.4 module sound data"},
      {"tracker.med",
       {"OctaMED MMD1 music file title: Test MED tune",
        "4 channels, 1 block, 2 sequence entries, 1 sample"},
       "OctaMED Pro music file, version 1"},
  };
  return cases;
}

std::string BbsFixture(const std::string& name) {
  return sbtest::FixturePath("ident/bbs/" + name);
}

// The two bounds on KindRow prove which part of the chain answered. The lower one rules out an
// older row claiming the file first, the upper one rules out the last row, by_extension, which
// would otherwise hide a recogniser that refuses its own fixture.
TEST(KindsAfterDataFile, EachFixtureIsDescribedByARowAfterTheDataFile) {
  for (const FixtureCase& row : Fixtures()) {
    SCOPED_TRACE(row.name);
    Identification found = Identify(BbsFixture(row.name));
    ASSERT_TRUE(found.Identified);
    EXPECT_GE(found.KindRow, FirstRowAfterDataFile);
    EXPECT_LT(found.KindRow, std::size(KindTable) - 1);
    std::vector<std::string> want = row.lines;
    // Padding to four makes the comparison also demand that the lines a row does not list stay
    // empty.
    want.resize(4);
    EXPECT_EQ(FirstLines(found.Lines), want);
    // Lines are numbered from 1. This goes over the whole block, because the comparison above sees
    // just the first four lines.
    for (std::size_t n = 1; n <= DescriptionLineCount; ++n) {
      EXPECT_LE(found.Lines[n].size(), DescriptionLineMax);
    }
  }
}

TEST(KindsAfterDataFile, LibmagicNamesTheSameFormat) {
  SB_NEED_PROGRAM(FileProgram);
  for (const FixtureCase& row : Fixtures()) {
    // Searching for an empty string succeeds at position 0, so such a row would pass without
    // proving anything.
    if (*row.magic == '\0') continue;
    SCOPED_TRACE(row.name);
    sbtest::RunOutput magic = sbtest::RunCommand(FileProgram, {"-b", BbsFixture(row.name)});
    ASSERT_EQ(magic.exitCode, 0) << magic.err;
    // A substring is enough, as libmagic may print further details before or after the part that
    // matters here.
    EXPECT_NE(magic.out.find(row.magic), std::string::npos) << magic.out;
  }
}

// The Windows and OS/2 programs: row 23 keeps its line and adds the second.
const std::vector<FixtureCase>& Executables() {
  static const std::vector<FixtureCase> cases = {
      {"exe_pe32_console.exe",
       {"Dos EXEcutable file.", "PE program for Windows console, 32 bit"},
       "PE32 executable (console) Intel 80386, for MS Windows"},
      {"exe_pe64_gui.dll",
       {"Dos EXEcutable file.", "PE DLL for Windows, 64 bit"},
       "PE32+ executable (DLL) (GUI) x86-64, for MS Windows"},
      {"exe_ne_os2.dll",
       {"Windows executable", "NE DLL for OS/2, 16 bit"},
       "MS-DOS executable, NE for OS/2 1.x"},
      {"exe_lx_os2.exe",
       {"Dos EXEcutable file.", "LX program for OS/2, 32 bit"},
       "MS-DOS executable, LX for OS/2"},
      {"exe_le_vxd.386",
       {"Dos EXEcutable file.", "LE virtual device driver for Windows 386, 32 bit"},
       "MS-DOS executable, LE executable for MS Windows (VxD)"},
  };
  return cases;
}

TEST(NewStyleExecutables, RowTwentyThreeKeepsItsLineAndAddsOne) {
  for (const FixtureCase& row : Executables()) {
    SCOPED_TRACE(row.name);
    Identification found = Identify(BbsFixture(row.name));
    // KindRow counts from 0, so the twenty-third row has index 22. Inserting a row ahead of it in
    // KindTable breaks this number.
    EXPECT_EQ(found.KindRow, 22u);  // ExeKind
    std::vector<std::string> want = row.lines;
    want.resize(4);
    EXPECT_EQ(FirstLines(found.Lines), want);
  }
  // Asked for after the first loop, so that the checks of our own lines have run before the
  // external program is needed.
  SB_NEED_PROGRAM(FileProgram);
  for (const FixtureCase& row : Executables()) {
    SCOPED_TRACE(row.name);
    sbtest::RunOutput magic = sbtest::RunCommand(FileProgram, {"-b", BbsFixture(row.name)});
    EXPECT_NE(magic.out.find(row.magic), std::string::npos) << magic.out;
  }
}

TEST(NewStyleExecutables, DosProgramsAndOddOffsetsGetNoSecondLine) {
  // The DOS programs and packed programs of the old fixtures: one line, as before.
  for (const char* name : {"exe_plain.exe", "exe_pklite.exe", "exe_lzexe.exe", "exe_diet.exe",
                           "exe_compack.exe", "exe_tinyprog.exe"}) {
    SCOPED_TRACE(name);
    Identification found = Identify(sbtest::FixturePath(std::string("ident/") + name));
    EXPECT_TRUE(found.Lines[2].empty()) << found.Lines[2].str();
  }
  EXPECT_EQ(Identify(sbtest::FixturePath("ident/exe_windows.exe")).Lines[1].str(),
            "Windows executable");

  sbtest::ScratchDir dir;
  // The offsets below rely on this fixture having its PE signature at 0x80. The signature takes 4
  // bytes and the COFF header 20, so the optional header begins at 0x80 + 24.
  std::string pe = sbtest::ReadFile(BbsFixture("exe_pe32_console.exe"));
  struct Case {
    const char* label;
    std::string bytes;
    std::string line2;
  };
  // Bytes 60 to 63 of an MZ header hold the little-endian offset of the new header. These four
  // give 0x7FFFFFF0, far past the end but still positive as a signed 32-bit number.
  std::string pointingFar = pe;
  pointingFar.replace(60, 4, std::string("\xF0\xFF\xFF\x7F", 4));
  // This is the COFF field for the optional header's size, 16 bytes into the header after the
  // 4-byte signature. The explicit length 2 is needed: without it the literal would end at its
  // first zero, and replace would delete two bytes and shift the rest of the file.
  std::string noOptionalHeader = pe;
  noOptionalHeader.replace(0x80 + 20, 2, std::string("\0\0", 2));
  // Built on the previous variant, so both the size and the magic are zero. With no magic to tell
  // the layout, neither the bit width nor the Windows target is expected in the line.
  std::string noMagic = noOptionalHeader;
  noMagic.replace(0x80 + 24, 2, std::string("\0\0", 2));
  // Turns the signature "PE\0\0" into "PEx\0", so the first two letters alone must not be enough.
  std::string notPe = pe;
  notPe.replace(0x80 + 2, 1, "x");
  // Keeps bytes 0 to 0x80, which leaves just the 'P' of the signature.
  std::string cut = pe.substr(0, 0x81);
  const std::vector<Case> cases = {
      {"new header past the end", pointingFar, ""},
      // The loader reads the optional header whatever size the COFF
      // header gives it: the smallest programs give 0.
      {"optional header of size 0", noOptionalHeader, "PE program for Windows console, 32 bit"},
      {"no optional header's magic", noMagic, "PE program"},
      {"PE without its two zeros", notPe, ""},
      {"cut inside the signature", cut, ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    Identification found = Identify(dir.Write("A.EXE", row.bytes));
    EXPECT_EQ(found.Lines[1].str(), "Dos EXEcutable file.");
    EXPECT_EQ(found.Lines[2].str(), row.line2);
  }
}

// Every fixture cut at every length up to its head and at a few beyond is
// described by some row without fault, and no line grows past 80 characters.
TEST(KindsAfterDataFile, EveryCutFixtureIsDescribed) {
  sbtest::ScratchDir dir;
  std::vector<FixtureCase> all = Fixtures();
  // Both iterators must come from the same vector; that holds because Executables returns a
  // reference to its static table rather than a copy.
  all.insert(all.end(), Executables().begin(), Executables().end());
  for (const FixtureCase& row : all) {
    SCOPED_TRACE(row.name);
    std::string bytes = sbtest::ReadFile(BbsFixture(row.name));
    // Steps of 1 up to 600 pass the end of the 512-byte head, where the cuts matter most; after
    // that steps of 97 keep the number of files small. Length 0 is included, so an empty file must
    // be identified too. A fixture larger than 600 bytes may not be reached at its exact full
    // length.
    for (std::size_t length = 0; length <= bytes.size(); length += length < 600 ? 1 : 97) {
      // The fixture's name stays at the end, so the extension is unchanged for kinds that look at
      // it.
      std::string path = dir.Write(std::string("cut_") + row.name, bytes.substr(0, length));
      Identification found = Identify(path);
      ASSERT_TRUE(found.Identified) << length;
      for (std::size_t n = 1; n <= DescriptionLineCount; ++n) {
        ASSERT_LE(found.Lines[n].size(), DescriptionLineMax) << length;
      }
    }
  }
}

// PNG -----------------------------------------------------------------------

std::string PngHead(std::uint32_t width, std::uint32_t height, unsigned depth, unsigned type,
                    unsigned interlace) {
  // A PNG signature of 8 bytes plus a whole IHDR chunk: 4 for the length, 4 for the type, 13 of
  // data and 4 of checksum, 33 in all. The checksum is left at zero, so these cases also require
  // that PngKind does not insist on a correct one.
  HeadBuilder head(33);
  // PNG numbers are big-endian while U32 writes the low byte first. 0x0D000000 therefore lands as
  // 00 00 00 0D, the chunk length 13.
  head.At(0, std::string("\x89PNG\r\n\x1A\n", 8)).U32(8, 0x0D000000).At(12, "IHDR");
  // Width and height are written byte by byte, high byte first: 640 is 0x280 and becomes 00 00 02
  // 80.
  head.U8(16, width >> 24).U8(17, (width >> 16) & 0xFF).U8(18, (width >> 8) & 0xFF);
  head.U8(19, width & 0xFF).U8(20, height >> 24).U8(21, (height >> 16) & 0xFF);
  head.U8(22, (height >> 8) & 0xFF).U8(23, height & 0xFF);
  return head.U8(24, depth).U8(25, type).U8(28, interlace);
}

TEST(PngKind, HeadersOfEveryColourType) {
  // One channel of few bits, or a palette, is shown as a number of colours: 4 bits give 16.
  // Otherwise the depth is multiplied by the channels: grey with alpha is 2 x 8 = 16 bits, true
  // color is 3 x 16 = 48. A depth of 200 must be shown in bits, since 2 to the power 200 fits no
  // integer. The largest size catches a width or height handled as signed.
  ExpectCases<PngKind>({
      {"palette of 4 bits", "A.PNG", PngHead(640, 480, 4, 3, 0),
       Lines({"PNG File 640x480x16", "Palette color, not interlaced"})},
      {"grey with alpha", "A.PNG", PngHead(16, 16, 8, 4, 0),
       Lines({"PNG File 16x16 16bits color", "Grayscale with alpha, not interlaced"})},
      {"48-bit colour", "A.PNG", PngHead(1, 2, 16, 2, 1),
       Lines({"PNG File 1x2 48bits color", "True color, interlaced"})},
      {"largest size", "A.PNG", PngHead(0xFFFFFFFF, 0x80000000, 8, 6, 0),
       Lines({"PNG File 4294967295x2147483648 32bits color",
              "True color with alpha, not interlaced"})},
      {"unknown colour type", "A.PNG", PngHead(8, 8, 8, 5, 0),
       Lines({"PNG File 8x8", "Color type 5, not interlaced"})},
      {"odd depth of one channel", "A.PNG", PngHead(8, 8, 200, 0, 0),
       Lines({"PNG File 8x8 200bits color", "Grayscale, not interlaced"})},
      {"no image header first", "A.PNG",
       HeadBuilder().At(0, std::string("\x89PNG\r\n\x1A\n", 8)).At(12, "IDAT"), Refused},
      {"signature cut", "A.PNG", std::string("\x89PNG\r\n", 6), Refused},
  });
}

// RIFF ----------------------------------------------------------------------

std::string RiffChunk(const std::string& id, const std::string& data) {
  // The size field holds the unpadded length, and odd data is followed by one zero byte that it
  // does not count. "INFOabc" is stored as size 7 and takes 8 bytes, so a reader that skips just 7
  // misses the next chunk by one byte.
  return HeadBuilder(8).At(0, id).U32(4, static_cast<std::uint32_t>(data.size())).str() + data +
         (data.size() % 2 != 0 ? std::string(1, '\0') : std::string());
}

std::string Riff(const std::string& form, const std::string& chunks) {
  // The outer size covers the 4-byte form name as well as the chunks, hence the + 4, but not the 8
  // bytes of "RIFF" and the size itself.
  return HeadBuilder(8).At(0, "RIFF").U32(4, static_cast<std::uint32_t>(chunks.size() + 4)).str() +
         form + chunks;
}

std::string WaveFormat(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits) {
  // Bits are rounded up to whole bytes per channel: 16-bit stereo gives 2 * (23 / 8) = 4 bytes a
  // frame, and 44100 Hz then makes 176400 bytes a second. With 0 bits both the frame size and the
  // byte rate become 0.
  unsigned align = channels * ((bits + 7) / 8);
  return HeadBuilder(16)
      .U16(0, tag)
      .U16(2, channels)
      .U32(4, rate)
      .U32(8, rate * align)
      .U16(12, align)
      .U16(14, bits);
}

TEST(RiffKind, WaveChunksInAnyOrderAndDamagedOnes) {
  sbtest::ScratchDir dir;
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<std::string> lines;
  };
  std::string format = RiffChunk("fmt ", WaveFormat(1, 2, 44100, 16));
  // One and a half seconds at 4 bytes a frame: 264600 bytes, divided by the byte rate of 176400,
  // gives the 1.5 expected below.
  std::string data = RiffChunk("data", std::string(44100 * 4 * 3 / 2, '\0'));
  // The playing time needs both a data chunk and a byte rate that is not 0; without either, the
  // line stops before it. In the unknown format, 0x1234 is shown as decimal 4660, and its 0 bits
  // are left out too. The size 0xFFFFFFF0 would wrap round if added to a 32-bit offset, so the
  // walk must end there and not find the format chunk behind it.
  const std::vector<Case> cases = {
      {"a list and an odd chunk first",
       Riff("WAVE", RiffChunk("LIST", "INFOabc") + format + data),
       {"WAVE sound file, PCM", "Stereo, 44100 Hz, 16 bits, 1.5 seconds"}},
      {"no data chunk",
       Riff("WAVE", format),
       {"WAVE sound file, PCM", "Stereo, 44100 Hz, 16 bits"}},
      {"no format chunk", Riff("WAVE", data), {"WAVE sound file"}},
      {"a chunk size past the end",
       Riff("WAVE", HeadBuilder(8).At(0, "junk").U32(4, 0xFFFFFFF0).str() + format),
       {"WAVE sound file"}},
      {"format cut short",
       Riff("WAVE", HeadBuilder(12).At(0, "fmt ").U32(4, 16).U16(8, 1).str()),
       {"WAVE sound file"}},
      {"unknown format",
       Riff("WAVE", RiffChunk("fmt ", WaveFormat(0x1234, 1, 8000, 0)) + data),
       {"WAVE sound file, format 4660", "Mono, 8000 Hz"}},
      {"no byte rate",
       Riff("WAVE",
            RiffChunk("fmt ", HeadBuilder(16).U16(0, 1).U16(2, 1).U32(4, 8000).U16(14, 8)) + data),
       {"WAVE sound file, PCM", "Mono, 8000 Hz, 8 bits"}},
      {"AVI without its main header", Riff("AVI ", RiffChunk("JUNK", "xx")), {"AVI video file"}},
      {"MIDI in RIFF", Riff("RMID", RiffChunk("data", "MThd")), {"RIFF MIDI music file"}},
      {"another form",
       Riff("CDR9", RiffChunk("vrsn", std::string("\x02\0", 2))),
       {"RIFF file of form CDR9"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    std::vector<std::string> want = row.lines;
    want.resize(4);
    // The AVI, MIDI and CDR9 cases are written under the same .WAV name, so the form inside the
    // file has to decide, not the extension.
    EXPECT_EQ(FirstLines(Identify(dir.Write("SOUND.WAV", row.bytes)).Lines), want);
  }
  // Shorter than a RIFF header: another row's (here the extension table's).
  EXPECT_EQ(RunKind<RiffKind>("A.WAV", "RIFF\x04\0\0\0WAV"), std::nullopt);
}

// Trackers --------------------------------------------------------------------

std::string Composer669(unsigned samples, unsigned patterns, const std::string& orders) {
  // 0x1F1 is 497, the full 669 header: 113 bytes up to the order list, then three lists of 128
  // bytes for orders, tempos and breaks.
  HeadBuilder head(0x1F1);
  head.At(0, "if").At(2, "Tune").U8(110, samples).U8(111, patterns).U8(112, 0);
  // The order of the two calls matters: the list is first filled with 0xFF, the end mark, and the
  // given orders are then laid over its start. Three orders thus count as 3 and not 128.
  head.At(113, std::string(128, '\xFF')).At(113, orders);
  return head;
}

TEST(TrackerKinds, A669HeaderIsCheckedWhole) {
  // The signature is just the letters "if", which ordinary text can start with, so the counts and
  // orders have to be plausible too. With 3 patterns the valid orders are 0 to 2, which is why an
  // order of 3 is refused. A cut at 300 bytes keeps the order list, which ends at 241, but not the
  // whole header.
  ExpectCases<Composer669Kind>({
      {"orders of patterns it has", "A.669", Composer669(2, 3, std::string("\0\1\2", 3)),
       Lines({"669 music file title: Tune", "8 channels, 3 orders, 3 patterns, 2 samples",
              "Made with Composer 669"})},
      {"an order past the patterns", "A.669", Composer669(2, 3, std::string("\0\3", 2)), Refused},
      {"too many samples", "A.669", Composer669(65, 3, std::string(1, '\0')), Refused},
      {"too many patterns", "A.669", Composer669(1, 129, std::string(1, '\0')), Refused},
      {"cut before the tempo list", "A.669", Composer669(1, 1, "").substr(0, 300), Refused},
  });
}

TEST(TrackerKinds, PointersAndCountsPastTheEndEndTheWalk) {
  sbtest::ScratchDir dir;
  // An MMD0 whose song, blocks and expansion lie past the end.
  std::string med =
      HeadBuilder(52).At(0, "MMD0").U32(8, 0x00F0FFFF).U32(16, 0x7FFFFFFF).U32(32, 0xFFFFFFF0);
  // MED pointers are big-endian and U32 writes them reversed, yet they stay out of reach:
  // 0x00F0FFFF reads back as 0xFFFFF000 in a file of 52 bytes. The format name must still be
  // reported.
  EXPECT_EQ(FirstLines(Identify(dir.Write("A.MED", med)).Lines),
            (std::vector<std::string>{"OctaMED MMD0 music file", "", "", ""}));
  // An ULT whose song text runs past the end.
  std::string ult = HeadBuilder(48).At(0, "MAS_UTrack_V002").At(15, "Cut").U8(47, 200);
  EXPECT_EQ(FirstLines(Identify(dir.Write("A.ULT", ult)).Lines),
            (std::vector<std::string>{"ULT music file title: Cut", "", "Made with UltraTracker 1.4",
                                      ""}));
  // Versions outside the known ones are other files.
  EXPECT_EQ(RunKind<UltKind>("A.ULT", HeadBuilder(48).At(0, "MAS_UTrack_V005")), std::nullopt);
  // An empty result means that Check refused the bytes, as opposed to accepting them and
  // describing nothing.
  EXPECT_EQ(RunKind<MedKind>("A.MED", HeadBuilder(48).At(0, "MMD9")), std::nullopt);
  // An S3M or IT names its tracker only where the word says one.
  EXPECT_EQ(RunKind<ItKind>("A.IT", HeadBuilder(192).At(0, "IMPM").U16(40, 0x7000))->at(2), "");
}

}  // namespace
}  // namespace sb
