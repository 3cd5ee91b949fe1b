// The methods of ZOO members: 0 stored, 1 the growing LZW of compress (9 to
// 13 bits, 256 clearing the table, 257 ending the codes), 2 LHA's -lh5-.
#pragma once

#include <cstdint>

#include "decode/decoder.h"

namespace sb::decode {

// Decodes with the method's decoder; Unsupported, with the method's name as
// its detail, for any other method.
Outcome DecodeZoo(unsigned method, PackedInput& in, Output& out);

// Decodes one member and checks its CRC-16 (ARC's): BadCrc where the bytes
// decoded whole but differ from it. A sink that wants no more ends the
// decoding with Ok and no check.
Outcome DecodeZooMember(unsigned method, PackedInput& in, std::uint64_t storedSize,
                        std::uint64_t packedSize, std::uint16_t crc16, Sink& sink,
                        const Limits& limits);

}  // namespace sb::decode
