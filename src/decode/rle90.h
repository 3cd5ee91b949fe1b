// The byte stage that every ARC, SQ and CRUNCH decoder ends in: its bytes
// gathered into blocks for the output, after the run-length expansion of
// 0x90 that ARC's "packing", SQ and CRUNCH put under their codes (where the
// method has it). A run is the byte before the mark and then 0x90 n: that
// byte n times in all; 0x90 0 is the byte 0x90 itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "decode/decoder.h"

namespace sb::decode {

class RunStage {
 public:
  enum class Runs {
    None,    // the bytes as they are
    Arc,     // 0x90 n as above
    Crunch,  // CRUNCH also reads 0x90 1 as the byte 0x90
  };

  RunStage(Output& out, Runs runs);
  RunStage(const RunStage&) = delete;
  RunStage& operator=(const RunStage&) = delete;

  // False when the decoder must stop (Finish() then tells why).
  bool Put(std::uint8_t byte);
  bool Put(std::span<const std::uint8_t> bytes);

  // Whether the output wants more: the stored size is not yet made and
  // nothing has stopped it.
  bool Wanted() const { return !stopped_ && made_ < out_.StoredSize(); }
  // The bytes made so far, passed on or not.
  std::uint64_t Made() const { return made_; }

  // Passes on what is held and ends the decoding: Ok when the output is
  // done or when atEndMark (a method that marks its own end, whose size
  // nobody knows), else CutShort or the output's reason.
  Outcome Finish(bool atEndMark = false);
  // Ends on a fault of the packed bytes: the bytes made before it are
  // passed on (a viewer shows them), unless a limit stopped the output.
  Outcome Fail(Result result, std::string_view detail);

 private:
  bool Emit(std::uint8_t byte, std::size_t count);
  bool Flush();

  Output& out_;
  Runs runs_;
  std::vector<std::uint8_t> block_;
  std::size_t used_ = 0;
  std::uint64_t made_ = 0;
  bool afterMark_ = false;
  std::uint8_t last_ = 0;
  bool stopped_ = false;
};

// The text of an outcome's detail: the method's name and what happened.
std::string MethodDetail(std::string_view method, std::string_view what);

}  // namespace sb::decode
