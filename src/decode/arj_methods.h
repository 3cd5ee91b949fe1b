// The methods of ARJ members: 0 stored, 1 to 3 the LZSS and static Huffman
// blocks that ARJ shares with LHA's -lh6- (in a window of its own size), and
// 4, ARJ's fast mode, whose lengths and distances come in codes of their own.
#pragma once

#include <cstdint>

#include "decode/decoder.h"

namespace sb::decode {

// Decodes with the method's decoder; Unsupported, with the method's name as
// its detail, for any other method.
Outcome DecodeArj(std::uint8_t method, PackedInput& in, Output& out);

// Decodes one member and checks its CRC-32: BadCrc where the bytes decoded
// whole but differ from it. A sink that wants no more ends the decoding
// with Ok and no check. An encrypted member is the caller's to refuse.
Outcome DecodeArjMember(std::uint8_t method, PackedInput& in, std::uint64_t storedSize,
                        std::uint64_t packedSize, std::uint32_t crc32, Sink& sink,
                        const Limits& limits);

}  // namespace sb::decode
