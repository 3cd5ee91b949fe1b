// The decoders of the ZIP methods, one a file, for DecodeZipMember and the
// single-stream kinds. Each follows decoder.h: it reads only in and writes
// only out.
#pragma once

#include <cstdint>

#include "decode/decoder.h"

namespace sb::decode {

Outcome DecodeStored(PackedInput& in, Output& out);
Outcome DecodeShrink(PackedInput& in, Output& out);
// factor: 1 to 4, the method less one.
Outcome DecodeReduce(PackedInput& in, Output& out, unsigned factor);
// flags: the general-purpose flags, whose bits 1 and 2 choose the window
// and the number of trees.
Outcome DecodeImplode(PackedInput& in, Output& out, std::uint16_t flags);
Outcome DecodeDeflate(PackedInput& in, Output& out);
Outcome DecodeDeflate64(PackedInput& in, Output& out);
Outcome DecodeZipBzip2(PackedInput& in, Output& out);
// flags: bit 1 tells that the stream ends with an end marker.
Outcome DecodeZipLzma(PackedInput& in, Output& out, std::uint16_t flags,
                      std::uint64_t maxDictionary);
// maxDictionary bounds the window a Zstandard frame, or the dictionary an
// xz stream, may ask for.
Outcome DecodeZipZstd(PackedInput& in, Output& out, std::uint64_t maxDictionary);
Outcome DecodeZipXz(PackedInput& in, Output& out, std::uint64_t maxDictionary);

}  // namespace sb::decode
