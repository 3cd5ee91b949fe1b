// Just enough of the SQZ, HYP and HA headers for the decoder tests to find
// each member's packed bytes, method, sizes and check value. A header that
// does not parse ends the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "decode/ha_methods.h"
#include "decode/hyp_methods.h"
#include "decode/lha_arj_archives.h"
#include "decode/sqz_methods.h"

namespace sbtest {

// Turns an archive held in memory into a list of members, then hands one member's packed bytes to
// the decoder of its kind. DosMembersOf picks the walker, and the later steps work from the
// DosMember it filled. A walker keeps a member only when its packed bytes lie wholly inside the
// file, which the slicing in DosPackedBytes relies on. Le does not check bounds, so the walkers
// test the room before they read.
enum class DosKind { Sqz, Hyp, Ha };

struct DosMember {
  std::string name;
  unsigned method = 0;
  unsigned version = 0;  // HYP's
  std::size_t offset = 0;
  std::uint64_t packedSize = 0;
  std::uint64_t storedSize = 0;
  std::uint32_t check = 0;
};

// The first byte of a block tells its kind: 0 ends the archive, 1 to 18 is a block to skip, and a
// larger value is a member whose header size follows from it.
inline std::vector<DosMember> SqzMembers(std::span<const std::uint8_t> file) {
  std::vector<DosMember> members;
  constexpr std::size_t archiveHeader = 8;
  constexpr unsigned lastSpecial = 18;
  if (file.size() < archiveHeader) return members;
  std::size_t at = archiveHeader;
  while (at + 3 <= file.size()) {
    const unsigned type = file[at];
    if (type == 0) break;
    if (type <= lastSpecial) {
      // Passes the type byte, two length bytes and the length they give: a length of 10 moves on
      // by 13.
      at += 3 + Le(file, at + 1, 2);
      continue;
    }
    // The name fills what the header has beyond its 20 fixed bytes: type 30 gives a 32-byte header
    // and a name of 12. The smallest member type, 19, gives 21 bytes, so the check below covers
    // the fixed fields too.
    const std::size_t header = type + 2;
    if (at + header > file.size()) break;
    DosMember member;
    member.method = file[at + 2] & 0x0F;
    member.packedSize = Le(file, at + 3, 4);
    member.storedSize = Le(file, at + 7, 4);
    member.check = Le(file, at + 16, 4);
    member.name.assign(reinterpret_cast<const char*>(file.data() + at + 20), type - lastSpecial);
    member.offset = at + header;
    if (member.offset + member.packedSize > file.size()) break;
    members.push_back(member);
    at = member.offset + member.packedSize;
  }
  return members;
}

inline std::vector<DosMember> HypMembers(std::span<const std::uint8_t> file) {
  std::vector<DosMember> members;
  constexpr std::size_t fixed = 22;
  std::size_t at = 0;
  while (at + fixed <= file.size() && file[at] == 0x1A) {
    DosMember member;
    member.method = file[at + 1] == 'S' ? sb::decode::HypStored : sb::decode::HypCompressed;
    member.version = file[at + 3];
    member.packedSize = Le(file, at + 4, 4);
    member.storedSize = Le(file, at + 8, 4);
    member.check = Le(file, at + 16, 4);
    const std::size_t nameLength = file[at + 21];
    if (at + fixed + nameLength > file.size()) break;
    member.name.assign(reinterpret_cast<const char*>(file.data() + at + fixed), nameLength);
    // With the header at 0, a name of 8 and 100 packed bytes, the data starts at 30 and the next
    // header is at 130.
    member.offset = at + fixed + nameLength;
    if (member.offset + member.packedSize > file.size()) break;
    members.push_back(member);
    at = member.offset + member.packedSize;
  }
  return members;
}

inline std::vector<DosMember> HaMembers(std::span<const std::uint8_t> file) {
  std::vector<DosMember> members;
  if (file.size() < 4 || file[0] != 'H' || file[1] != 'A') return members;
  unsigned count = Le(file, 2, 2);
  std::size_t at = 4;
  for (; count > 0; --count) {
    constexpr std::size_t fixed = 17;
    if (at + fixed > file.size()) break;
    DosMember member;
    member.method = file[at] & 0x0F;
    member.packedSize = Le(file, at + 1, 4);
    member.storedSize = Le(file, at + 5, 4);
    member.check = Le(file, at + 9, 4);
    std::size_t end = at + fixed;
    // Two zero-terminated strings follow and are joined as they stand, with no separator added. A
    // missing terminator returns at once, as a break would leave only this inner loop.
    for (int field = 0; field < 2; ++field) {
      const std::size_t start = end;
      while (end < file.size() && file[end] != 0) ++end;
      if (end >= file.size()) return members;
      member.name.append(reinterpret_cast<const char*>(file.data() + start), end - start);
      ++end;
    }
    if (end >= file.size()) break;
    // Passes a length byte and the bytes it counts: at 30 with a length of 2, the data starts at
    // 33. An end past the file fails the check below.
    end += 1 + file[end];
    member.offset = end;
    if (member.offset + member.packedSize > file.size()) break;
    members.push_back(member);
    at = member.offset + member.packedSize;
  }
  return members;
}

inline std::vector<DosMember> DosMembersOf(DosKind kind, std::span<const std::uint8_t> file) {
  switch (kind) {
    case DosKind::Sqz:
      return SqzMembers(file);
    case DosKind::Hyp:
      return HypMembers(file);
    case DosKind::Ha:
      return HaMembers(file);
  }
  return {};
}

inline std::span<const std::uint8_t> DosPackedBytes(std::span<const std::uint8_t> file,
                                                    const DosMember& member) {
  return file.subspan(member.offset, member.packedSize);
}

// The packed bytes come apart from the member so that a test can pass a cut or changed copy while
// the sizes and check value stay the header's.
inline sb::decode::Outcome DecodeDosMember(DosKind kind, const DosMember& member,
                                           std::span<const std::uint8_t> packed,
                                           sb::decode::Sink& sink,
                                           const sb::decode::Limits& limits = {}) {
  sb::decode::MemoryInput in(packed);
  switch (kind) {
    case DosKind::Sqz:
      return sb::decode::DecodeSqzMember(static_cast<std::uint8_t>(member.method), in,
                                         member.storedSize, member.packedSize, member.check, sink,
                                         limits);
    case DosKind::Hyp:
      return sb::decode::DecodeHypMember(member.method, member.version, in, member.storedSize,
                                         member.packedSize, member.check, sink, limits);
    case DosKind::Ha:
      return sb::decode::DecodeHaMember(static_cast<std::uint8_t>(member.method), in,
                                        member.storedSize, member.packedSize, member.check, sink,
                                        limits);
  }
  return {};
}

}  // namespace sbtest
