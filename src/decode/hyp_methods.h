// The methods of HYP (Hyper) members: stored ("ST") and Hyper's own
// compression ("HP"). A member's check value is a sum over its packed
// bytes (each added, then the sum turned left a bit), so it is checked for
// every member, whether or not its method is decoded.
#pragma once

#include <cstdint>

#include "decode/decoder.h"

namespace sb::decode {

inline constexpr unsigned HypStored = 0;
inline constexpr unsigned HypCompressed = 1;

// Decodes one member and checks the sum of its packed bytes: BadCrc where
// the bytes decoded whole but their sum differs. version is the header's
// (the packer's, two BCD digits). A sink that wants no more ends the
// decoding with Ok and no check.
Outcome DecodeHypMember(unsigned method, unsigned version, PackedInput& in,
                        std::uint64_t storedSize, std::uint64_t packedSize, std::uint32_t checksum,
                        Sink& sink, const Limits& limits);

}  // namespace sb::decode
