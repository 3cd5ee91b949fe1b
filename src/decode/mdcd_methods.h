// The methods of MDCD members: 0 stored, 1 the LZW that ZOO's method 1 is
// (compress's codes, 9 to 13 bits, 256 clearing the table, 257 ending the
// codes). MDCD checks a member by the CRC-16 of XMODEM (polynomial 1021h
// high bit first, preset 0) of its decoded bytes.
#pragma once

#include <cstdint>
#include <span>

#include "decode/decoder.h"

namespace sb::decode {

// XMODEM's CRC-16 (polynomial 1021h high bit first, preset 0, not
// inverted) of crc's bytes followed by bytes: MDCD's and the LBR
// directory's check.
std::uint16_t XmodemCrc16(std::uint16_t crc, std::span<const std::uint8_t> bytes);

// Decodes one member and checks its CRC: BadCrc where the bytes decoded
// whole but differ from it. MDCD itself never checked a stored member, and
// some files keep 0 as a stored member's CRC: that one is taken unchecked.
// Unsupported, with the method's name, for any other method.
Outcome DecodeMdcdMember(unsigned method, PackedInput& in, std::uint64_t storedSize,
                         std::uint64_t packedSize, std::uint16_t crc16, Sink& sink,
                         const Limits& limits);

}  // namespace sb::decode
