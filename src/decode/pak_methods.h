// PAK's own methods beyond ARC's: 10, crushed (an LZW whose codes grow from
// one bit, with a bit before each code that tells a byte from a string while
// few strings come, and a full table that makes room by dropping its least
// used string), and 11, distilled (LZSS over an 8 KiB window, its bytes and
// match lengths under a Huffman tree that the member carries, its distances
// under a fixed code and as many low bits as the output so far needs).
// Crushed bytes then go through ARC's runs of 0x90; distilled ones do not.
#pragma once

#include <string_view>

#include "decode/rle90.h"
#include "decode/zip_input.h"

namespace sb::decode {

// Both end with Ok at their end code (256), the stage's reason otherwise.
Outcome DecodeCrushed(zip::BitReader& bits, RunStage& stage, std::string_view name);
Outcome DecodeDistilled(zip::BitReader& bits, RunStage& stage, std::string_view name);

}  // namespace sb::decode
