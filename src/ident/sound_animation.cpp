/*
 * Recognizes music, sound bank and Autodesk Animator files by their first bytes or their
 * extension, and describes them from those bytes alone. MayBe tests what it is passed and stores
 * nothing. Check keeps the head through TakeHead and then decides, and the Describe methods that
 * report fields take them from that kept Head, so Check must have run before. Where MayBe can tell
 * by content, Check simply repeats it; for MOD and ROL, MayBe looks at the extension only and
 * Check adds the tests of the bytes.
 */
#include "ident/sound_animation.h"

#include <algorithm>
#include <string>

#include "common/byte_reader.h"
#include "common/helpers.h"
#include "ident/colour_count.h"

namespace sb {

namespace {

// A CMF text runs from its offset to the first zero byte; the search looks no
// further than offset 253, where a text without a zero ends.
constexpr std::size_t CmfTextEnd = 253;

// The MThd chunk: its tag and length, then the format and the track count.
constexpr std::size_t MidiFormatField = 8;
constexpr std::size_t MidiTracksField = 10;

// The flic header: frames, width, height and bits per pixel.
constexpr std::size_t FlicFrames = 6;
constexpr std::size_t FlicWidth = 8;
constexpr std::size_t FlicHeight = 10;
constexpr std::size_t FlicDepth = 12;

// Gives an empty text when a zero stands at the offset, or when the offset is 253 or more, as the
// loop then does not run. A text at 200 without a zero ends after 53 bytes, at offset 252.
std::string CmfText(std::span<const std::uint8_t, HeadSize> head, std::size_t offset) {
  std::size_t end = offset;
  while (end < CmfTextEnd && head[end] != 0) ++end;
  return end > offset ? BytesText(head.data() + offset, end - offset) : std::string();
}

}  // namespace

bool ModKind::MayBe(const HeadBytes&, std::uint16_t, std::string_view path) {
  return HasExtension(path, "MOD");
}

bool ModKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  // No signature is tested here, so several weak signs must agree: a limit on byte 45, printable
  // bytes at 0 to 18 and at 20 to 40, and the extension. The extension is tested again, so the
  // result does not depend on MayBe having been called.
  return Head[45] <= 64 && IsPrintable(Head.data(), 19) && IsPrintable(Head.data() + 20, 21) &&
         HasExtension(Path, "MOD");
}

void ModKind::Describe() {
  std::string title = TrimRight(BytesText(Head.data(), 20));
  Facts.Text("title", title);
  Lines[1] = "MOD music file title: " + title;
}

bool CmfKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  return StartsWithSignature(head, "CTMF");
}

bool CmfKind::Check(const HeadBytes& head, std::uint16_t count) {
  // The head is kept before the test, because Describe reads Head and not the bytes passed here.
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void CmfKind::Describe() {
  ByteReader header(Head.data(), Head.size());
  // An offset of 0 means the text is not there, and one of 255 or more is left out as well. The
  // offsets 253 and 254 pass, but CmfText gives an empty text for them.
  auto counted = [](std::uint16_t offset) { return offset > 0 && offset < 255; };
  std::uint16_t title = header.U16(14);
  std::uint16_t composer = header.U16(16);
  std::uint16_t remarks = header.U16(18);
  Lines[1] = "CMF music file.";
  if (counted(title)) {
    std::string text = CmfText(Head, title);
    Facts.Text("title", text);
    Lines[1] += " Title: " + text;
  }
  if (counted(composer)) Lines[2] = "Composer: " + CmfText(Head, composer);
  if (counted(remarks)) {
    std::size_t line = Lines[2].empty() ? 2 : 3;
    Lines[line] = "Remarks: " + CmfText(Head, remarks);
  }
}

bool MidiKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  return StartsWithSignature(head, "MThd");
}

bool MidiKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void MidiKind::Describe() {
  ByteReader header(Head.data(), Head.size());
  // MIDI files store their numbers high byte first, hence U16BE here where the other kinds use
  // U16.
  Facts.Number("midi_format", header.U16BE(MidiFormatField));
  Facts.Number("tracks", header.U16BE(MidiTracksField));
  Lines[1] = "MIDI music file type " + ZeroPadded(header.U16BE(8), 0);
  Lines[2] = "File containes " + ZeroPadded(header.U16BE(10), 0) + " tracks.";
}

bool AdlibBankKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  return FindSignature(HeadView(head), "ADLIB-", 2, 3).has_value();
}

bool AdlibBankKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void AdlibBankKind::Describe() {
  ByteReader header(Head.data(), Head.size());
  Lines[1] = "Adlib bank file containing " + ZeroPadded(header.U16(8), 0) + " entries.";
}

bool RolKind::MayBe(const HeadBytes&, std::uint16_t, std::string_view path) {
  return HasExtension(path, "ROL");
}

