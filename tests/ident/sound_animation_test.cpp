/*
 * Checks the recognisers of music and Autodesk Animator files, first one kind at a time and then
 * through the whole chain. Small builders write header fields into a head whose other bytes stay
 * zero, and each table row pairs a path and such a head with the exact lines expected or with a
 * refusal. The chain tests matter because several kinds accept the same bytes, so the order of the
 * kinds and the length of the file settle the answer. The last test takes files from disk and
 * reads the result from the shared DescriptionLines. Texts are compared to the letter, odd
 * spellings and trailing blanks included.
 */
#include "ident/sound_animation.h"

#include <gtest/gtest.h>

#include <string>

#include "ident/kind_runner.h"
#include "support/test_support.h"

namespace sb {
namespace {

using sbtest::FixturePath;
using sbtest::ReadFile;

// A MOD head: title at 0, first sample name at 20, its volume at 45.
HeadBuilder ModHead(const std::string& title, const std::string& sample = "piano",
                    unsigned volume = 48) {
  HeadBuilder head;
  // A title of 20 characters fills bytes 0 to 19 and meets the sample name with no zero between
  // them. The default volume of 48 lies under the limit of 64, so a row fails only for what it
  // changes.
  head.At(0, title).At(20, sample).U8(45, volume);
  return head;
}

// Control bytes pass at offsets 0 and 20, the first byte of each name, but not further in. Zeros
// may end a title, yet text after a zero refuses the head. The extension is what follows the last
// dot of the file name, so neither SONG.MOD.BAK nor a directory x.MOD counts.
TEST(ModKind, AcceptsPrintableHeadersUnderTheUpperCaseExtension) {
  ExpectCases<ModKind>({
      {"title", "SONG.MOD", ModHead("Tiny test tune"),
       Lines({"MOD music file title: Tiny test tune"})},
      {"trailing blanks", "/dir/x.y/SONG.MOD", ModHead("Space tune      "),
       Lines({"MOD music file title: Space tune"})},
      {"twenty characters", "A.MOD", ModHead("12345678901234567890"),
       Lines({"MOD music file title: 12345678901234567890"})},
      {"control at offset 0", "A.MOD", ModHead("\x01tune"),
       Lines({"MOD music file title: \x01tune"})},
      {"control at offset 20", "A.MOD", ModHead("tune", "\x02name"),
       Lines({"MOD music file title: tune"})},
      {"volume 64", "A.MOD", ModHead("tune", "s", 64), Lines({"MOD music file title: tune"})},
      {"head of zeros", "X.MOD", "", Lines({"MOD music file title: "})},
      {"volume 65", "A.MOD", ModHead("tune", "s", 65), Refused},
      {"control inside the title", "A.MOD", ModHead("tu\x07ne"), Refused},
      {"zero inside the title", "A.MOD", ModHead(std::string("ab\0cd", 5)), Refused},
      {"control at offset 41", "A.MOD", HeadBuilder().At(0, "t").U8(41, 1), Refused},
      {"lower case extension", "song.mod", ModHead("Tiny test tune"), Refused},
      {"mixed case extension", "song.Mod", ModHead("Tiny test tune"), Refused},
      {"no extension", "MOD", ModHead("Tiny test tune"), Refused},
      {"MOD only in the directory", "x.MOD/song", ModHead("Tiny test tune"), Refused},
      {"other extension", "SONG.MOD.BAK", ModHead("Tiny test tune"), Refused},
  });
}

// A CMF head with its three text offsets.
HeadBuilder CmfHead(unsigned title, unsigned composer, unsigned remarks) {
  HeadBuilder head;
  // An offset of 0 means that the text is absent and its line stays empty. The word at 4 puts two
  // control bytes right behind the magic.
  head.At(0, "CTMF").U16(4, 0x0101).U16(14, title).U16(16, composer).U16(18, remarks);
  return head;
}

TEST(CmfKind, CountedTextsGoToTheirLines) {
  // The length 26 is given because the literal holds zeros that would otherwise end it. The title
  // takes 40 to 49, the composer 50 to 54 and the remarks 55 to 65, which is where the offsets 40,
  // 50 and 55 come from.
  auto texts = [](HeadBuilder head) {
    return head.At(40, std::string("Title one\0Comp\0Notes here\0", 26));
  };
  // Offsets from 255 up are ignored, while 254 is taken but yields an empty text. Reading stops
  // before byte 253: from 240 that leaves 240 to 252, so 13 of the 40 letters. A line holds 80
  // characters, so after the 10 of "Composer: " there is room for 70. Remarks keep the third line
  // even when the composer is absent.
  ExpectCases<CmfKind>({
      {"no texts", "A.CMF", CmfHead(0, 0, 0), Lines({"CMF music file."})},
      {"all three", "A.CMF", texts(CmfHead(40, 50, 55)),
       Lines({"CMF music file. Title: Title one", "Composer: Comp", "Remarks: Notes here"})},
      {"remarks without composer", "A.CMF", texts(CmfHead(0, 0, 55)),
       Lines({"CMF music file.", "Remarks: Notes here"})},
      {"composer only", "A.CMF", texts(CmfHead(0, 50, 0)),
       Lines({"CMF music file.", "Composer: Comp"})},
      {"offset 255 is ignored", "A.CMF", texts(CmfHead(255, 256, 40)),
       Lines({"CMF music file.", "Remarks: Title one"})},
      {"offset at a zero byte", "A.CMF", CmfHead(100, 0, 0), Lines({"CMF music file. Title: "})},
      {"no zero before 253", "A.CMF", CmfHead(240, 0, 0).At(240, std::string(40, 'A')),
       Lines({"CMF music file. Title: " + std::string(13, 'A')})},
      {"offset 254 has no text", "A.CMF", CmfHead(254, 0, 0).At(254, "XY"),
       Lines({"CMF music file. Title: "})},
      {"long composer is cut at 80", "A.CMF", CmfHead(0, 100, 0).At(100, std::string(90, 'c')),
       Lines({"CMF music file.", "Composer: " + std::string(70, 'c')})},
      {"other magic", "A.CMF", HeadBuilder().At(0, "CTMf"), Refused},
  });
}

// The format is the word at 8 and the track count the word at 10, high byte first. 0x0200 must
// read as 512 and 0x0100 as 256; read the other way round they would give 2 and 1.
TEST(MidiKind, FormatAndTracksAreBigEndian) {
  ExpectCases<MidiKind>({
      {"format 1 with 12 tracks", "A.MID", HeadBuilder().At(0, "MThd").U16BE(8, 1).U16BE(10, 12),
       Lines({"MIDI music file type 1", "File containes 12 tracks."})},
      {"format 0", "A", HeadBuilder().At(0, "MThd").U16BE(8, 0).U16BE(10, 1),
       Lines({"MIDI music file type 0", "File containes 1 tracks."})},
      {"high bytes count", "A", HeadBuilder().At(0, "MThd").U16BE(8, 0x0200).U16BE(10, 0x0100),
       Lines({"MIDI music file type 512", "File containes 256 tracks."})},
      {"other magic", "A.MID", HeadBuilder().At(0, "MTrk"), Refused},
  });
}

// The signature must stand at offset 2, whatever byte 0 holds. The count comes from the word at 8,
// not from its neighbour at 10: the first row sets them to 3 and 4 and expects 3.
TEST(AdlibBankKind, CountsTheEntriesInUse) {
  ExpectCases<AdlibBankKind>({
      {"three entries", "A.BNK", HeadBuilder().U8(0, 1).At(2, "ADLIB-").U16(8, 3).U16(10, 4),
       Lines({"Adlib bank file containing 3 entries."})},
      {"65535 entries", "A.BNK", HeadBuilder().At(2, "ADLIB-").U16(8, 65535),
       Lines({"Adlib bank file containing 65535 entries."})},
      {"signature at 0", "A.BNK", HeadBuilder().At(0, "ADLIB-"), Refused},
  });
}

// The text at 4 is filler as far as acceptance goes: a head of zeros passes too. What counts there
// is that no control byte stands beyond the first position.
HeadBuilder RolHead(unsigned major, unsigned minor) {
  HeadBuilder head;
  head.U16(0, major).U16(2, minor).At(4, "\\roll\\default");
  return head;
}

// The limits, 3 for major and 10 for minor, apply to the low bytes, while the line prints the
// whole words. So 0x0100 and 0x0204 pass with low bytes 0 and 4 and show as 256.516.
TEST(RolKind, VersionBytesSignatureAndExtension) {
  ExpectCases<RolKind>({
      {"version 0.4", "SONG.ROL", RolHead(0, 4), Lines({"ROL music file version 0.4"})},
      {"head of zeros", "X.ROL", "", Lines({"ROL music file version 0.0"})},
      {"limits", "SONG.ROL", RolHead(3, 10), Lines({"ROL music file version 3.10"})},
      {"full 16-bit values", "SONG.ROL", RolHead(0x0100, 0x0204),
       Lines({"ROL music file version 256.516"})},
      {"control at offset 4", "SONG.ROL", RolHead(0, 4).U8(4, 1),
       Lines({"ROL music file version 0.4"})},
      {"major 4", "SONG.ROL", RolHead(4, 4), Refused},
      {"minor 11", "SONG.ROL", RolHead(0, 11), Refused},
      {"control at offset 43", "SONG.ROL", RolHead(0, 4).U8(43, 9), Refused},
      {"lower case extension", "song.rol", RolHead(0, 4), Refused},
  });
}

// Two marks are written, at 4 and at 132. The last refused row overwrites only the second, which
// shows that the first is not enough.
HeadBuilder FlicHead(unsigned frames, unsigned width, unsigned height, unsigned bits) {
  HeadBuilder head;
  head.U16(4, 0xAF11).U16(6, frames).U16(8, width).U16(10, height).U16(12, bits);
  head.U16(132, 0xF1FA);
  return head;
}

TEST(FlicKind, FrameLimitAndColourCount) {
  // The blank at the end belongs to the text and must match.
  const std::string first = "Autodesk animator flic file. ";
  // The colour count is 2 to the power of the bits, kept in 16 bits: 8 gives 256, 15 gives 32768,
  // and 16 or 24 leave 0. Fewer than 8 bits are refused, as are more than 4000 frames.
  ExpectCases<FlicKind>({
      {"320x200 of 8 bits", "A.FLI", FlicHead(150, 320, 200, 8),
       Lines({first, "320x200x256 with 150 frames."})},
      {"4000 frames", "A.FLC", FlicHead(4000, 640, 480, 15),
       Lines({first, "640x480x32768 with 4000 frames."})},
      {"16 bits wrap to 0", "A.FLC", FlicHead(1, 64, 48, 16),
       Lines({first, "64x48x0 with 1 frames."})},
      {"24 bits", "A.FLC", FlicHead(2, 64, 48, 24), Lines({first, "64x48x0 with 2 frames."})},
      {"4001 frames", "A.FLI", FlicHead(4001, 320, 200, 8), Refused},
      {"7 bits", "A.FLI", FlicHead(10, 320, 200, 7), Refused},
      {"other chunk type", "A.FLI", FlicHead(10, 320, 200, 8).U16(132, 0xF100), Refused},
  });
}

// The name may take 32 bytes, 4 to 35, so a full one runs up to the word at 36 without a closing
// zero.
HeadBuilder FontHead(unsigned size, const std::string& name, unsigned at36, unsigned at38) {
  HeadBuilder head;
  head.U16(2, size).At(4, name).U16(36, at36).U16(38, at38);
  return head;
}

TEST(AniFontKind, BoundsOfTheHeaderValues) {
  // The highest accepted values are 254 for the size, 254 at 36 and 255 at 38. The heads spelled
  // out byte by byte need their length given, since they begin with zeros; 8 bytes plus 32 zeros
  // make the 40 of a whole header.
  ExpectCases<AniFontKind>({
      {"font", "A.FNT", FontHead(12, "Helvetica", 32, 127),
       Lines({"Autodesk animator font file", "Size 12 points, name: Helvetica"})},
      // Zeros pass every bound, and a file shorter than the header has no
      // header: neither is a font.
      {"head of zeros", "X", "", Refused},
      {"zeros of a whole header", "X", std::string(40, '\0'), Refused},
      {"shorter than the header", "A.FNT", std::string("\x00\x00\x0C\x00Helv", 8), Refused},
      {"a header's worth", "A.FNT", std::string("\x00\x00\x0C\x00Helv", 8) + std::string(32, '\0'),
       Lines({"Autodesk animator font file", "Size 12 points, name: Helv"})},
      {"limits", "A.FNT", FontHead(254, "x", 254, 255),
       Lines({"Autodesk animator font file", "Size 254 points, name: x"})},
      {"32 characters", "A.FNT", FontHead(8, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 0, 0),
       Lines({"Autodesk animator font file",
              "Size 8 points, name: ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"})},
      {"trailing blanks", "A.FNT", FontHead(8, "Times    ", 0, 0),
       Lines({"Autodesk animator font file", "Size 8 points, name: Times"})},
      {"size 255", "A.FNT", FontHead(255, "x", 0, 0), Refused},
      {"value at 36 of 255", "A.FNT", FontHead(12, "x", 255, 0), Refused},
      {"value at 38 of 256", "A.FNT", FontHead(12, "x", 0, 256), Refused},
      {"control in the name", "A.FNT", FontHead(12, "Hel\x05vetica", 0, 0), Refused},
  });
}

// Bits and compression are single bytes at 10 and 11, unlike the words before them.
HeadBuilder CelHead(unsigned width, unsigned height, unsigned bits, unsigned compression) {
  HeadBuilder head;
  head.U16(0, 0x9119).U16(2, width).U16(4, height).U8(10, bits).U8(11, compression);
  return head;
}

TEST(CelPicKind, ColoursAndCompression) {
  const std::string first = "Autodesk animator CEL or PIC file. ";
  // Colours are counted as for the flic files, so 16 bits show as 0. The swapped row still sets 8
  // bits, so that only its type word can cause the refusal.
  ExpectCases<CelPicKind>({
      {"uncompressed", "A.CEL", CelHead(320, 200, 8, 0),
       Lines({first, "320x200x256 (uncompressed)"})},
      {"compressed", "A.PIC", CelHead(16, 10, 8, 1), Lines({first, "16x10x256 (compressed)"})},
      {"any non-zero compression", "A.PIC", CelHead(16, 10, 15, 200),
       Lines({first, "16x10x32768 (compressed)"})},
      {"16 bits wrap to 0", "A.CEL", CelHead(1, 1, 16, 0), Lines({first, "1x1x0 (uncompressed)"})},
      {"7 bits", "A.CEL", CelHead(16, 10, 7, 0), Refused},
      {"bytes swapped", "A.CEL", HeadBuilder().U16(0, 0x1991).U8(10, 8), Refused},
  });
}

TEST(AniRecordAndOpticsKinds, TypeWords) {
  // The word at 0 is all these two kinds are given to go by; low byte first, 0x0713 is stored as
  // 13 07 in hex.
  ExpectCases<AniRecordKind>({
      {"record", "A.REC", HeadBuilder().U16(0, 0x0713), Lines({"Autodesk animator record file"})},
      {"swapped", "A.REC", HeadBuilder().U16(0, 0x1307), Refused},
      {"optics word", "A.REC", HeadBuilder().U16(0, 0x1A3F), Refused},
  });
  ExpectCases<AniOpticsKind>({
      {"optics", "A.OPT", HeadBuilder().U16(0, 0x1A3F), Lines({"Autodesk animator optics file"})},
      {"swapped", "A.OPT", HeadBuilder().U16(0, 0x3F1A), Refused},
  });
}

// The whole chain decides between kinds whose tests overlap.
TEST(SoundAnimationChain, EmptyFileByName) {
  // An empty file is that, whatever its name; no row is asked.
  for (const char* name : {"/tmp/X.MOD", "/tmp/X.ROL", "/tmp/X.TXT", "/tmp/X", "/tmp/x.mod",
                           "/tmp/x.rol", "/tmp/X.FNT"}) {
    // Taken alone, the MOD and ROL kinds accept an empty head under their upper case extensions,
    // so the chain has to settle emptiness before it asks them.
    EXPECT_EQ(RunChain(name, ""), Lines({"Empty file."})) << name;
  }
}

TEST(SoundAnimationChain, CtmfNamedModIsModOnlyWhenItsHeadPasses) {
  // "CTMF" and zeros pass every test of the MOD kind, which comes first.
  EXPECT_EQ(RunChain("X.MOD", "CTMF"), Lines({"MOD music file title: CTMF"}));
  // A real CMF has its version bytes right after the magic: no MOD title.
  std::string cmf = ReadFile(FixturePath("ident/tune.CMF"));
  EXPECT_EQ(RunChain("X.MOD", cmf)[0], "CMF music file. Title: Tiny Tune");
  // The lower case extension makes the MOD kind refuse, so the same bytes reach the CMF kind. Its
  // offsets are all zero, hence no title.
  EXPECT_EQ(RunChain("X.mod", "CTMF")[0], "CMF music file.");
}

TEST(SoundAnimationChain, ZeroHeadsAndShortFilesAreNoFonts) {
  // A record or optics type word followed by zeros passes the font's
  // bounds, and the font comes first in the table: the type word makes the
  // head more than zeros.
  const auto font = Lines({"Autodesk animator font file", "Size 0 points, name: "});
  // The 40 bytes are just enough for a font header. The zero word at 2 gives size 0, and the zeros
  // from 4 on give an empty name.
  EXPECT_EQ(RunChain("A.REC", HeadBuilder(40).U16(0, 0x0713)), font);
  EXPECT_EQ(RunChain("A.OPT", HeadBuilder(40).U16(0, 0x1A3F)), font);
  // Shorter than the font's header, they reach their own rows.
  EXPECT_EQ(RunChain("A.REC", HeadBuilder(2).U16(0, 0x0713)),
            Lines({"Autodesk animator record file"}));
  EXPECT_EQ(RunChain("A.OPT", HeadBuilder(2).U16(0, 0x1A3F)),
            Lines({"Autodesk animator optics file"}));
  // The 300 at offset 2 is also past the font's size limit of 254, so this head fails the font on
  // length and on bounds.
  EXPECT_EQ(RunChain("A.REC", HeadBuilder(4).U16(0, 0x0713).U16(2, 300)),
            Lines({"Autodesk animator record file"}));
  // Zeros, of any length, and files of one to three bytes are no font.
  for (std::size_t size : {1, 2, 3, 39, 40, 512, 2000}) {
    // The sizes 39 and 40 lie on either side of a whole font header; 512 fills the head that is
    // read, and 2000 goes past it.
    EXPECT_NE(RunChain("/tmp/ZEROS", std::string(size, '\0'))[0], "Autodesk animator font file")
        << size;
  }
  EXPECT_NE(RunChain("/tmp/ABC", "abc")[0], "Autodesk animator font file");
  // A CEL's bits-per-pixel byte at 10 is below 32, which no font name holds.
  EXPECT_EQ(RunChain("A.CEL", CelHead(16, 10, 8, 0))[1], "16x10x256 (uncompressed)");
}

TEST(SoundAnimationFixtures, GeneratedFilesThroughTheChain) {
  struct Row {
    const char* name;
    std::vector<std::string> lines;
  };
  // song.MOD and song.ROL need their upper case extensions to be recognised. macro.REC and
  // optics.OPT reach their own rows only while the font kind refuses them, so new versions of
  // these fixtures must stay under 40 bytes or break a font bound.
  const Row rows[] = {
      {"song.MOD", {"MOD music file title: Tiny test tune"}},
      {"tune.CMF",
       {"CMF music file. Title: Tiny Tune", "Composer: Nobody", "Remarks: Made by a generator"}},
      {"tune.MID", {"MIDI music file type 1", "File containes 3 tracks."}},
      {"inst.BNK", {"Adlib bank file containing 3 entries."}},
      {"song.ROL", {"ROL music file version 0.4"}},
      {"anim.FLI", {"Autodesk animator flic file. ", "320x200x256 with 150 frames."}},
      {"font.FNT", {"Autodesk animator font file", "Size 12 points, name: Helvetica"}},
      {"image.CEL", {"Autodesk animator CEL or PIC file. ", "16x10x256 (uncompressed)"}},
      {"macro.REC", {"Autodesk animator record file"}},
      {"optics.OPT", {"Autodesk animator optics file"}},
  };
  for (const Row& row : rows) {
    std::string path = FixturePath(std::string("ident/") + row.name);
    // DescriptionLines is shared by all rows, so it is emptied first to keep one file's lines from
    // passing for the next one's.
    DescriptionLines.Clear();
    IdentifyIntoLines(path);
    EXPECT_EQ(FirstLines(DescriptionLines), Lines(row.lines)) << row.name;
  }
}

}  // namespace
}  // namespace sb
