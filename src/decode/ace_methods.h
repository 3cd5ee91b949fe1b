// The members of ACE archives: stored, ACE 1's LZ77 over blocks of Huffman
// codes, and ACE 2's blocked method, which adds to that LZ77 the delta and
// x86 call/jump filters and the sound and picture modes, switching between
// them inside a member.
//
// A member of a solid archive goes on from the window of the member before
// it, so the decoder takes the window from a state object that the caller
// keeps: one for all the members of one archive, handed to each member in
// the order the archive holds them (the stored ones and the empty ones too).
// A caller that reads members one by one out of order, or of a non-solid
// archive, may give each a fresh state: the members of a non-solid archive
// never reach back into one another.
#pragma once

#include <cstdint>
#include <vector>

#include "decode/decoder.h"

namespace sb::decode {

class AceStream;

// The window that the members of one archive share, from the first member
// to the last. It grows to the largest dictionary a member asks for (up to
// the 4 MiB that ACE's distances reach) and keeps what the members made.
class AceSolidState {
 public:
  AceSolidState() = default;
  AceSolidState(const AceSolidState&) = delete;
  AceSolidState& operator=(const AceSolidState&) = delete;
  AceSolidState(AceSolidState&&) = default;
  AceSolidState& operator=(AceSolidState&&) = default;

  // Whether a member before did not decode to its end (it failed, it was
  // encrypted, or its sink wanted no more): the window lacks its bytes, so
  // a later member of a solid archive that reaches back would come out
  // wrong. The decoder still tries such a member; its CRC tells.
  bool Broken() const { return broken_; }

 private:
  friend class AceStream;

  std::vector<std::uint8_t> window_;  // a power of two long, or empty
  std::uint64_t made_ = 0;            // bytes ever put into it
  bool broken_ = false;
};

// The method fields of a file header, as the header has them.
struct AceMethodFields {
  unsigned method = 0;      // 0 stored, 1 LZ77 (ACE 1), 2 blocked (ACE 2)
  unsigned quality = 0;     // the level it was packed at: no decoder needs it
  unsigned parameters = 0;  // the low four bits: the dictionary's bits less 10
  unsigned flags = 0;       // the file header's flags (password, volumes)
  // The caller chained the member's parts from all the volumes it spans into
  // the one PackedInput (and passes the CRC of the last part's header):
  // without that a member that goes on into another volume is not decoded.
  bool partsChained = false;
};

// The file header flags that the decoder looks at.
inline constexpr unsigned AceFlagContinuedFrom = 0x1000;  // begins in the volume before
inline constexpr unsigned AceFlagContinuedInto = 0x2000;  // goes on in the next volume
inline constexpr unsigned AceFlagPassword = 0x4000;

// The decoded bytes' CRC-32 as ACE keeps it: the ZIP one without its final
// inversion.
inline std::uint32_t AceCrc32Of(std::uint32_t zipCrc32) {
  return ~zipCrc32;
}

// Decodes one member through state and checks it against crc32, the value
// the header holds (see AceCrc32Of): BadCrc where the bytes decoded whole
// but differ. Encrypted members are never decoded. A dictionary over
// limits.maxDictionary is refused with OverLimit before anything is
// allocated. A sink that wants no more ends the decoding with Ok and no
// check.
Outcome DecodeAceMember(AceSolidState& state, const AceMethodFields& fields, PackedInput& in,
                        std::uint64_t storedSize, std::uint64_t packedSize, std::uint32_t crc32,
                        Sink& sink, const Limits& limits);

}  // namespace sb::decode
