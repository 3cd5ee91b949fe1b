/*
 * Recognises the modules of music trackers and writes their titles, counts and makers. In each
 * kind Check stores the head with TakeHead and tests the signature, and Describe reads its fields
 * from that stored head, so Check must have succeeded first; UltKind even indexes a table with a
 * version that only Check has bounded. The title goes to Facts and Lines[1], the counts to
 * Lines[2] and, except for MED, the tracker to Lines[3]. UltraTracker and MMD modules keep their
 * counts at places that vary, so those two open the file as well and leave out what they cannot
 * read.
 */
#include "ident/trackers.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "common/byte_reader.h"
#include "common/helpers.h"
#include "host/file.h"

namespace sb {

namespace {

// For titles in fields of fixed width. The field is taken whole and then trimmed at its right end.
std::string Title(const ByteReader& header, std::size_t offset, std::size_t size) {
  return TrimRight(header.Bytes(offset, size));
}

// Two hexadecimal digits of a packed version (0x20 gives "20").
std::string TwoHexDigits(unsigned value) {
  std::string text;
  AppendHex(text, value, 2);
  return text;
}

// The trackers that mark their S3M or IT files in the "created with" word:
// its top four bits name the tracker, the rest its version where the
// tracker packs one as x.yy.
std::string CreatedWith(std::uint16_t word, bool impulseFile) {
  // 0x1320 in an S3M file splits into tracker 1, major 3 and minor 0x20, which gives "Scream
  // Tracker 3.20". The minor is shown by its hexadecimal digits, not as the decimal 32.
  unsigned major = (word >> 8) & 15;
  std::string version = ZeroPadded(major, 0) + "." + TwoHexDigits(word & 0xFF);
  switch (word >> 12) {
    case 0:
      // A word below 0x0100 has major version 0 and names no tracker. In an IT file 0x0214 gives
      // "Impulse Tracker 2.14".
      return impulseFile && word >= 0x0100 ? "Impulse Tracker " + version : std::string();
    case 1:
      // The same top bits mean different trackers in the two formats, which is why the caller says
      // which kind of file the word comes from.
      return impulseFile ? std::string("Schism Tracker") : "Scream Tracker " + version;
    case 2:
      return impulseFile ? std::string() : "Imago Orpheus " + version;
    case 3:
      return impulseFile ? std::string() : "Impulse Tracker " + version;
    case 4:
      return "Schism Tracker";
    case 5:
      return "OpenMPT";
    default:
      return {};
  }
}

// An empty name means that the tracker is unknown, and the line is then left as it was.
void MadeWith(DescriptionLine& line, const std::string& tracker) {
  if (!tracker.empty()) line = "Made with " + tracker;
}

}  // namespace

// FastTracker 2 -------------------------------------------------------------

namespace {
constexpr std::string_view XmSignature = "Extended Module: ";
// The name starts right behind the 17 characters of the signature, whose last one is a blank.
constexpr std::size_t XmName = 17;
constexpr std::size_t XmNameSize = 20;
constexpr std::size_t XmTracker = 38;
constexpr std::size_t XmTrackerSize = 20;
constexpr std::size_t XmSongLength = 64;
constexpr std::size_t XmChannels = 68;
constexpr std::size_t XmPatterns = 70;
constexpr std::size_t XmInstruments = 72;
}  // namespace

bool XmKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return ByteReader(Head).Bytes(0, XmSignature.size()) == XmSignature;
}

void XmKind::Describe() {
  ByteReader header(Head);
  std::string musicTitle = Title(header, XmName, XmNameSize);
  Facts.Text("title", musicTitle);
  Lines[1] = "XM music file title: " + musicTitle;
  Lines[2] = Counted(header.U16(XmChannels), "channel") + ", " +
             Counted(header.U16(XmSongLength), "order") + ", " +
             Counted(header.U16(XmPatterns), "pattern") + ", " +
             Counted(header.U16(XmInstruments), "instrument");
  // XM stores its tracker as text, so nothing has to be decoded; a field that trims to nothing
  // adds no line.
  MadeWith(Lines[3], Title(header, XmTracker, XmTrackerSize));
}

// Scream Tracker 3 ------------------------------------------------------------

namespace {
constexpr std::size_t S3mTitleSize = 28;
constexpr std::size_t S3mType = 29;
constexpr std::uint8_t S3mModuleType = 16;
constexpr std::size_t S3mOrders = 32;
constexpr std::size_t S3mInstruments = 34;
constexpr std::size_t S3mPatterns = 36;
constexpr std::size_t S3mCreatedWith = 40;
constexpr std::size_t S3mSignature = 44;
constexpr std::size_t S3mChannelSettings = 64;
constexpr std::size_t S3mChannelCount = 32;
}  // namespace