bool RolKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  // As with MOD there is no signature to go by: the limits on bytes 0 and 2, the printable bytes 4
  // to 42 and the extension must all hold.
  return Head[0] <= 3 && Head[2] <= 10 && IsPrintable(Head.data() + 4, 39) &&
         HasExtension(Path, "ROL");
}

void RolKind::Describe() {
  ByteReader header(Head.data(), Head.size());
  // The word at 0 goes before the point and the word at 2 after it.
  Lines[1] =
      "ROL music file version " + ZeroPadded(header.U16(0), 0) + "." + ZeroPadded(header.U16(2), 0);
}

bool FlicKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  ByteReader header(HeadView(head));
  // The word at 132 is the tag of the first frame: the flic header takes 128 bytes and the frame's
  // own size the next four. The limits on the frame count at 6 and the depth at 12 make a chance
  // match less likely.
  return header.U16(6) <= 4000 && header.U16(12) >= 8 && header.U16(132) == 0xF1FA;
}

bool FlicKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void FlicKind::Describe() {
  ByteReader header(Head.data(), Head.size());
  std::uint16_t colours = DoubledColours(header.U16(12));
  // The facts get the depth in bits as stored, while the text line shows the number that
  // DoubledColours makes of it.
  Facts.Image(header.U16(FlicWidth), header.U16(FlicHeight), header.U16(FlicDepth));
  Facts.Number("frames", header.U16(FlicFrames));
  Lines[1] = "Autodesk animator flic file. ";
  Lines[2] = ZeroPadded(header.U16(8), 0) + "x" + ZeroPadded(header.U16(10), 0) + "x" +
             ZeroPadded(colours, 0) + " with " + ZeroPadded(header.U16(6), 0) + " frames.";
}

namespace {
// The font header's fields run to the word at 38.
constexpr std::size_t AniFontHeaderSize = 40;
}  // namespace

// The count is tested first, since the fields reach up to byte 39 and a shorter head does not hold
// them all. The limits differ by one: 255 is refused in the words at 2 and 36 but allowed at 38.
// The last test looks only at the bytes that were read, so what lies behind them in the buffer has
// no say.
bool AniFontKind::MayBe(const HeadBytes& head, std::uint16_t count, std::string_view) {
  ByteReader header(HeadView(head));
  if (count < AniFontHeaderSize || header.U16(36) >= 255 || header.U16(38) > 255 ||
      header.U16(2) >= 255 || !IsPrintable(head.data() + 4, 31)) {
    return false;
  }
  // Zeros pass every test above; a font has a size or a name.
  return !std::all_of(head.begin(), head.begin() + std::min<std::size_t>(count, HeadSize),
                      [](std::uint8_t byte) { return byte == 0; });
}

bool AniFontKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void AniFontKind::Describe() {
  ByteReader header(Head.data(), Head.size());
  Lines[1] = "Autodesk animator font file";
  // The name takes the 32 bytes from 4 to 35, right up to the word at 36 that MayBe tests.
  std::string fontName = TrimRight(BytesText(Head.data() + 4, 32));
  Facts.Text("font_name", fontName);
  Lines[2] = "Size " + ZeroPadded(header.U16(2), 0) + " points, name: " + fontName;
}

bool CelPicKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  // The signature is only two bytes long, so the depth in byte 10 must also be at least 8.
  return head[10] >= 8 && ByteReader(HeadView(head)).U16(0) == 0x9119;
}

bool CelPicKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void CelPicKind::Describe() {
  ByteReader header(Head.data(), Head.size());
  std::uint16_t colours = DoubledColours(Head[10]);
  Lines[1] = "Autodesk animator CEL or PIC file. ";
  Lines[2] = ZeroPadded(header.U16(2), 0) + "x" + ZeroPadded(header.U16(4), 0) + "x" +
             ZeroPadded(colours, 0);
  // Only a 0 in byte 11 means uncompressed; any other value is told as compressed.
  Lines[2] += Head[11] == 0 ? " (uncompressed)" : " (compressed)";
}

bool AniRecordKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  // This one word is the whole test, and no other field is read, so Describe can name the kind but
  // tell nothing more.
  return ByteReader(HeadView(head)).U16(0) == 0x0713;
}

bool AniRecordKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void AniRecordKind::Describe() {
  Lines[1] = "Autodesk animator record file";
}

bool AniOpticsKind::MayBe(const HeadBytes& head, std::uint16_t, std::string_view) {
  // As for the record file, the first word alone decides.
  return ByteReader(HeadView(head)).U16(0) == 0x1A3F;
}

bool AniOpticsKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return MayBe(head, count, Path);
}

void AniOpticsKind::Describe() {
  Lines[1] = "Autodesk animator optics file";
}

}  // namespace sb
