// The packed files of CP/M and early DOS: SQ's squeezed files (76 FF, and
// SQ2's FA FF), CRUNCH's (76 FE, the LZW of its versions 1 and 2) and
// CrLZH's (76 FD), each one file under a header of its own, often members of
// an LBR library. SQ's Huffman stage is also ARC's method 4.
#pragma once

#include <cstdint>
#include <string_view>

#include "decode/decoder.h"
#include "decode/rle90.h"
#include "decode/zip_input.h"

namespace sb::decode {

// SQ's Huffman stage: the count of tree nodes and the nodes (16-bit words,
// low byte first; a leaf is -(byte + 1), the end -257), then the codes, low
// bit first, until the end leaf; its bytes go to the runs of the stage.
// Ends with Ok at the end leaf.
Outcome DecodeSqueezed(zip::BitReader& bits, RunStage& stage, std::string_view name);

// Decodes a whole file of one of these kinds, header and all (whose size
// no header keeps: the codes end it), and checks what it keeps: SQ's sum of
// the bytes, CRUNCH's and CrLZH's sum after the codes where their header
// says there is one. The significant revision of CRUNCH's and CrLZH's
// header chooses the method: 1x the old one, any other the new. BadCrc
// where the sum differs; Unsupported for a header that is none of these.
Outcome DecodeCpmFile(PackedInput& in, std::uint64_t packedSize, Sink& sink, const Limits& limits);

}  // namespace sb::decode