bool S3mKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ByteReader header(Head);
  // "SCRM" stands 44 bytes in, behind the title, so the type byte is tested with it.
  // StrongSignature asks for the same two.
  return header.Bytes(S3mSignature, 4) == "SCRM" && header.U8(S3mType) == S3mModuleType;
}

void S3mKind::Describe() {
  ByteReader header(Head);
  // A channel in use has a setting below 128; 255 marks one that is not.
  unsigned channels = 0;
  for (std::size_t i = 0; i < S3mChannelCount; ++i) {
    if (header.U8(S3mChannelSettings + i) < 128) ++channels;
  }
  // The title ends at its first zero byte; trackers leave what was there
  // before behind it.
  std::string title = header.Bytes(0, S3mTitleSize);
  // "INTRO", a zero byte and old remains give "INTRO". Without a zero byte find returns npos, and
  // substr then keeps all 28 characters.
  std::string musicTitle = TrimRight(title.substr(0, title.find('\0')));
  Facts.Text("title", musicTitle);
  Lines[1] = "S3M music file title: " + musicTitle;
  Lines[2] = Counted(channels, "channel") + ", " + Counted(header.U16(S3mOrders), "order") + ", " +
             Counted(header.U16(S3mPatterns), "pattern") + ", " +
             Counted(header.U16(S3mInstruments), "instrument");
  // False selects the S3M reading of the word: tracker 1 is Scream Tracker here but Schism Tracker
  // in an IT file.
  MadeWith(Lines[3], CreatedWith(header.U16(S3mCreatedWith), false));
}

// Impulse Tracker -------------------------------------------------------------

namespace {
constexpr std::size_t ItName = 4;
constexpr std::size_t ItNameSize = 26;
constexpr std::size_t ItOrders = 32;
constexpr std::size_t ItInstruments = 34;
constexpr std::size_t ItSamples = 36;
constexpr std::size_t ItPatterns = 38;
constexpr std::size_t ItCreatedWith = 40;
constexpr std::size_t ItFlags = 44;
// Bit 2 of the flags word.
constexpr std::uint16_t ItUsesInstruments = 4;
constexpr std::size_t ItChannelPans = 64;
constexpr std::size_t ItChannelCount = 64;
}  // namespace

bool ItKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return ByteReader(Head).Bytes(0, 4) == "IMPM";
}

void ItKind::Describe() {
  ByteReader header(Head);
  // A disabled channel has bit 7 of its panning set.
  unsigned channels = 0;
  for (std::size_t i = 0; i < ItChannelCount; ++i) {
    // Of the 64 panning bytes, 32 counts as a channel, and 160, the same panning with bit 7 set,
    // does not.
    if (header.U8(ItChannelPans + i) < 128) ++channels;
  }
  std::string musicTitle = Title(header, ItName, ItNameSize);
  Facts.Text("title", musicTitle);
  Lines[1] = "IT music file title: " + musicTitle;
  Lines[2] = Counted(channels, "channel") + ", " + Counted(header.U16(ItOrders), "order") + ", " +
             Counted(header.U16(ItPatterns), "pattern") + ", ";
  // Without this flag the song plays its samples directly, so an instrument count would mean
  // nothing and is left out. Each part before the samples brings its own comma, so the line reads
  // right either way.
  if ((header.U16(ItFlags) & ItUsesInstruments) != 0) {
    Lines[2] += Counted(header.U16(ItInstruments), "instrument") + ", ";
  }
  Lines[2] += Counted(header.U16(ItSamples), "sample");
  MadeWith(Lines[3], CreatedWith(header.U16(ItCreatedWith), true));
}

// MultiTracker ----------------------------------------------------------------

namespace {
constexpr std::size_t MtmVersion = 3;
constexpr std::size_t MtmName = 4;
constexpr std::size_t MtmNameSize = 20;
// This field and the next hold the number of the last pattern and order, counted from zero, not
// how many there are.
constexpr std::size_t MtmLastPattern = 26;
constexpr std::size_t MtmLastOrder = 27;
constexpr std::size_t MtmSamples = 30;
constexpr std::size_t MtmChannels = 33;
}  // namespace

bool MtmKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return ByteReader(Head).Bytes(0, 3) == "MTM";
}

