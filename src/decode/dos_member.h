// What the decoders of the smaller DOS archivers (SQZ, HYP, HA, PMarc)
// share: the copy of a stored member, the form of their details and the
// check of a member's CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "decode/decoder.h"

namespace sb::decode {

// The bytes of a stored member, as they are; name goes into the details.
Outcome CopyStoredBytes(PackedInput& in, Output& out, std::string_view name);

// "name: what", the form of every detail.
std::string DosDetail(std::string_view name, std::string_view what);

inline constexpr std::string_view EndsEarly = "the packed bytes end before the stored size";

// A decoding of one method, as decoder.h describes it.
using MethodDecoder = Outcome (*)(PackedInput& in, Output& out);

// Decodes with decode and checks the CRC-32 of what it made: BadCrc where
// the bytes decoded whole but differ. A sink that wants no more ends the
// decoding with Ok and no check.
Outcome DecodeCrc32Checked(MethodDecoder decode, std::string_view name, PackedInput& in,
                           std::uint64_t storedSize, std::uint64_t packedSize, std::uint32_t crc32,
                           Sink& sink, const Limits& limits);

}  // namespace sb::decode
