// PPMd variant I revision 1: the context model of order 2 to 16 that ZIP's
// method 98 uses, over the carry-less range decoder (ppmd_range.h).
//
// It differs from variant H (ppmd_h.h) in its records (a context keeps its
// number of states less one and flags of the symbols seen), in how it
// learns (the suffix contexts counted on the way, the secondary escape
// estimates, the binary contexts' indexes) and in what it does when its
// memory runs out: start again, or cut the model down to its lower orders
// and go on.
//
// The model's memory is one block of the size the member's parameters
// give, never more than Limits::maxDictionary. Every read and write inside
// it is checked against its end, every walk is bounded: a model whose
// links go astray stops as damaged.
#pragma once

#include <cstdint>
#include <memory>

#include "decode/decoder.h"
#include "decode/ppmd_h.h"

namespace sb::decode {

namespace ppmd {

inline constexpr unsigned kMaxOrderI = 16;

// What the model does when its memory runs out.
enum class Restoration : std::uint8_t { Restart = 0, CutOff = 1 };

class ModelI {
 public:
  static constexpr int kEndMark = -1;
  static constexpr int kDamaged = -2;

  ModelI();
  ~ModelI();
  ModelI(const ModelI&) = delete;
  ModelI& operator=(const ModelI&) = delete;

  // Allocates the model's memory (kMinMemory to kMaxMemory bytes); false
  // when there is not that much.
  bool Allocate(std::uint32_t memorySize);
  // Starts the model afresh at maxOrder (kMinOrder to kMaxOrderI).
  void Restart(unsigned maxOrder, Restoration restoration);
  // The next byte, or kEndMark, or kDamaged.
  int DecodeSymbol(RangeSource& coder);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ppmd

// A ZIP member of method 98: the two bytes of its parameters (order,
// memory in MiB, restoration) and the range-coded symbols, up to out's
// stored size. A model over maxModel bytes is refused (OverLimit) before
// anything is allocated; restoration by freezing, which no ZIP writer
// uses, is Unsupported.
Outcome DecodeZipPpmd(PackedInput& in, Output& out, std::uint64_t maxModel);

}  // namespace sb::decode