void MtmKind::Describe() {
  ByteReader header(Head);
  std::uint8_t version = header.U8(MtmVersion);
  std::string musicTitle = Title(header, MtmName, MtmNameSize);
  Facts.Text("title", musicTitle);
  Lines[1] = "MTM music file title: " + musicTitle;
  // One is added to the last order and the last pattern: a stored 0 is one pattern, and 255 gives
  // 256 because the sum is made in unsigned, not in a byte. Channels and samples are stored as
  // plain counts.
  Lines[2] = Counted(header.U8(MtmChannels), "channel") + ", " +
             Counted(header.U8(MtmLastOrder) + 1u, "order") + ", " +
             Counted(header.U8(MtmLastPattern) + 1u, "pattern") + ", " +
             Counted(header.U8(MtmSamples), "sample");
  // The version is packed in two halves of a byte, each shown as a decimal number: 0x10 gives
  // "1.0".
  MadeWith(Lines[3],
           "MultiTracker " + ZeroPadded(version >> 4, 0) + "." + ZeroPadded(version & 15, 0));
}

// Composer 669 ----------------------------------------------------------------

namespace {
constexpr std::size_t C669Message = 2;
constexpr std::size_t C669MessageLine = 36;
constexpr std::size_t C669Samples = 110;
constexpr std::size_t C669Patterns = 111;
constexpr std::size_t C669LoopOrder = 112;
constexpr std::size_t C669Orders = 113;
constexpr std::size_t C669OrderCount = 128;
constexpr std::size_t C669HeaderSize = 0x1F1;
constexpr std::uint8_t C669OrderEnd = 0xFF;
constexpr unsigned C669MaxSamples = 64;
constexpr unsigned C669MaxPatterns = 128;
}  // namespace

// Two letters such as "if" open many texts, so the signature alone is not enough: the whole header
// of 497 bytes must be there, and its counts, loop position and order list must lie in their
// ranges.
bool Composer669Kind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ByteReader header(Head);
  std::string signature = header.Bytes(0, 2);
  if ((signature != "if" && signature != "JN") || HeadCount < C669HeaderSize) return false;
  unsigned patterns = header.U8(C669Patterns);
  if (header.U8(C669Samples) > C669MaxSamples || patterns > C669MaxPatterns ||
      header.U8(C669LoopOrder) >= C669OrderCount) {
    return false;
  }
  // Every order up to the end mark names a pattern that the file has.
  for (std::size_t i = 0; i < C669OrderCount; ++i) {
    std::uint8_t order = header.U8(C669Orders + i);
    // The end mark has to be tested before the range, since 0xFF is never below the pattern count
    // and would be refused. With 3 patterns an order of 2 passes and 3 fails. A list without the
    // mark has all 128 entries tested.
    if (order == C669OrderEnd) break;
    if (order >= patterns) return false;
  }
  return true;
}

void Composer669Kind::Describe() {
  ByteReader header(Head);
  // Counts the orders before the end mark, stopping at 128 when the list is full and has none.
  unsigned orders = 0;
  while (orders < C669OrderCount && header.U8(C669Orders + orders) != C669OrderEnd) ++orders;
  // The first 36-character line of the song message serves as the title.
  std::string musicTitle = Title(header, C669Message, C669MessageLine);
  Facts.Text("title", musicTitle);
  Lines[1] = "669 music file title: " + musicTitle;
  // The format has a fixed eight channels, so the header gives no count for them.
  Lines[2] = "8 channels, " + Counted(orders, "order") + ", " +
             Counted(header.U8(C669Patterns), "pattern") + ", " +
             Counted(header.U8(C669Samples), "sample");
  // Check lets only "if" and "JN" through, so anything but "if" is "JN" here.
  MadeWith(Lines[3], header.Bytes(0, 2) == "if" ? "Composer 669" : "UNIS 669");
}

// Scream Tracker 2 ------------------------------------------------------------

namespace {
constexpr std::size_t StmNameSize = 20;
constexpr std::size_t StmTracker = 20;
constexpr std::size_t StmTrackerSize = 8;
constexpr std::size_t StmEndOfText = 28;
constexpr std::size_t StmType = 29;
constexpr std::uint8_t StmModuleType = 2;
constexpr std::size_t StmMajor = 30;
constexpr std::size_t StmMinor = 31;
constexpr std::size_t StmPatterns = 33;
constexpr std::string_view StmTrackers[] = {"!Scream!", "BMOD2STM", "WUZAMOD!", "SWavePro"};
}  // namespace

