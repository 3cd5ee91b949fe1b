// Decoding one ZIP member's packed bytes by its method.
#pragma once

#include <cstdint>
#include <string_view>

#include "decode/decoder.h"

namespace sb::decode {

// Picks the method's decoder, and checks the member's CRC-32 when it has
// decoded the whole member: BadCrc when it differs. Encrypted members
// (flags bit 0) are never decoded.
Outcome DecodeZipMember(unsigned method, std::uint16_t flags, PackedInput& in,
                        std::uint64_t storedSize, std::uint64_t packedSize, std::uint32_t crc32,
                        Sink& sink, const Limits& limits);

// The method's name in an outcome's detail: "deflate", "implode", ...
std::string_view ZipMethodName(unsigned method);

}  // namespace sb::decode
