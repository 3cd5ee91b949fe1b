// Raw deflate through zlib, for ZIP's method 8 and the members of a gzip
// file.
#pragma once

#include <cstdint>

#include "decode/decoder.h"
#include "decode/zip_input.h"

// The ZIP decoders' own helpers, apart from the other families' alike.
namespace sb::decode::zip {

// What one deflate stream made: whether it reached its end block, its
// bytes' CRC-32 and their count (all of them, whether or not the output
// took them all).
struct InflateTally {
  // Set by a caller that checks the stream's own CRC-32 (gzip's trailer);
  // others check what reaches their sink, and one CRC of the bytes is enough.
  bool keepCrc = false;
  bool ended = false;
  std::uint32_t crc = 0;
  std::uint64_t made = 0;
};

// Inflates one raw deflate stream from source into out. The bytes after the
// stream stay in source. Ok when the stream ends or the output takes no
// more (tally.ended tells which); otherwise why it stopped.
Outcome InflateRaw(ByteSource& source, Output& out, InflateTally& tally);

}  // namespace sb::decode::zip
