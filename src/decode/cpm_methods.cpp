#include "decode/cpm_methods.h"

#include <array>
#include <memory>
#include <string>

#include "decode/lha_methods.h"
#include "decode/lzw_codes.h"

namespace sb::decode {

namespace {

// --- SQ's Huffman stage ---------------------------------------------------

// 257 leaves (the bytes and the end) need 256 inner nodes at most.
constexpr unsigned MaxNodes = 256;
constexpr int EndLeaf = -257;
constexpr unsigned EndValue = 256;

// --- The headers ------------------------------------------------------------

constexpr std::uint8_t CpmMark = 0x76;
constexpr std::uint8_t SqueezedMark = 0xFF;
constexpr std::uint8_t CrunchedMark = 0xFE;
constexpr std::uint8_t CrLzhMark = 0xFD;
// SQ2 starts FA FF; its text fields end at a ^Z.
constexpr std::uint8_t Sq2Mark = 0xFA;
constexpr std::uint8_t TextEnd = 0x1A;
// A name field longer than this is no file of these programs.
constexpr unsigned NameFieldMax = 256;
// SQ2 keeps a DOS date and time after its checksum.
constexpr unsigned Sq2StampBytes = 4;

// The bytes of a file that no header counts: whatever the limits allow.
constexpr std::uint64_t UnknownSize = ~std::uint64_t{0};

// Sums what passes, as SQ and CRUNCH check their files.
class SumSink final : public Sink {
 public:
  explicit SumSink(Sink& next) : next_(next) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    for (std::uint8_t byte : bytes) sum_ = static_cast<std::uint16_t>(sum_ + byte);
    return next_.Write(bytes);
  }
  std::uint16_t Sum() const { return sum_; }

 private:
  Sink& next_;
  std::uint16_t sum_ = 0;
};

// Passes a NUL-ended field (or, for SQ2, the fields up to a ^Z) by; false
// where the bytes end first or it runs longer than any name.
template <typename TakeByte>
bool SkipField(TakeByte take, std::uint8_t end) {
  for (unsigned i = 0; i <= NameFieldMax; ++i) {
    int byte = take();
    if (byte < 0) return false;
    if (byte == end) return true;
  }
  return false;
}

Outcome Refused(Result result, std::string detail) {
  return {result, std::move(detail), 0};
}

Outcome CheckSum(Outcome outcome, const SumSink& summed, std::uint16_t expected,
                 std::string_view name) {
  if (outcome.result == Result::Ok && summed.Sum() != expected) {
    outcome.result = Result::BadCrc;
    outcome.detail = MethodDetail(name, "the checksum differs");
  }
  return outcome;
}

Outcome DecodeSqFile(zip::BitReader& bits, bool sq2, Sink& sink, std::uint64_t packedSize,
                     const Limits& limits) {
  constexpr std::string_view name = "SQ";
  auto take = [&]() -> int {
    const unsigned byte = bits.Bits(8);
    return bits.Exhausted() ? -1 : static_cast<int>(byte);
  };
  std::uint16_t checksum = 0;
  if (sq2) {
    // The name, its date in text and a remark, then the ^Z that stops a
    // TYPE of the file, then the checksum and a DOS time.
    if (!SkipField(take, TextEnd)) return Refused(Result::CutShort, "SQ2: a header cut short");
    checksum = static_cast<std::uint16_t>(bits.Bits(16));
    for (unsigned i = 0; i < Sq2StampBytes; ++i) take();
  } else {
    checksum = static_cast<std::uint16_t>(bits.Bits(16));
    if (!SkipField(take, 0)) return Refused(Result::CutShort, "SQ: a header cut short");
  }
  if (bits.Exhausted()) return Refused(Result::CutShort, "SQ: a header cut short");
  SumSink summed(sink);
  Output out(summed, UnknownSize, packedSize, limits);
  RunStage stage(out, RunStage::Runs::Arc);
  return CheckSum(DecodeSqueezed(bits, stage, name), summed, checksum, name);
}

}  // namespace

Outcome DecodeSqueezed(zip::BitReader& bits, RunStage& stage, std::string_view name) {
  const unsigned count = bits.Bits(16);
  if (bits.Exhausted()) return stage.Finish();
  if (count > MaxNodes) {
    return stage.Fail(Result::Damaged, MethodDetail(name, "a tree of more nodes than 256"));
  }
  // An empty tree is an empty file: node 0 then holds the end on both sides.
  std::array<std::array<int, 2>, MaxNodes> nodes{};
  nodes[0] = {EndLeaf, EndLeaf};
  for (unsigned i = 0; i < count; ++i) {
    for (int& link : nodes[i]) {
      link = static_cast<std::int16_t>(bits.Bits(16));
      if (link < EndLeaf || link >= static_cast<int>(count)) {
        if (bits.Exhausted()) return stage.Finish();
        return stage.Fail(Result::Damaged, MethodDetail(name, "a tree node out of range"));
      }
    }
  }
  if (bits.Exhausted()) return stage.Finish();
  unsigned node = 0;
  std::array<std::uint8_t, 4096> block{};
  std::size_t held = 0;
  // Each turn takes a bit, and each leaf ends a byte: the loop runs on the
  // packed bytes and stops where they end.
  while (stage.Wanted()) {
    const int link = nodes[node][bits.Bits(1)];
    if (bits.Exhausted()) {
      stage.Put(std::span<const std::uint8_t>(block.data(), held));
      return stage.Finish();
    }
    if (link >= 0) {
      node = static_cast<unsigned>(link);
      continue;
    }
    node = 0;
    const unsigned value = static_cast<unsigned>(-(link + 1));
    if (value == EndValue) {
      stage.Put(std::span<const std::uint8_t>(block.data(), held));
      return stage.Finish(true);
    }
    block[held++] = static_cast<std::uint8_t>(value);
    if (held == block.size()) {
      if (!stage.Put(std::span<const std::uint8_t>(block.data(), held))) break;
      held = 0;
    }
  }
  stage.Put(std::span<const std::uint8_t>(block.data(), held));
  return stage.Finish();
}

Outcome DecodeCpmFile(PackedInput& in, std::uint64_t packedSize, Sink& sink, const Limits& limits) {
  zip::BitReader bits(in);
  const unsigned first = bits.Bits(8);
  const unsigned second = bits.Bits(8);
  if (bits.Exhausted()) return Refused(Result::CutShort, "a CP/M header cut short");
  if (second == SqueezedMark && (first == CpmMark || first == Sq2Mark)) {
    return DecodeSqFile(bits, first == Sq2Mark, sink, packedSize, limits);
  }
  if (first == CpmMark && second == CrLzhMark) return Refused(Result::Unsupported, "CrLZH");
  if (first == CpmMark && second == CrunchedMark) return Refused(Result::Unsupported, "Crunch");
  return Refused(Result::Unsupported, "no SQ, CRUNCH or CrLZH header");
}

}  // namespace sb::decode
