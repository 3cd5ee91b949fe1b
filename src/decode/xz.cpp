// LZMA through liblzma: ZIP's method 14 (a raw LZMA stream after ZIP's own
// header), and ZIP's method 95 and .xz files (liblzma's stream decoder,
// which checks the check each stream names).
#include <lzma.h>

#include <algorithm>
#include <memory>
#include <string>

#include "decode/stream_kinds.h"
#include "decode/zip_input.h"
#include "decode/zip_methods.h"

namespace sb::decode {

using namespace zip;

namespace {

constexpr std::size_t kOutBlock = 64 * 1024;
constexpr std::uint16_t kEndMarkerFlag = 0x0002;
// ZIP's header: the LZMA SDK's version (2 bytes), the length of the
// properties (2 bytes), then the properties: lc, lp and pb in one byte and
// the dictionary size in four.
constexpr std::size_t kZipHeader = 4;
constexpr std::size_t kProperties = 5;
constexpr unsigned kPackedPropertiesEnd = 9 * 5 * 5;  // lc up to 8, lp and pb up to 4
// The state and the tables besides the dictionary, far above what liblzma
// needs for them.
constexpr std::uint64_t kDecoderOverhead = std::uint64_t{8} << 20;

struct LzmaStream {
  lzma_stream stream = LZMA_STREAM_INIT;
  ~LzmaStream() { lzma_end(&stream); }
};

std::string MiB(std::uint64_t bytes) {
  return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

// Runs an initialised decoder over the rest of source; ended tells that it
// reached the stream's end.
Outcome Run(LzmaStream& lz, ByteSource& source, Output& out, bool& ended) {
  ended = false;
  auto block = std::make_unique<std::uint8_t[]>(kOutBlock);
  for (;;) {
    std::span<const std::uint8_t> held = source.Available();
    lz.stream.next_in = held.data();
    lz.stream.avail_in = held.size();
    lz.stream.next_out = block.get();
    lz.stream.avail_out = kOutBlock;
    // FINISH once nothing is left, so that a decoder of concatenated
    // streams tells the end from a cut.
    lzma_ret status = lzma_code(&lz.stream, held.empty() ? LZMA_FINISH : LZMA_RUN);
    source.Consume(held.size() - lz.stream.avail_in);
    std::size_t made = kOutBlock - lz.stream.avail_out;
    if (made > 0 && !out.Put(std::span<const std::uint8_t>(block.get(), made))) {
      return out.Stop();
    }
    switch (status) {
      case LZMA_OK:
        if (held.empty() && made == 0) return CutShortAt(out);
        break;
      case LZMA_STREAM_END:
        ended = true;
        return out.Stop();
      case LZMA_BUF_ERROR:
        return CutShortAt(out);
      case LZMA_MEMLIMIT_ERROR:
      case LZMA_MEM_ERROR:
        return Failed(Result::OverLimit, "an LZMA dictionary over the limit", out);
      case LZMA_OPTIONS_ERROR:
        return Failed(Result::Unsupported, "LZMA options no decoder reads", out);
      case LZMA_FORMAT_ERROR:
        return Failed(Result::Damaged, "no xz stream", out);
      default:
        return Failed(Result::Damaged, "damaged LZMA data (or a check that differs)", out);
    }
  }
}

}  // namespace

Outcome DecodeZipLzma(PackedInput& in, Output& out, std::uint16_t flags,
                      std::uint64_t maxDictionary) {
  ByteSource source(in);
  std::uint8_t header[kZipHeader];
  if (!source.Bytes(header, sizeof header)) return CutShortAt(out);
  const unsigned propertiesLength = header[2] | (header[3] << 8);
  if (propertiesLength != kProperties) {
    return Failed(Result::Damaged,
                  "LZMA properties of " + std::to_string(propertiesLength) + " bytes", out);
  }
  std::uint8_t properties[kProperties];
  if (!source.Bytes(properties, sizeof properties)) return CutShortAt(out);
  // lc, lp and pb as (pb * 5 + lp) * 9 + lc.
  const unsigned packed = properties[0];
  if (packed >= kPackedPropertiesEnd)
    return Failed(Result::Damaged, "LZMA properties out of range", out);
  lzma_options_lzma options{};
  options.lc = packed % 9;
  options.lp = (packed / 9) % 5;
  options.pb = packed / 45;
  std::uint32_t dictionary = properties[1] | (properties[2] << 8) | (properties[3] << 16) |
                             (static_cast<std::uint32_t>(properties[4]) << 24);
  if (dictionary > maxDictionary) {
    return Failed(Result::OverLimit,
                  "an LZMA dictionary of " + MiB(dictionary) + ", over the limit", out);
  }
  // No match reaches further back than the member is long: a dictionary
  // the member's size is enough, however large the header asks.
  options.dict_size = static_cast<std::uint32_t>(std::max<std::uint64_t>(
      LZMA_DICT_SIZE_MIN, std::min<std::uint64_t>(dictionary, out.StoredSize())));
  lzma_filter filters[2] = {};
#ifdef LZMA_FILTER_LZMA1EXT
  // The member's size tells where it ends; the flag tells that an end marker
  // may come there (or before).
  filters[0].id = LZMA_FILTER_LZMA1EXT;
  options.ext_flags = (flags & kEndMarkerFlag) ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  options.ext_size_low = static_cast<std::uint32_t>(out.StoredSize());
  options.ext_size_high = static_cast<std::uint32_t>(out.StoredSize() >> 32);
#else
  (void)flags;
  filters[0].id = LZMA_FILTER_LZMA1;
#endif
  filters[0].options = &options;
  filters[1].id = LZMA_VLI_UNKNOWN;
  LzmaStream lz;
  lzma_ret status = lzma_raw_decoder(&lz.stream, filters);
  if (status == LZMA_MEM_ERROR)
    return Failed(Result::OverLimit, "no memory for the LZMA dictionary", out);
  if (status != LZMA_OK) return Failed(Result::Damaged, "LZMA properties no decoder takes", out);
  bool ended = false;
  Outcome outcome = Run(lz, source, out, ended);
  if (outcome.result == Result::Ok && ended && !out.Done()) {
    return Failed(Result::Damaged, "the LZMA stream ends before its stored size", out);
  }
  return outcome;
}

Outcome DecodeZipXz(PackedInput& in, Output& out, std::uint64_t maxDictionary) {
  ByteSource source(in);
  LzmaStream lz;
  // One stream, as ZIP's method 95 holds: what follows it is not the
  // member's.
  lzma_ret status = lzma_stream_decoder(&lz.stream, maxDictionary + kDecoderOverhead, 0);
  if (status != LZMA_OK) return Failed(Result::OverLimit, "no memory for the xz decoder", out);
  bool ended = false;
  Outcome outcome = Run(lz, source, out, ended);
  if (outcome.result == Result::Ok && ended && !out.Done()) {
    return Failed(Result::Damaged, "the xz stream ends before its stored size", out);
  }
  return outcome;
}

Outcome DecodeXz(PackedInput& in, std::uint64_t packedSize, Sink& sink, const Limits& limits) {
  Output out(sink, kNoStoredSize, packedSize, limits);
  ByteSource source(in);
  LzmaStream lz;
  lzma_ret status =
      lzma_stream_decoder(&lz.stream, limits.maxDictionary + kDecoderOverhead, LZMA_CONCATENATED);
  if (status != LZMA_OK) return Failed(Result::OverLimit, "no memory for the xz decoder", out);
  bool ended = false;
  Outcome outcome = Run(lz, source, out, ended);
  return outcome;
}

}  // namespace sb::decode
