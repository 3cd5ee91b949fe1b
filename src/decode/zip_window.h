// The sliding window of the LZ stages of reduce, implode and deflate64: the
// last bytes made, from which a match copies, handed to the output each time
// the window is full (and at the end) so that output goes in blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decode/decoder.h"

// The ZIP decoders' own helpers, apart from the other families' alike.
namespace sb::decode::zip {

class LzWindow {
 public:
  // size is a power of two; the window starts as zeros, which is what the
  // DOS programs' matches before the first byte copy.
  LzWindow(Output& out, std::size_t size) : out_(out), ring_(size, 0), mask_(size - 1) {}

  // False once the output takes no more: the decoder then ends with
  // out.Stop().
  bool Literal(std::uint8_t byte) {
    ring_[at_++] = byte;
    ++total_;
    return at_ < ring_.size() || Flush();
  }
  bool Copy(std::size_t distance, std::size_t length);
  // Hands over what the output has not had yet.
  bool Flush();

  // Bytes made so far, handed over or not.
  std::uint64_t Total() const { return total_; }

 private:
  Output& out_;
  std::vector<std::uint8_t> ring_;
  std::size_t mask_;
  std::size_t at_ = 0;
  std::size_t flushed_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace sb::decode::zip
