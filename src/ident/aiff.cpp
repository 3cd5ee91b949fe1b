#include "ident/aiff.h"

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "common/byte_reader.h"
#include "common/helpers.h"
#include "host/file.h"
#include "ident/iff_chunks.h"
#include "ident/riff.h"

namespace sb {

namespace {
// The common chunk, big-endian: channels, sample frames, bits per sample,
// the rate; AIFF-C adds its compression type and a name of it.
constexpr std::size_t Channels = 0;
constexpr std::size_t Frames = 2;
constexpr std::size_t SampleSize = 6;
constexpr std::size_t SampleRate = 8;
constexpr std::size_t CompressionType = 18;
constexpr std::size_t PlainSize = 18;
// The four characters of the compression type end here; the name after them is not read.
constexpr std::size_t CompressedSize = 22;

constexpr std::uint16_t ExponentBias = 16383;
constexpr std::uint16_t ExponentMask = 0x7FFF;

struct CompressionRow {
  std::string_view type;
  const char* text;
};
constexpr CompressionRow Compressions[] = {
    {"NONE", "not compressed"},
    {"twos", "not compressed"},
    {"sowt", "little-endian PCM"},
    {"raw ", "unsigned PCM"},
    {"in24", "24-bit PCM"},
    {"in32", "32-bit PCM"},
    {"fl32", "32-bit float"},
    {"FL32", "32-bit float"},
    {"fl64", "64-bit float"},
    {"FL64", "64-bit float"},
    {"ulaw", "mu-law"},
    {"ULAW", "mu-law"},
    {"alaw", "A-law"},
    {"ALAW", "A-law"},
    {"ima4", "IMA ADPCM"},
    {"MAC3", "MACE 3:1"},
    {"MAC6", "MACE 6:1"},
    {"GSM ", "GSM 6.10"},
    {"Qclp", "Qualcomm PureVoice"},
    {"QDM2", "QDesign Music 2"},
};

std::string CompressionText(const std::string& type) {
  for (const CompressionRow& row : Compressions) {
    if (row.type == type) return row.text;
  }
  std::string shown;
  for (char c : type) shown += static_cast<unsigned char>(c) < 32 ? '?' : c;
  return "compression " + TrimRight(shown);
}
}  // namespace

std::optional<ExtendedRate> DecodeExtendedRate(std::span<const std::uint8_t, 10> bytes) {
  ByteReader fields(bytes.data(), bytes.size());
  std::uint16_t signAndExponent = fields.U16BE(0);
  std::uint64_t mantissa = (std::uint64_t{fields.U32BE(2)} << 32) | std::uint64_t{fields.U32BE(6)};
  // A clear top bit means that the mantissa is not normalised, which also rejects a stored zero.
  if ((signAndExponent & 0x8000) != 0 || (signAndExponent & ExponentMask) == ExponentMask ||
      (mantissa >> 63) == 0) {
    return std::nullopt;
  }
  int exponent = (signAndExponent & ExponentMask) - ExponentBias;
  // The integer bit times 2 to the exponent: 1 Hz at 0, 2^32 at 32.
  if (exponent < 0 || exponent > 31) return std::nullopt;
  // For 44100 Hz the stored exponent is 16398 and the mantissa 0xAC44000000000000: exponent
  // becomes 15, shift 48, and the mantissa shifted down gives 0xAC44, or 44100, with no fraction.
  unsigned shift = 63 - static_cast<unsigned>(exponent);  // 32 to 63
  std::uint64_t whole = mantissa >> shift;
  std::uint64_t fraction = mantissa & ((std::uint64_t{1} << shift) - 1);
  std::uint64_t rounded = whole + (fraction >= (std::uint64_t{1} << (shift - 1)) ? 1 : 0);
  // Rounding can carry past 32 bits: at exponent 31, a whole part of 0xFFFFFFFF with a fraction of
  // one half becomes 2^32.
  if (rounded > 0xFFFFFFFFu) return std::nullopt;
  ExtendedRate rate;
  rate.Hz = std::ldexp(static_cast<double>(mantissa), exponent - 63);
  rate.Rounded = static_cast<std::uint32_t>(rounded);
  return rate;
}

bool AiffKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ByteReader header(Head);
  std::string type = header.Bytes(IffFormType, 4);
  return HeadCount >= IffFirstChunk && header.Bytes(0, 4) == "FORM" &&
         (type == "AIFF" || type == "AIFC");
}

void AiffKind::Describe() {
  bool compressed = ByteReader(Head).Bytes(IffFormType, 4) == "AIFC";
  Lines[1] = compressed ? "AIFF-C sound file" : "AIFF sound file";
  host::InputFile file;
  if (!OpenFile(file)) return;
  std::array<std::uint8_t, CompressedSize> common{};
  bool haveCommon = false;
  WalkIffChunks(file, [&](const std::string& id, std::int64_t at, std::uint32_t size) {
    if (id != "COMM") return true;
    std::size_t need = compressed ? CompressedSize : PlainSize;
    haveCommon = size >= need && file.ReadAt(at, common.data(), need) == static_cast<long>(need);
    return false;
  });
  if (!haveCommon) return;

  ByteReader fields(common.data(), common.size());
  if (compressed) Lines[1] += ", " + CompressionText(fields.Bytes(CompressionType, 4));
  std::uint16_t channels = fields.U16BE(Channels);
  std::uint32_t frames = fields.U32BE(Frames);
  std::uint16_t bits = fields.U16BE(SampleSize);
  std::optional<ExtendedRate> rate =
      DecodeExtendedRate(std::span<const std::uint8_t, 10>(common.data() + SampleRate, 10));
  double seconds = rate ? frames / rate->Hz : 0;
  Facts.Number("channels", channels);
  if (rate) Facts.Number("sample_rate", rate->Rounded);
  Facts.Number("bits_per_sample", bits);
  if (rate) Facts.Number("duration_ms", static_cast<std::uint64_t>(std::llround(seconds * 1000)));
  Facts.Number("sample_frames", frames);
  if (!rate) {
    std::string shape = SoundShapeLine(channels, 0, bits, -1);
    shape.replace(shape.find(", 0 Hz"), 6, ", no valid rate");
    Lines[2] = shape;
    return;
  }
  Lines[2] = SoundShapeLine(channels, rate->Rounded, bits, seconds);
}

}  // namespace sb
