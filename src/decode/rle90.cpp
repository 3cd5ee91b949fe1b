/*
 * Expands the 0x90 runs of a decoder's bytes and gathers the result into 64 KiB blocks for Output.
 * Put reads the coded bytes and keeps a pending mark between calls, Emit writes the expanded ones,
 * and Flush hands a block on. Since made_ runs ahead of what Output has received, a decoding has
 * to end in Finish or Fail, which pass on the rest.
 */
#include "decode/rle90.h"

#include <algorithm>
#include <string>

namespace sb::decode {

namespace {

constexpr std::uint8_t RunMark = 0x90;
constexpr std::size_t BlockSize = 64 * 1024;

}  // namespace

std::string MethodDetail(std::string_view method, std::string_view what) {
  std::string detail(method);
  detail += ": ";
  detail += what;
  return detail;
}

RunStage::RunStage(Output& out, Runs runs) : out_(out), runs_(runs), block_(BlockSize) {}

bool RunStage::Flush() {
  if (used_ == 0 || stopped_) return !stopped_;
  const bool more = out_.Put(std::span<const std::uint8_t>(block_.data(), used_));
  used_ = 0;
  if (!more) stopped_ = true;
  return more;
}

bool RunStage::Emit(std::uint8_t byte, std::size_t count) {
  // A run is cut at the stored size: the rest of it would only be dropped.
  const std::uint64_t wanted = out_.StoredSize() - std::min(out_.StoredSize(), made_);
  // With 10 bytes still wanted, a run of 200 writes 10.
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, wanted));
  while (count > 0) {
    const std::size_t n = std::min(count, block_.size() - used_);
    std::fill_n(block_.data() + used_, n, byte);
    used_ += n;
    made_ += n;
    count -= n;
    if (used_ == block_.size() && !Flush()) return false;
  }
  // Once the stored size is reached, the part-filled block goes out at once and Output's answer is
  // returned.
  return Wanted() || Flush();
}

bool RunStage::Put(std::uint8_t byte) {
  if (stopped_) return false;
  if (runs_ == Runs::None) return Emit(byte, 1);
  if (afterMark_) {
    afterMark_ = false;
    if (byte == 0 || (byte == 1 && runs_ == Runs::Crunch)) {
      last_ = RunMark;
      return Emit(RunMark, 1);
    }
    // The byte before the mark was already written, so 0x41 0x90 4 adds three more here.
    return Emit(last_, byte - 1u);
  }
  if (byte == RunMark) {
    afterMark_ = true;
    return true;
  }
  last_ = byte;
  return Emit(byte, 1);
}

bool RunStage::Put(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    if (!Put(byte)) return false;
  }
  return true;
}

Outcome RunStage::Finish(bool atEndMark) {
  Flush();
  if (out_.Done()) return {Result::Ok, {}, out_.Written()};
  Outcome outcome = out_.Stop();
  if (outcome.result == Result::Ok && !atEndMark) {
    outcome.result = Result::CutShort;
    outcome.detail = "the packed bytes end before the stored size";
  }
  return outcome;
}

Outcome RunStage::Fail(Result result, std::string_view detail) {
  Flush();
  Outcome outcome = out_.Stop();
  // A reason Output already has, such as a limit, goes before the fault given here.
  if (outcome.result == Result::Ok) {
    outcome.result = result;
    outcome.detail = std::string(detail);
  }
  return outcome;
}

}  // namespace sb::decode
