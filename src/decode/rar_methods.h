// The members of RAR archives: stored, RAR 1.5's adaptive LZ77, RAR 2.0's
// LZ77 over Huffman tables with its audio mode, RAR 2.9's (3.x and 4.x)
// with the standard filters of its virtual machine and its PPMd blocks, and
// RAR 5's with its fixed filters. Any other program of RAR 2.9's virtual
// machine is not run (Unsupported, "RAR VM filter").
//
// A member of a solid archive goes on from the window, the tables and the
// distances of the member before it, so the decoder keeps them in a state
// object that the caller keeps: one for all the members of one archive,
// handed to each member in the order the archive holds them. A caller that
// reads members out of order, or of a non-solid archive, may give each a
// fresh state.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "decode/decoder.h"

namespace sb::decode {

namespace rar {
struct Context;
class Member;
}  // namespace rar

struct RarMethodFields;

// What the members of one archive share, from the first to the last.
class RarSolidState {
 public:
  RarSolidState();
  ~RarSolidState();
  RarSolidState(const RarSolidState&) = delete;
  RarSolidState& operator=(const RarSolidState&) = delete;
  RarSolidState(RarSolidState&&) noexcept;
  RarSolidState& operator=(RarSolidState&&) noexcept;

  // Whether a member before did not decode to its end (it failed, it was
  // encrypted, or its sink wanted no more): a later solid member that
  // reaches back would come out wrong. The decoder still tries such a
  // member; its CRC tells.
  bool Broken() const { return broken_; }

 private:
  friend class rar::Member;
  friend Outcome DecodeRarMember(RarSolidState& state, const RarMethodFields& fields,
                                 PackedInput& in, std::uint64_t storedSize,
                                 std::uint64_t packedSize, std::uint32_t crc32, Sink& sink,
                                 const Limits& limits);

  std::vector<std::uint8_t> ring_;  // a power of two long, or empty
  std::uint64_t made_ = 0;          // bytes ever put into it
  std::uint64_t floor_ = 0;         // where the bytes a match may reach begin
  std::unique_ptr<rar::Context> context_;
  bool broken_ = false;
};

// The fields of a file header that the decoder needs.
struct RarMethodFields {
  // The version to unpack: 15, 20, 26, 29 or 36 in RAR 1.5 to 4.x; 50 for
  // RAR 5, 70 for the compression info's version 1 (RAR 7).
  unsigned version = 0;
  // '0' (stored) to '5' in RAR 1.5 to 4.x; 0 (stored) to 5 in RAR 5.
  unsigned method = 0;
  std::uint64_t dictionary = 0;  // bytes
  bool solid = false;            // goes on from the member before
  bool encrypted = false;
  bool continuedFrom = false;  // begins in the volume before
  bool continuedInto = false;  // goes on in the next volume
  // The caller chained the member's parts from all the volumes it spans
  // into the one PackedInput (and passes the last part's CRC).
  bool partsChained = false;
  // RAR 5 keeps a CRC-32 only where the file header's flag says so, and
  // may keep a BLAKE2sp hash in an extra record (RarBlake2Of50).
  bool hasCrc = true;
  bool hasBlake2 = false;
  std::array<std::uint8_t, 32> blake2{};
};

// The fields of a RAR 1.5 to 4.x file header: its flags, version to unpack
// and method byte.
RarMethodFields RarFieldsOf15(std::uint16_t fileFlags, unsigned version, unsigned method);

// The fields of a RAR 5 file header: the compression information, the
// header's flags (split before and after), the file flags (CRC present),
// and whether an extra record encrypts it.
RarMethodFields RarFieldsOf50(std::uint64_t compression, std::uint64_t headerFlags,
                              std::uint64_t fileFlags, bool encrypted);

// The BLAKE2sp hash in the extra area of a RAR 5 file header, into fields;
// false (and fields as they were) where the area holds none.
bool RarBlake2Of50(std::span<const std::uint8_t> extraArea, RarMethodFields& fields);

// Decodes one member through state and checks it against crc32 (where the
// header keeps one) and the BLAKE2sp hash (where fields has one): BadCrc
// where the bytes decoded whole but differ.
// Encrypted members are never decoded; a dictionary over
// limits.maxDictionary is refused with OverLimit before anything is
// allocated. A sink that wants no more ends the decoding with Ok and no
// check.
Outcome DecodeRarMember(RarSolidState& state, const RarMethodFields& fields, PackedInput& in,
                        std::uint64_t storedSize, std::uint64_t packedSize, std::uint32_t crc32,
                        Sink& sink, const Limits& limits);

}  // namespace sb::decode
