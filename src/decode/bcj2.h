// 7z's BCJ2: x86 code whose call (E8) and jump (E9, 0F 8x) targets were
// taken out into streams of their own as absolute big-endian addresses.
// Four inputs: the main stream (the code without the converted targets),
// the call targets, the jump targets, and a range-coded stream of one
// decision per opcode (converted or not); one output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "decode/decoder.h"

namespace sb::decode {

// BCJ2 read in pieces. The inputs must outlive the decoder.
class Bcj2Decoder {
 public:
  Bcj2Decoder(PackedInput& main, PackedInput& call, PackedInput& jump, PackedInput& decisions);
  ~Bcj2Decoder();

  // Up to count bytes; fewer when the main stream has ended (the caller,
  // who knows the output's size, tells whether that was early) or at a
  // fault, which Fault() tells.
  std::size_t Read(std::uint8_t* buffer, std::size_t count);
  const Outcome& Fault() const { return fault_; }

 private:
  class Feed;
  bool DecideConverted(bool& converted);
  bool Note(Result result, const char* detail);

  std::unique_ptr<Feed> main_, call_, jump_, decisions_;
  std::array<std::uint16_t, 258> probabilities_;
  std::uint32_t range_ = 0;
  std::uint32_t code_ = 0;
  bool coderStarted_ = false;
  std::uint32_t position_ = 0;  // of the next output byte, as addresses wrap
  std::uint8_t previous_ = 0;
  bool opcodePending_ = false;  // the last byte out was an opcode not yet decided
  std::uint8_t opcode_ = 0;
  unsigned opcodeModel_ = 0;
  std::array<std::uint8_t, 4> target_{};
  unsigned targetAt_ = 4;
  Outcome fault_;
};

// The whole output of one BCJ2 coder into out, up to out's stored size.
Outcome DecodeBcj2(PackedInput& main, PackedInput& call, PackedInput& jump, PackedInput& decisions,
                   Output& out);

}  // namespace sb::decode
