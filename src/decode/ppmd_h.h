// PPMd variant H: the context model of order 2 to 64 that 7z's PPMd coder
// and RAR 3's text blocks use, over a range decoder of the caller's.
//
// The model and the range decoder are apart. ppmd::ModelH predicts and
// learns; it asks a ppmd::RangeSource for each decision it needs (a count
// within a total, the symbol's share, a binary decision out of 1 << 14).
// 7z's range decoder is RangeDecoder7z in ppmd_h.cpp; RAR 3's decoder (the
// carry-less one with its own bottom value) implements the same three calls
// and drives the same ModelH, restarting it with Restart(order) where its
// block header asks to, and allocating anew only when the memory size
// changes.
//
// The model's memory is one block of the size the properties give, never
// more than Limits::maxDictionary. Every read and write inside it is
// checked against its end: a model whose links point outside (which a
// right decoder never makes, but memory is not trusted) stops as damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "decode/decoder.h"

namespace sb::decode {

namespace ppmd {

inline constexpr unsigned kMinOrder = 2;
inline constexpr unsigned kMaxOrder = 64;
inline constexpr std::uint32_t kMinMemory = 1u << 11;
inline constexpr std::uint32_t kMaxMemory = 0xFFFFFFFFu - 12 * 3;
// The binary contexts' decisions are out of this total.
inline constexpr std::uint32_t kBinaryTotal = 1u << 14;

// The range decoder the model draws its decisions from.
class RangeSource {
 public:
  virtual ~RangeSource() = default;
  // The count, within total (never 0), that selects the next symbol; a
  // count at or over total is damage, which the model tells.
  virtual std::uint32_t Threshold(std::uint32_t total) = 0;
  // Takes the symbol that covers [start, start + size) of that total.
  virtual void Decode(std::uint32_t start, std::uint32_t size) = 0;
  // True when the next decision falls within the first size0 of
  // kBinaryTotal (the binary context's symbol), and takes it.
  virtual bool DecodeBinary(std::uint32_t size0) = 0;
};

class ModelH {
 public:
  static constexpr int kEndMark = -1;  // an escape out of the order-0 context
  static constexpr int kDamaged = -2;

  ModelH();
  ~ModelH();
  ModelH(const ModelH&) = delete;
  ModelH& operator=(const ModelH&) = delete;

  // Allocates the model's memory (kMinMemory to kMaxMemory bytes); false
  // when there is not that much.
  bool Allocate(std::uint32_t memorySize);
  // Starts the model afresh at maxOrder (kMinOrder to kMaxOrder).
  void Restart(unsigned maxOrder);
  // The next byte, or kEndMark, or kDamaged.
  int DecodeSymbol(RangeSource& coder);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ppmd

// 7z's PPMd coder read in pieces, for a folder whose members are decoded
// one after another. The properties are 7z's five bytes: the order and the
// memory size (little-endian).
class PpmdH7zDecoder {
 public:
  // Null when the properties break the coder's rules (Damaged), ask for
  // more memory than limits.maxDictionary (OverLimit, before anything is
  // allocated) or the memory cannot be had (OverLimit); refusal tells.
  // in must outlive the decoder.
  static std::unique_ptr<PpmdH7zDecoder> Open(std::span<const std::uint8_t> properties,
                                              PackedInput& in, const Limits& limits,
                                              Outcome& refusal);
  ~PpmdH7zDecoder();

  // Up to count decoded bytes; fewer only at the stream's end mark
  // (EndMark() then tells) or at a fault (Fault()).
  std::size_t Read(std::uint8_t* buffer, std::size_t count);
  const Outcome& Fault() const { return fault_; }
  bool EndMark() const { return endMark_; }

 private:
  struct Coder;
  PpmdH7zDecoder(PackedInput& in, unsigned order);
  bool Start();

  std::unique_ptr<Coder> coder_;
  ppmd::ModelH model_;
  unsigned order_;
  bool started_ = false;
  bool endMark_ = false;
  Outcome fault_;
};

// A whole 7z PPMd stream into out, up to out's stored size.
Outcome DecodePpmdH7z(std::span<const std::uint8_t> properties, PackedInput& in, Output& out,
                      const Limits& limits);

}  // namespace sb::decode
