// The methods of ARC and PAK members, by the method byte of their header:
// 1 and 2 stored, 3 packed (the runs of 0x90 alone), 4 squeezed (SQ's
// Huffman code, then runs), 5 to 7 crunched (fixed 12-bit LZW whose codes a
// hash places; 6 and 7 with runs, 7 with a faster hash), 8 crunched (the
// growing LZW of compress, then runs), 9 squashed (the same LZW to 13 bits,
// no runs), and PAK's 10 (crushed) and 11 (distilled) of pak_methods.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "decode/decoder.h"

namespace sb::decode {

// Decodes with the method's decoder; Unsupported, with the method's name as
// its detail, for any other method.
//
// ARC's password (arc -g) leaves no mark in the header: it garbles the
// packed bytes. Only a method 8 member shows it for sure, by its first byte,
// and is Encrypted then; a garbled member of another method decodes to
// something that fails its CRC. PAK's own encryption is the caller's to
// refuse.
Outcome DecodeArc(unsigned method, PackedInput& in, Output& out);

// Decodes one member and checks its CRC-16: BadCrc where the bytes decoded
// whole but differ from it. A sink that wants no more ends the decoding
// with Ok and no check.
Outcome DecodeArcMember(unsigned method, PackedInput& in, std::uint64_t storedSize,
                        std::uint64_t packedSize, std::uint16_t crc16, Sink& sink,
                        const Limits& limits);

// What ARC's and ZOO's members share: the decoding through an Output of the
// stored size, and the CRC-16 (ARC's and LHA's) of what it made.
Outcome DecodeWithCrc16(const std::function<Outcome(Output&)>& decode, std::string_view name,
                        std::uint64_t storedSize, std::uint64_t packedSize, std::uint16_t crc16,
                        Sink& sink, const Limits& limits);

}  // namespace sb::decode
