/*
 * Turns a ZIP member's method number into a call of the matching decoder and judges what comes
 * back. The decoder writes to an Output laid over a CRC sink, which in turn wraps the caller's
 * sink, so the CRC-32 is gathered while the bytes go by. The method's name is then put before the
 * decoder's detail, and the CRC is compared last, once the decoder has returned.
 */
#include "decode/zip_decode.h"

#include <memory>
#include <string>

#include "decode/ppmd_i.h"
#include "decode/zip_input.h"
#include "decode/zip_methods.h"

namespace sb::decode {

using namespace zip;

namespace {

constexpr std::uint16_t kEncryptedFlag = 0x0001;

enum Method : unsigned {
  kStored = 0,
  kShrunk = 1,
  kReducedFirst = 2,
  kReducedLast = 5,
  kImploded = 6,
  kDeflated = 8,
  kDeflate64 = 9,
  kBzip2 = 12,
  kLzma = 14,
  kZstandard = 93,
  kXz = 95,
  kPpmd = 98,
};

}  // namespace

// DecodeZipMember asks for the name before it picks a decoder, so an encrypted member of a method
// not listed here is reported as "unknown, encrypted".
std::string_view ZipMethodName(unsigned method) {
  switch (method) {
    case kStored:
      return "stored";
    case kShrunk:
      return "shrink";
    case 2:
    case 3:
    case 4:
    case 5:
      return "reduce";
    case kImploded:
      return "implode";
    case kDeflated:
      return "deflate";
    case kDeflate64:
      return "deflate64";
    case kBzip2:
      return "bzip2";
    case kLzma:
      return "LZMA";
    case kZstandard:
      return "Zstandard";
    case kXz:
      return "XZ";
    case kPpmd:
      return "PPMd";
    default:
      return "unknown";
  }
}

Outcome DecodeStored(PackedInput& in, Output& out) {
  ByteSource source(in);
  while (!out.Done()) {
    std::span<const std::uint8_t> held = source.Available();
    if (held.empty()) return CutShortAt(out);
    // Consuming only moves the source's position: held stays valid for Put until the next call of
    // Available.
    source.Consume(held.size());
    if (!out.Put(held)) break;
  }
  return out.Stop();
}

Outcome DecodeZipMember(unsigned method, std::uint16_t flags, PackedInput& in,
                        std::uint64_t storedSize, std::uint64_t packedSize, std::uint32_t crc32,
                        Sink& sink, const Limits& limits) {
  const std::string name(ZipMethodName(method));
  // Tested before a decoder is picked, so no packed byte is read and the sink gets nothing.
  if (flags & kEncryptedFlag) return Outcome{Result::Encrypted, name + ", encrypted", 0};
  CrcSink crc(CrcSink::Kind::Crc32, sink);
  Output out(crc, storedSize, packedSize, limits);
  Outcome outcome;
  if (method == kStored) {
    outcome = DecodeStored(in, out);
  } else if (method == kShrunk) {
    outcome = DecodeShrink(in, out);
  } else if (method >= kReducedFirst && method <= kReducedLast) {
    outcome = DecodeReduce(in, out, method - 1);
  } else if (method == kImploded) {
    outcome = DecodeImplode(in, out, flags);
  } else if (method == kDeflated) {
    outcome = DecodeDeflate(in, out);
  } else if (method == kDeflate64) {
    outcome = DecodeDeflate64(in, out);
  } else if (method == kBzip2) {
    outcome = DecodeZipBzip2(in, out);
  } else if (method == kLzma) {
    outcome = DecodeZipLzma(in, out, flags, limits.maxDictionary);
  } else if (method == kZstandard) {
    outcome = DecodeZipZstd(in, out, limits.maxDictionary);
  } else if (method == kXz) {
    outcome = DecodeZipXz(in, out, limits.maxDictionary);
  } else if (method == kPpmd) {
    outcome = DecodeZipPpmd(in, out, limits.maxDictionary);
  } else {
    return Outcome{Result::Unsupported, "ZIP method " + std::to_string(method), 0};
  }
  // A decoder that gives no detail leaves the name alone; otherwise the two are joined, as in
  // "stored: the packed data ends early".
  if (outcome.detail.empty()) {
    outcome.detail = name;
  } else {
    outcome.detail = name + ": " + outcome.detail;
  }
  // A member cut off by the sink is not whole, so its CRC tells nothing.
  if (outcome.result == Result::Ok && out.Written() == storedSize && crc.Value() != crc32) {
    // Reached only from Ok, so a decoder's own failure is kept and not turned into BadCrc.
    outcome.result = Result::BadCrc;
    outcome.detail = name + ": the CRC-32 differs";
  }
  return outcome;
}

}  // namespace sb::decode
