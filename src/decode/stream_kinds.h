// Files that are one compressed stream: gzip (every member), bzip2 (every
// stream) and xz. They carry no stored size, so the limits alone bound what
// they make; packedSize, the file's size, bounds the ratio. Each checks the
// kind's own check value: gzip's CRC-32 and ISIZE here (BadCrc when they
// differ), bzip2's and xz's in their libraries (Damaged, which they do not
// tell apart from other damage).
#pragma once

#include <cstdint>

#include "decode/decoder.h"

namespace sb::decode {

Outcome DecodeGzip(PackedInput& in, std::uint64_t packedSize, Sink& sink, const Limits& limits);
Outcome DecodeBzip2(PackedInput& in, std::uint64_t packedSize, Sink& sink, const Limits& limits);
Outcome DecodeXz(PackedInput& in, std::uint64_t packedSize, Sink& sink, const Limits& limits);

// The stored size given to Output for a kind that has none.
inline constexpr std::uint64_t kNoStoredSize = ~std::uint64_t{0};

}  // namespace sb::decode
