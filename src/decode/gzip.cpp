// gzip files: members back to back, each a header, a raw deflate stream and
// the CRC-32 and length (mod 2^32) of what it makes; gzip reads them all
// as one output, and so does this.
#include <algorithm>
#include <string>

#include "decode/deflate.h"
#include "decode/stream_kinds.h"
#include "decode/zip_input.h"

namespace sb::decode {

using namespace zip;

namespace {

constexpr std::uint8_t kId1 = 0x1F;
constexpr std::uint8_t kId2 = 0x8B;
constexpr std::uint8_t kDeflateMethod = 8;
constexpr std::uint8_t kHeaderCrcFlag = 0x02;
constexpr std::uint8_t kExtraFlag = 0x04;
constexpr std::uint8_t kNameFlag = 0x08;
constexpr std::uint8_t kCommentFlag = 0x10;
constexpr std::uint8_t kReservedFlags = 0xE0;
constexpr std::size_t kFixedHeader = 10;
constexpr std::size_t kTrailer = 8;

std::uint32_t Le32(const std::uint8_t* bytes) {
  // Lowest byte first: 78 56 34 12 is 0x12345678. The top byte is made unsigned before the shift,
  // as a value of 0x80 or more would not fit a signed int there.
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Skips a zero-terminated field; false when the input ends inside it.
bool SkipText(ByteSource& source) {
  for (;;) {
    std::span<const std::uint8_t> held = source.Available();
    if (held.empty()) return false;
    auto zero = std::find(held.begin(), held.end(), std::uint8_t{0});
    if (zero != held.end()) {
      // The added 1 takes the zero as well, so the next field starts right after it.
      source.Consume(static_cast<std::size_t>(zero - held.begin()) + 1);
      return true;
    }
    source.Consume(held.size());
  }
}

// Reads a member's header up to its deflate stream.
Outcome ReadHeader(ByteSource& source, const Output& out) {
  std::uint8_t header[kFixedHeader];
  if (!source.Bytes(header, sizeof header)) return CutShortAt(out);
  if (header[0] != kId1 || header[1] != kId2) return Failed(Result::Damaged, "no gzip header", out);
  if (header[2] != kDeflateMethod) {
    return Failed(Result::Unsupported, "gzip method " + std::to_string(header[2]), out);
  }
  const std::uint8_t flags = header[3];
  if (flags & kReservedFlags) return Failed(Result::Damaged, "gzip flags that are reserved", out);
  // The optional fields follow in this fixed order, and each one present has to be passed over:
  // the deflate stream starts right after the last of them.
  if (flags & kExtraFlag) {
    std::uint8_t length[2];
    if (!source.Bytes(length, 2)) return CutShortAt(out);
    // Low byte first, so 04 01 skips 260 bytes; the loop is needed as the field may be longer than
    // what the source holds at once.
    std::size_t skip = length[0] | (length[1] << 8);
    while (skip > 0) {
      std::span<const std::uint8_t> held = source.Available();
      if (held.empty()) return CutShortAt(out);
      std::size_t n = std::min(skip, held.size());
      source.Consume(n);
      skip -= n;
    }
  }
  if ((flags & kNameFlag) && !SkipText(source)) return CutShortAt(out);
  if ((flags & kCommentFlag) && !SkipText(source)) return CutShortAt(out);
  std::uint8_t headerCrc[2];
  if ((flags & kHeaderCrcFlag) && !source.Bytes(headerCrc, 2)) return CutShortAt(out);
  return Outcome{Result::Ok, "", out.Written()};
}

}  // namespace

Outcome DecodeGzip(PackedInput& in, std::uint64_t packedSize, Sink& sink, const Limits& limits) {
  // One output and one source serve all the members, so each member starts where the trailer
  // before it ended and its bytes run on from the last.
  Output out(sink, kNoStoredSize, packedSize, limits);
  ByteSource source(in);
  for (unsigned member = 1;; ++member) {
    if (member > 1) {
      // Peek leaves the two bytes in place for ReadHeader to read again. An empty answer is the
      // regular end here, while an input empty from the start is cut short in ReadHeader.
      std::span<const std::uint8_t> next = source.Peek(2);
      if (next.empty()) return out.Stop();
      // gzip passes over what follows the last member, with a warning.
      if (next.size() < 2 || next[0] != kId1 || next[1] != kId2) {
        Outcome outcome = out.Stop();
        outcome.detail = "bytes after the last gzip member, passed over";
        return outcome;
      }
    }
    Outcome header = ReadHeader(source, out);
    if (header.result != Result::Ok) return header;
    // A new tally for each member, since the trailer's CRC and length cover that member alone.
    InflateTally tally;
    tally.keepCrc = true;
    Outcome outcome = InflateRaw(source, out, tally);
    // Until the deflate stream has ended, the source does not stand at a trailer, even if the
    // result is Ok.
    if (outcome.result != Result::Ok || !tally.ended) return outcome;
    std::uint8_t trailer[kTrailer];
    if (!source.Bytes(trailer, sizeof trailer)) return CutShortAt(out);
    if (Le32(trailer) != tally.crc) {
      return Failed(Result::BadCrc,
                    "gzip member " + std::to_string(member) + ": its CRC-32 differs", out);
    }
    // The cast drops the high bits, so 4294967301 bytes made match a stored length of 5.
    if (Le32(trailer + 4) != static_cast<std::uint32_t>(tally.made)) {
      return Failed(Result::BadCrc,
                    "gzip member " + std::to_string(member) + ": its length differs", out);
    }
  }
}

}  // namespace sb::decode
