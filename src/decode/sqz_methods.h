// The methods of SQZ (Squeeze It) members: 0 stored, 1 to 4 LZ77 in a 32 KB
// window with blocks of static Huffman codes, in the manner of -lh5- but
// with more codes. Methods 1 and 2 code a length by its own symbol (the
// longest with one bit more), 3 and 4 by a base and extra bits; 1 and 3 code
// a distance by its bit count, 2 and 4 by a table of bases.
#pragma once

#include <cstdint>

#include "decode/decoder.h"

namespace sb::decode {

// Unsupported, with the method's number, for a method past 4.
Outcome DecodeSqz(std::uint8_t method, PackedInput& in, Output& out);

// Decodes one member and checks its CRC-32: BadCrc where the bytes decoded
// whole but differ from it. A sink that wants no more ends the decoding
// with Ok and no check.
Outcome DecodeSqzMember(std::uint8_t method, PackedInput& in, std::uint64_t storedSize,
                        std::uint64_t packedSize, std::uint32_t crc32, Sink& sink,
                        const Limits& limits);

}  // namespace sb::decode
