// The methods of DWC members, by the low four bits of the directory's method
// byte (its high four are flags, 4 a password): 1 DWC's LZW, 2 stored.
//
// DWC's LZW, as deark's notes (modules/misc3.c, src/fmtutil-lzw.c) describe
// it: codes high bit first, 9 bits wide and growing to 14, a width sooner
// than compress (once the next free code reaches the widest code of the
// width); no clearing and no end code, new strings from 256, a full table
// keeping what it has. After every 512 codes, counted from the 256th, comes
// a three-bit control code; 0 is all the notes know of (it does nothing),
// and any other answers Unsupported. No DWC member among the real files
// shows the method: the decoder is checked on generated members only.
//
// DWC's directory keeps a CRC-16 (ARC's) of the member's packed bytes, not of
// its decoded ones.
#pragma once

#include <cstdint>

#include "decode/decoder.h"

namespace sb::decode {

// Decodes one member and checks the CRC of its packed bytes: BadCrc where
// the bytes decoded whole but the packed ones differ from it. Encrypted
// where the password flag is set; Unsupported for a method of neither.
Outcome DecodeDwcMember(unsigned methodByte, PackedInput& in, std::uint64_t storedSize,
                        std::uint64_t packedSize, std::uint16_t packedCrc16, Sink& sink,
                        const Limits& limits);

}  // namespace sb::decode