// The format opens with its title and has no magic at the start. Three fields behind the title
// stand in for it: the end-of-text byte 1Ah, the module type and one of the known tracker names.
bool StmKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ByteReader header(Head);
  if (header.U8(StmEndOfText) != 0x1A || header.U8(StmType) != StmModuleType) return false;
  std::string tracker = header.Bytes(StmTracker, StmTrackerSize);
  for (std::string_view known : StmTrackers) {
    if (tracker == known) return true;
  }
  return false;
}

void StmKind::Describe() {
  ByteReader header(Head);
  std::string tracker = header.Bytes(StmTracker, StmTrackerSize);
  std::string musicTitle = Title(header, 0, StmNameSize);
  Facts.Text("title", musicTitle);
  Lines[1] = "STM music file title: " + musicTitle;
  // The channel count is fixed at four by the format.
  Lines[2] = "4 channels, " + Counted(header.U8(StmPatterns), "pattern");
  // Only this mark is turned into a name with a version: major 2 and minor 21 give "Scream Tracker
  // 2.21". The other marks are shown as they stand in the file.
  if (tracker == "!Scream!") {
    tracker = "Scream Tracker " + ZeroPadded(header.U8(StmMajor), 0) + "." +
              ZeroPadded(header.U8(StmMinor), 2);
  }
  MadeWith(Lines[3], tracker);
}

// UltraTracker ----------------------------------------------------------------

namespace {
constexpr std::string_view UltSignature = "MAS_UTrack_V00";
constexpr std::size_t UltVersion = 14;
constexpr std::size_t UltTitle = 15;
constexpr std::size_t UltTitleSize = 32;
// A count of 32-character lines; the text itself starts at the next byte and pushes everything
// behind it further into the file.
constexpr std::size_t UltTextLines = 47;
constexpr std::size_t UltText = 48;
constexpr std::size_t UltTextLineSize = 32;
constexpr std::size_t UltSampleSize = 64;
constexpr std::size_t UltSampleSizeV4 = 66;
constexpr std::size_t UltOrderCount = 256;
}  // namespace

bool UltKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ByteReader header(Head);
  std::uint8_t version = header.U8(UltVersion);
  // The version is a character, not a number. Describe relies on this range when it picks from its
  // table of four names.
  return header.Bytes(0, UltSignature.size()) == UltSignature && version >= '1' && version <= '4';
}

void UltKind::Describe() {
  ByteReader header(Head);
  std::uint8_t version = header.U8(UltVersion);
  std::string musicTitle = Title(header, UltTitle, UltTitleSize);
  Facts.Text("title", musicTitle);
  Lines[1] = "ULT music file title: " + musicTitle;
  static const char* const Versions[] = {"1.0 to 1.3", "1.4", "1.5", "1.6"};
  // '1' picks entry 0 and '4' entry 3. The line is written before the file is opened, so it stays
  // even when the counts cannot be read.
  Lines[3] = std::string("Made with UltraTracker ") + Versions[version - '1'];

  // Behind the song text: the sample count and the samples, the orders, the
  // channels and the patterns, each of the last two less one.
  host::InputFile file;
  if (!OpenFile(file)) return;
  // With two lines of text the sample count is at 48 + 2 * 32 = 112.
  std::int64_t position = UltText + std::int64_t{header.U8(UltTextLines)} * UltTextLineSize;
  std::uint8_t samples = 0;
  if (file.ReadAt(position, &samples, 1) != 1) return;
  // Steps over the count byte and the sample records, which are two bytes longer in version 4. Ten
  // samples there lead from 112 to 112 + 1 + 660 = 773, where the orders start.
  position += 1 + std::int64_t{samples} * (version >= '4' ? UltSampleSizeV4 : UltSampleSize);
  std::uint8_t counts[2];
  // The orders always fill 256 bytes, so in that example the channels are at 1029 and the patterns
  // at 1030. Both are stored less one, hence the additions below.
  if (file.ReadAt(position + UltOrderCount, counts, sizeof counts) != 2) return;
  Lines[2] = Counted(counts[0] + 1u, "channel") + ", " + Counted(counts[1] + 1u, "pattern") + ", " +
             Counted(samples, "sample");
}

// MED and OctaMED -------------------------------------------------------------

