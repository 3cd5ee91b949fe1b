// The BLAKE2sp hash that RAR 5 keeps of a member in place of its CRC-32:
// eight BLAKE2s leaves, each taking every eighth 64-byte block, under a
// root that hashes their eight digests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "decode/decoder.h"

namespace sb::decode::rar {

using Blake2Digest = std::array<std::uint8_t, 32>;

class Blake2s {
 public:
  static constexpr std::size_t Block = 64;
  // One node of a BLAKE2sp tree: its offset among its siblings, its depth,
  // and whether it is the last at its depth.
  Blake2s(std::uint32_t nodeOffset, std::uint8_t nodeDepth, bool lastNode);
  void Update(std::span<const std::uint8_t> bytes);
  Blake2Digest Final();

 private:
  void Compress(const std::uint8_t* block, bool last);

  std::array<std::uint32_t, 8> h_{};
  std::array<std::uint8_t, Block> buffer_{};
  std::size_t held_ = 0;
  std::uint64_t counter_ = 0;
  bool lastNode_;
};

// Hashes what passes through on its way to the next sink.
class Blake2spSink final : public Sink {
 public:
  explicit Blake2spSink(Sink& next);
  bool Write(std::span<const std::uint8_t> bytes) override;
  Blake2Digest Digest();

 private:
  static constexpr unsigned Leaves = 8;
  Sink& next_;
  std::array<Blake2s, Leaves> leaves_;
  std::uint64_t at_ = 0;
};

}  // namespace sb::decode::rar
