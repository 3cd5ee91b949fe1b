/*
 * Recognises RIFF and RF64 files from their first bytes and fills the description lines and facts
 * for them. Check has to run first, because it stores the head that Describe and its helpers read.
 * Describe picks a path by the form type: the WAVE path opens the file and walks its chunks, the
 * AVI path reads fixed offsets in the head, and other forms get one line. Decimal and
 * SoundShapeLine format the numbers and have linkage outside this unit.
 */
#include "ident/riff.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "common/byte_reader.h"
#include "common/helpers.h"
#include "host/file.h"

namespace sb {

namespace {
// The RIFF header: "RIFF", the size of what follows, the form type; then
// chunks of an identifier, a size and the data, each padded to an even size.
constexpr std::size_t RiffForm = 8;
constexpr std::size_t FirstChunk = 12;
constexpr std::size_t ChunkHeaderSize = 8;
// A walk over a damaged file ends after this many chunks.
constexpr int MaxChunks = 512;
// RF64, the WAVE of more than 4 GB: its sizes of FFFFFFFFh stand for those
// of the ds64 chunk, the first, whose 64-bit data size is at 8.
constexpr std::string_view Rf64Magic = "RF64";
constexpr std::size_t Ds64DataSize = 8;
constexpr std::uint32_t Rf64SizeInDs64 = 0xFFFFFFFFu;

// The WAVE format chunk.
constexpr std::size_t FormatTag = 0;
constexpr std::size_t FormatChannels = 2;
constexpr std::size_t FormatRate = 4;
constexpr std::size_t FormatByteRate = 8;
constexpr std::size_t FormatBlockAlign = 12;
constexpr std::size_t FormatBits = 14;
constexpr std::size_t FormatSubType = 24;  // of WAVE_FORMAT_EXTENSIBLE
// Enough for the 16-byte subtype GUID that starts at 24: 24 + 16 = 40.
constexpr std::size_t FormatRead = 40;
constexpr std::uint16_t ExtensibleTag = 0xFFFE;

// The AVI main header, the first chunk of the first list ("hdrl").
constexpr std::size_t AviList = 12;
constexpr std::size_t AviListType = 20;
constexpr std::size_t AviHeaderId = 24;
// The list's identifier, size and type fill bytes 12 to 23 and the chunk header 24 to 31, so the
// fields start at 32 and the width lies at 64.
constexpr std::size_t AviHeader = 32;
constexpr std::size_t AviMicrosecondsPerFrame = AviHeader + 0;
constexpr std::size_t AviTotalFrames = AviHeader + 16;
constexpr std::size_t AviStreams = AviHeader + 24;
constexpr std::size_t AviWidth = AviHeader + 32;
constexpr std::size_t AviHeight = AviHeader + 36;

// Returns null for a tag not listed; DescribeWave then prints the number instead.
const char* WaveFormatName(std::uint16_t tag) {
  switch (tag) {
    case 0x0001:
      return "PCM";
    case 0x0002:
      return "Microsoft ADPCM";
    case 0x0003:
      return "IEEE float";
    case 0x0006:
      return "A-law";
    case 0x0007:
      return "mu-law";
    case 0x0011:
      return "IMA ADPCM";
    case 0x0031:
      return "GSM 6.10";
    case 0x0050:
      return "MPEG";
    case 0x0055:
      return "MPEG layer 3";
    default:
      return nullptr;
  }
}

std::string FormName(std::string_view form) {
  if (form == "RMID") return "RIFF MIDI music file";
  if (form == "ACON") return "Windows animated cursor";
  if (form == "RDIB") return "RIFF device-independent bitmap";
  if (form == "PAL ") return "RIFF palette file";
  return "RIFF file of form " + TrimRight(form);
}
}  // namespace

std::string Decimal(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out(text);
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out;
}

// Zero bits and negative seconds mean unknown and are left out. For 2, 44100, 16 and 1.5 the line
// is "Stereo, 44100 Hz, 16 bits, 1.5 seconds".
std::string SoundShapeLine(unsigned channels, std::uint32_t rate, unsigned bits, double seconds) {
  std::string line = channels == 1   ? std::string("Mono")
                     : channels == 2 ? std::string("Stereo")
                                     : ZeroPadded(channels, 0) + " channels";
  line += ", " + ZeroPadded(rate, 0) + " Hz";
  if (bits > 0) line += ", " + ZeroPadded(bits, 0) + " bits";
  if (seconds >= 0) line += ", " + Decimal(seconds, 2) + " seconds";
  return line;
}

bool RiffKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  std::string magic = ByteReader(Head).Bytes(0, 4);
  if (HeadCount < FirstChunk) return false;
  // RIFF passes with any form type, RF64 only as WAVE.
  return magic == "RIFF" || (magic == Rf64Magic && ByteReader(Head).Bytes(RiffForm, 4) == "WAVE");
}

void RiffKind::Describe() {
  std::string form = ByteReader(Head).Bytes(RiffForm, 4);
  if (form == "WAVE") {
    DescribeWave();
  } else if (form == "AVI ") {
    DescribeAvi();
  } else {
    Lines[1] = FormName(form);
  }
}

