// The methods of HA members: 0 CPY (stored), 1 ASC (LZ77 whose literals,
// lengths and distances are coded arithmetically with adaptive models) and
// 2 HSC (a finite-context model of up to four bytes, coded arithmetically).
// Both share one 16-bit arithmetic decoder, high bit first.
#pragma once

#include <cstdint>

#include "decode/decoder.h"

namespace sb::decode {

inline constexpr std::uint8_t HaCpy = 0;
inline constexpr std::uint8_t HaAsc = 1;
inline constexpr std::uint8_t HaHsc = 2;

// Unsupported, with the method's number, for any other method.
Outcome DecodeHa(std::uint8_t method, PackedInput& in, Output& out);

// Decodes one member and checks its CRC-32: BadCrc where the bytes decoded
// whole but differ from it. A sink that wants no more ends the decoding
// with Ok and no check.
Outcome DecodeHaMember(std::uint8_t method, PackedInput& in, std::uint64_t storedSize,
                       std::uint64_t packedSize, std::uint32_t crc32, Sink& sink,
                       const Limits& limits);

}  // namespace sb::decode
