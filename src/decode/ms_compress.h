// The methods of the single files that MS-DOS COMPRESS.EXE and its later
// forms made (FILE.EX_): SZDD's LZSS, and KWAJ's stored, XOR, LZSS,
// LZ+Huffman and MSZIP. Neither header keeps a check value.
#pragma once

#include <cstdint>

#include "decode/decoder.h"

namespace sb::decode {

// KWAJ's method numbers, and SZDD's one method, which differs from KWAJ's
// LZSS only where its window starts.
inline constexpr unsigned KwajStored = 0;
inline constexpr unsigned KwajXor = 1;
inline constexpr unsigned KwajLzss = 2;
inline constexpr unsigned KwajLzHuffman = 3;
inline constexpr unsigned KwajMsZip = 4;
inline constexpr unsigned SzddLzss = 0x100;

// Decodes one file's packed bytes. Where the header keeps no size
// (sizeKnown false) the decoding ends Ok with the packed bytes, within the
// limits.
Outcome DecodeMsCompressed(unsigned method, PackedInput& in, std::uint64_t storedSize,
                           bool sizeKnown, std::uint64_t packedSize, Sink& sink,
                           const Limits& limits);

}  // namespace sb::decode