void RiffKind::DescribeWave() {
  bool rf64 = ByteReader(Head).Bytes(0, 4) == Rf64Magic;
  Lines[1] = rf64 ? "RF64 WAVE sound file" : "WAVE sound file";
  host::InputFile file;
  if (!OpenFile(file)) return;
  // Zero-filled, so that fields past the end of a short format chunk read as 0.
  std::uint8_t format[FormatRead] = {};
  bool haveFormat = false;
  bool haveData = false;
  std::uint64_t dataSize = 0;
  std::uint64_t ds64DataSize = 0;
  bool haveDs64 = false;
  std::int64_t position = FirstChunk;
  // The walk stops at the data chunk, so a format or ds64 chunk counts only when it comes before
  // the data.
  for (int chunk = 0; chunk < MaxChunks && !haveData; ++chunk) {
    std::uint8_t header[ChunkHeaderSize];
    if (file.ReadAt(position, header, sizeof header) != static_cast<long>(sizeof header)) break;
    ByteReader fields(header, sizeof header);
    std::string id = fields.Bytes(0, 4);
    std::uint32_t size = fields.U32(4);
    if (id == "fmt " && !haveFormat) {
      long got = file.ReadAt(position + ChunkHeaderSize, format,
                             std::min<std::size_t>(size, sizeof format));
      // The fields up to the bit depth must be there, 14 + 2 = 16 bytes; the subtype may be
      // missing.
      haveFormat = got >= static_cast<long>(FormatBits + 2);
    } else if (id == "ds64" && rf64 && !haveDs64) {
      std::uint8_t sizes[Ds64DataSize + 8];
      haveDs64 = file.ReadAt(position + ChunkHeaderSize, sizes, sizeof sizes) ==
                 static_cast<long>(sizeof sizes);
      if (haveDs64) {
        ByteReader ds64(sizes, sizeof sizes);
        // Low word first: a low word of 0 and a high word of 1 give 4294967296 bytes.
        ds64DataSize = (std::uint64_t{ds64.U32(Ds64DataSize + 4)} << 32) | ds64.U32(Ds64DataSize);
      }
    } else if (id == "data") {
      haveData = true;
      dataSize = rf64 && haveDs64 && size == Rf64SizeInDs64 ? ds64DataSize : size;
    }
    // An odd size has a pad byte: a chunk at 12 with size 5 leads to 12 + 8 + 5 + 1 = 26. The sum
    // is 64-bit, so a size near 4 GB can't wrap and send the walk backwards.
    position += ChunkHeaderSize + std::int64_t{size} + (size & 1);
  }
  if (!haveFormat) return;

  ByteReader fields(format, sizeof format);
  std::uint16_t tag = fields.U16(FormatTag);
  if (tag == ExtensibleTag) tag = fields.U16(FormatSubType);  // the GUID's first field
  const char* name = WaveFormatName(tag);
  Lines[1] += ", ";
  Lines[1] += name != nullptr ? std::string(name) : "format " + ZeroPadded(tag, 0);
  std::uint32_t byteRate = fields.U32(FormatByteRate);
  // The -1 makes SoundShapeLine omit the length; 176400 bytes at 88200 a second give 2 seconds.
  double seconds = haveData && byteRate > 0 ? double(dataSize) / byteRate : -1;
  Lines[2] = SoundShapeLine(fields.U16(FormatChannels), fields.U32(FormatRate),
                            fields.U16(FormatBits), seconds);
  Facts.Number("channels", fields.U16(FormatChannels));
  Facts.Number("sample_rate", fields.U32(FormatRate));
  if (fields.U16(FormatBits) > 0) Facts.Number("bits_per_sample", fields.U16(FormatBits));
  // An RF64 size can be any 64-bit value, so the bound keeps the product with 1000 from
  // overflowing. The division drops fractions of a millisecond.
  if (haveData && byteRate > 0 && dataSize <= UINT64_MAX / 1000)
    Facts.Number("duration_ms", dataSize * 1000 / byteRate);
  std::uint16_t blockAlign = fields.U16(FormatBlockAlign);
  // Block alignment is the bytes of one frame over all channels: 176400 bytes in blocks of 4 make
  // 44100 frames.
  if (haveData && blockAlign > 0) Facts.Number("sample_frames", dataSize / blockAlign);
}

void RiffKind::DescribeAvi() {
  Lines[1] = "AVI video file";
  ByteReader header(Head);
  if (header.Bytes(AviList, 4) != "LIST" || header.Bytes(AviListType, 4) != "hdrl" ||
      header.Bytes(AviHeaderId, 4) != "avih" || HeadCount < AviHeight + 4) {
    return;
  }
  Lines[1] += " " + ZeroPadded(header.U32(AviWidth), 0) + "x" +
              ZeroPadded(header.U32(AviHeight), 0) + " with " +
              ZeroPadded(header.U32(AviTotalFrames), 0) + " frames.";
  Facts.Number("width", header.U32(AviWidth));
  Facts.Number("height", header.U32(AviHeight));
  Facts.Number("frames", header.U32(AviTotalFrames));
  std::uint32_t streams = header.U32(AviStreams);
  Lines[2] = ZeroPadded(streams, 0) + (streams == 1 ? " stream" : " streams");
  std::uint32_t microseconds = header.U32(AviMicrosecondsPerFrame);
  // Zero would divide by zero, so the rate is left out; 40000 microseconds a frame give 25 and
  // 33367 give 29.97.
  if (microseconds > 0) {
    Lines[2] += ", " + Decimal(1e6 / microseconds, 2) + " frames per second";
  }
}

}  // namespace sb
