// Zstandard through libzstd: ZIP's method 93 is one or more zstd frames,
// back to back, as the zstd program writes them.
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <string>

#include "decode/zip_input.h"
#include "decode/zip_methods.h"

namespace sb::decode {

using namespace zip;

namespace {

constexpr std::size_t kOutBlock = 64 * 1024;

struct ZstdContext {
  ZSTD_DCtx* context = ZSTD_createDCtx();
  ~ZstdContext() { ZSTD_freeDCtx(context); }
};

// The largest window a frame may ask for, as a power of two: libzstd
// refuses a larger one before it allocates anything.
int WindowLogMax(std::uint64_t maxDictionary) {
  const ZSTD_bounds bounds = ZSTD_dParam_getBounds(ZSTD_d_windowLogMax);
  const int wanted = maxDictionary == 0 ? 0 : std::bit_width(maxDictionary) - 1;
  return std::clamp(wanted, bounds.lowerBound, bounds.upperBound);
}

Outcome ZstdFailed(std::size_t code, Output& out) {
  switch (ZSTD_getErrorCode(code)) {
    case ZSTD_error_frameParameter_windowTooLarge:
      return Failed(Result::OverLimit, "a Zstandard window over the limit", out);
    case ZSTD_error_memory_allocation:
      return Failed(Result::OverLimit, "no memory for the Zstandard window", out);
    case ZSTD_error_prefix_unknown:
      return Failed(Result::Damaged, "no Zstandard frame", out);
    case ZSTD_error_dictionary_wrong:
      // A frame that names a dictionary: ZIP has no place to keep one.
      return Failed(Result::Unsupported, "a Zstandard frame that needs a dictionary", out);
    default:
      return Failed(Result::Damaged, "damaged Zstandard data (or a checksum that differs)", out);
  }
}

}  // namespace

Outcome DecodeZipZstd(PackedInput& in, Output& out, std::uint64_t maxDictionary) {
  ZstdContext zstd;
  if (zstd.context == nullptr) return Failed(Result::OverLimit, "no memory for Zstandard", out);
  const std::size_t set =
      ZSTD_DCtx_setParameter(zstd.context, ZSTD_d_windowLogMax, WindowLogMax(maxDictionary));
  if (ZSTD_isError(set)) return Failed(Result::OverLimit, "no Zstandard window limit", out);
  ByteSource source(in);
  auto block = std::make_unique<std::uint8_t[]>(kOutBlock);
  for (;;) {
    std::span<const std::uint8_t> held = source.Available();
    ZSTD_inBuffer input{held.data(), held.size(), 0};
    ZSTD_outBuffer output{block.get(), kOutBlock, 0};
    const std::size_t status = ZSTD_decompressStream(zstd.context, &output, &input);
    source.Consume(input.pos);
    if (output.pos > 0 && !out.Put(std::span<const std::uint8_t>(block.get(), output.pos))) {
      return out.Stop();
    }
    if (ZSTD_isError(status)) return ZstdFailed(status, out);
    if (status == 0) {
      // A frame has ended and all of it is out. Another may follow, as
      // zstd writes for several inputs; with none, the member is short.
      if (out.Done()) return out.Stop();
      if (source.Available().empty()) {
        return Failed(Result::Damaged, "the Zstandard data ends before its stored size", out);
      }
      continue;
    }
    if (held.empty() && output.pos == 0) return CutShortAt(out);
  }
}

}  // namespace sb::decode
