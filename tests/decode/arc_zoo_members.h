// The members of ARC/PAK and ZOO archives, found by walking their headers as
// a test needs them: where each member's packed bytes are, its method, its
// sizes and its CRC-16. The archive readers know much more; the decoder
// tests want no more than this and none of those readers' state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace sbtest {

struct ArcZooMember {
  std::string name;
  unsigned method = 0;
  std::size_t offset = 0;
  std::uint64_t packedSize = 0;
  std::uint64_t storedSize = 0;
  std::uint16_t crc = 0;
};

inline std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::uint32_t LittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t at,
                                  unsigned count) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < count && at + i < bytes.size(); ++i) value |= bytes[at + i] << (8 * i);
  return value;
}

inline std::string CString(const std::vector<std::uint8_t>& bytes, std::size_t at,
                           std::size_t most) {
  std::string text;
  for (std::size_t i = at; i < at + most && i < bytes.size() && bytes[i] != 0; ++i) {
    text += static_cast<char>(bytes[i]);
  }
  return text;
}

// ARC's headers: 1A, the method, a 13-byte name, the packed size, date,
// time, CRC-16 and (but for method 1) the stored size; method 0 ends.
inline std::vector<ArcZooMember> ArcMembers(const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t HeaderSize = 29;
  constexpr std::size_t OldHeaderSize = 25;
  std::vector<ArcZooMember> members;
  std::size_t at = 0;
  while (at + 2 <= bytes.size() && bytes[at] == 0x1A && bytes[at + 1] != 0) {
    ArcZooMember member;
    member.method = bytes[at + 1];
    member.name = CString(bytes, at + 2, 13);
    member.packedSize = LittleEndian(bytes, at + 15, 4);
    member.crc = static_cast<std::uint16_t>(LittleEndian(bytes, at + 23, 2));
    const bool old = member.method == 1;
    member.storedSize = old ? member.packedSize : LittleEndian(bytes, at + 25, 4);
    member.offset = at + (old ? OldHeaderSize : HeaderSize);
    if (member.offset + member.packedSize > bytes.size()) break;
    members.push_back(member);
    at = member.offset + member.packedSize;
  }
  return members;
}

// ZOO's directory: the first entry where the archive header says, each
// entry naming the next; an entry whose next is 0 ends the chain.
inline std::vector<ArcZooMember> ZooMembers(const std::vector<std::uint8_t>& bytes) {
  constexpr std::uint32_t EntryTag = 0xFDC4A7DC;
  constexpr std::size_t EntryNameAt = 38;
  std::vector<ArcZooMember> members;
  std::size_t at = LittleEndian(bytes, 24, 4);
  for (int guard = 0; guard < 10000 && at + 51 <= bytes.size(); ++guard) {
    if (LittleEndian(bytes, at, 4) != EntryTag) break;
    const std::size_t next = LittleEndian(bytes, at + 6, 4);
    if (next == 0) break;
    ArcZooMember member;
    member.method = bytes[at + 5];
    member.offset = LittleEndian(bytes, at + 10, 4);
    member.crc = static_cast<std::uint16_t>(LittleEndian(bytes, at + 18, 2));
    member.storedSize = LittleEndian(bytes, at + 20, 4);
    member.packedSize = LittleEndian(bytes, at + 24, 4);
    member.name = CString(bytes, at + EntryNameAt, 13);
    const bool deleted = bytes[at + 30] != 0;
    if (!deleted && member.offset + member.packedSize <= bytes.size()) members.push_back(member);
    at = next;
  }
  return members;
}

inline std::span<const std::uint8_t> MemberBytes(const std::vector<std::uint8_t>& bytes,
                                                 const ArcZooMember& member) {
  return std::span<const std::uint8_t>(bytes).subspan(member.offset,
                                                      static_cast<std::size_t>(member.packedSize));
}

}  // namespace sbtest
