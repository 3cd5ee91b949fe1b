// UltraCompressor II's one method, which its levels (fast, normal, tight,
// super tight) differ in only as the packer searches: LZ77 over a 64 KB
// window, its literals and distances in one Huffman code and its lengths in
// another, block by block, each block's code lengths sent as changes from
// the block's before or taken from a fixed table. The window starts with a
// master: the decoded bytes of another stream that the archive keeps for
// files alike, or none. And the 16-bit check that UC2 keeps of every file.
#pragma once

#include <cstdint>
#include <span>

#include "decode/decoder.h"

namespace sb::decode {

// UC2's check of a file's bytes: A55Ah, and each pair of bytes (the first
// in the low half) XORed into it; a last odd byte into the low half.
class Uc2Check {
 public:
  void Update(std::span<const std::uint8_t> bytes);
  std::uint16_t Value() const { return value_; }

 private:
  std::uint16_t value_ = 0xA55A;
  bool odd_ = false;
};

// Decodes one stream whose window starts with master (at most 64 KB; empty
// for none, whose window is zeros). With sizeKnown the decoding stops Ok
// once storedSize bytes are made, and is damaged where the stream ends
// before; without, it ends Ok at the stream's end mark (the archive's
// directory, whose size no header keeps), within out's stored size.
Outcome DecodeUc2(PackedInput& in, std::span<const std::uint8_t> master, bool sizeKnown,
                  Output& out);

// Decodes one file and compares its check: BadCrc where the bytes decoded
// whole but their check differs. A sink that wants no more ends the
// decoding with Ok and no check.
Outcome DecodeUc2Member(PackedInput& in, std::span<const std::uint8_t> master,
                        std::uint64_t storedSize, std::uint64_t packedSize, std::uint16_t check,
                        Sink& sink, const Limits& limits);

}  // namespace sb::decode