namespace {
// The module header (big-endian, as on the Amiga): "MMD0" to "MMD3", then
// pointers from the start of the file.
constexpr std::size_t MedVersion = 3;
constexpr std::size_t MedSong = 8;
constexpr std::size_t MedBlockArray = 16;
constexpr std::size_t MedExpansion = 32;
// The song: 63 sample entries, then the counts.
constexpr std::size_t SongBlocks = 504;
constexpr std::size_t SongLength = 506;
constexpr std::size_t SongSamples = 787;
// Reads up to and including the sample count, the last field that is needed.
constexpr std::size_t SongRead = SongSamples + 1;
// The expansion's pointer to the song name and its length.
constexpr std::size_t ExpansionName = 44;
constexpr std::size_t ExpansionNameLength = 48;
constexpr std::size_t ExpansionRead = 52;
// Bounds both the length taken from the file and the buffer that receives the name.
constexpr std::uint32_t MedNameMax = 64;
// MED's own modules before MMD0: "MED" and a format byte of 2 to 4.
constexpr std::uint8_t OldMedFirst = 2;
constexpr std::uint8_t OldMedLast = 4;
}  // namespace

bool MedKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ByteReader header(Head);
  std::uint8_t version = header.U8(MedVersion);
  // The fourth byte is a plain number behind "MED" but a digit character behind "MMD", so the two
  // ranges differ: 2 to 4 here, '0' to '3' below.
  if (header.Bytes(0, 3) == "MED") return version >= OldMedFirst && version <= OldMedLast;
  return header.Bytes(0, 3) == "MMD" && version >= '0' && version <= '3';
}

void MedKind::Describe() {
  ByteReader header(Head);
  std::uint8_t version = header.U8(MedVersion);
  if (header.Bytes(0, 3) == "MED") {
    // The modules of MED 2 to 3, before the MMD layout: the format byte
    // alone is known, the rest of their header differs with each.
    Lines[1] = "MED music file, format " + ZeroPadded(version, 0);
    return;
  }
  // The version is a digit's character code here and is appended as that character, where the
  // older format's number had to be written out.
  Lines[1] = std::string("OctaMED MMD") + static_cast<char>(version) + " music file";
  host::InputFile file;
  if (!OpenFile(file)) return;

  std::uint8_t expansion[ExpansionRead];
  std::uint32_t expansionAt = header.U32BE(MedExpansion);
  // A zero pointer means that the module has no expansion. That, or a short read, costs only the
  // title; the counts are still tried below.
  if (expansionAt != 0 && file.ReadAt(expansionAt, expansion, sizeof expansion) ==
                              static_cast<long>(sizeof expansion)) {
    ByteReader fields(expansion, sizeof expansion);
    // A stored length of 200 is cut to 64, so the read below cannot overrun the name buffer.
    std::uint32_t length = std::min(fields.U32BE(ExpansionNameLength), MedNameMax);
    std::uint8_t name[MedNameMax];
    long got = length > 0 ? file.ReadAt(fields.U32BE(ExpansionName), name, length) : 0;
    // A zero name pointer means no name: what was read there is the start of the file and is
    // dropped. A name cut off by the file's end is shown as far as it goes.
    if (fields.U32BE(ExpansionName) != 0 && got > 0) {
      std::string musicTitle = TrimRight(BytesText(name, static_cast<std::size_t>(got)));
      Facts.Text("title", musicTitle);
      Lines[1] += " title: " + musicTitle;
    }
  }

  std::uint8_t song[SongRead];
  // Without the whole song structure there are no counts to show, and Lines[2] is left alone.
  if (file.ReadAt(header.U32BE(MedSong), song, sizeof song) != static_cast<long>(sizeof song)) {
    return;
  }
  ByteReader songFields(song, sizeof song);
  // The tracks of the first block: a byte in MMD0, a word from MMD1 on.
  std::string channels;
  std::uint8_t pointer[4];
  std::uint8_t block[2];
  // Two steps lead to the track count: the header points to an array of block pointers, and the
  // array's first entry points to the block that starts with the count. If either read fails, the
  // channels are left out and the line begins with the blocks.
  if (file.ReadAt(header.U32BE(MedBlockArray), pointer, 4) == 4 &&
      file.ReadAt(ByteReader(pointer, 4).U32BE(0), block, 2) == 2) {
    // The bytes 00 08 are eight tracks as a big-endian word; in MMD0 the first byte alone is the
    // count, and the second belongs to another field.
    unsigned tracks = version == '0' ? block[0] : ByteReader(block, 2).U16BE(0);
    channels = Counted(tracks, "channel") + ", ";
  }
  std::uint16_t length = songFields.U16BE(SongLength);
  // The text for the channels is empty or already ends in its comma, so it can be put in front as
  // it is. The plural of "entry" is irregular and is chosen by hand.
  Lines[2] = channels + Counted(songFields.U16BE(SongBlocks), "block") + ", " +
             ZeroPadded(length, 0) + (length == 1 ? " sequence entry, " : " sequence entries, ") +
             Counted(songFields.U8(SongSamples), "sample");
}

}  // namespace sb
