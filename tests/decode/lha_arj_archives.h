// Just enough of the LHA and ARJ headers for the decoder tests to find each
// member's packed bytes, its method, sizes and CRC: where the first header
// is (after a self-extractor's code), then the walk from header to header.
// A header that does not parse ends the walk.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/decoder.h"

namespace sbtest {

struct PackedMember {
  std::string name;
  std::string method;  // LHA's five bytes
  std::uint8_t arjMethod = 0;
  std::size_t offset = 0;  // of the packed bytes in the file
  std::uint64_t packedSize = 0;
  std::uint64_t storedSize = 0;
  std::uint32_t crc = 0;
  bool encrypted = false;    // ARJ's garbled flag
  bool splitVolume = false;  // ARJ's member continued in another volume
  bool directory = false;
};

inline std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::uint32_t Le(std::span<const std::uint8_t> bytes, std::size_t at, unsigned width) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < width; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

// One LHA member header at at, or nothing; next is where the one after
// starts.
inline std::optional<PackedMember> LhaHeader(std::span<const std::uint8_t> file, std::size_t at,
                                             std::size_t& next) {
  if (at + 24 > file.size()) return std::nullopt;
  const std::uint8_t* h = file.data() + at;
  if (h[2] != '-' || h[6] != '-') return std::nullopt;
  PackedMember member;
  member.method.assign(reinterpret_cast<const char*>(h + 2), 5);
  std::uint64_t packed = Le(file, at + 7, 4);
  member.storedSize = Le(file, at + 11, 4);
  const unsigned level = h[20];
  std::size_t dataAt = 0;
  if (level == 0 || level == 1) {
    const std::size_t size = h[0];
    if (size < 20 || at + 2 + size > file.size()) return std::nullopt;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum = static_cast<std::uint8_t>(sum + h[2 + i]);
    if (sum != h[1]) return std::nullopt;
    const std::size_t nameLength = h[21];
    if (22 + nameLength + 2 > size + 2) return std::nullopt;
    member.name.assign(reinterpret_cast<const char*>(h + 22), nameLength);
    member.crc = Le(file, at + 22 + nameLength, 2);
    dataAt = at + 2 + size;
    if (level == 1) {
      // Extended headers follow, and the packed size counts them.
      std::size_t extSize = Le(file, at + size, 2);
      while (extSize != 0) {
        if (extSize < 3 || dataAt + extSize > file.size() || packed < extSize) return std::nullopt;
        if (file[dataAt] == 0x01) {
          member.name.assign(reinterpret_cast<const char*>(file.data() + dataAt + 1), extSize - 3);
        }
        packed -= extSize;
        dataAt += extSize;
        extSize = Le(file, dataAt - 2, 2);
      }
    }
  } else if (level == 2 || level == 3) {
    const std::size_t size = level == 2 ? Le(file, at, 2) : Le(file, at + 24, 4);
    if (size < 26 || at + size > file.size()) return std::nullopt;
    member.crc = Le(file, at + 21, 2);
    dataAt = at + size;
    if (level == 2) {
      // OS-9's LHA counts two bytes fewer than its extended headers take:
      // the packed bytes start after the last of them.
      std::size_t end = at + 26;
      std::size_t extSize = Le(file, at + 24, 2);
      while (extSize != 0 && end + extSize <= file.size() && extSize >= 3) {
        if (file[end] == 0x01) {
          member.name.assign(reinterpret_cast<const char*>(file.data() + end + 1), extSize - 3);
        }
        end += extSize;
        extSize = Le(file, end - 2, 2);
      }
      dataAt = std::max(dataAt, end);
    }
  } else {
    return std::nullopt;
  }
  member.directory = member.method == "-lhd-";
  member.offset = dataAt;
  member.packedSize = packed;
  if (dataAt + packed > file.size()) return std::nullopt;
  next = dataAt + packed;
  return member;
}

inline std::vector<PackedMember> LhaMembers(std::span<const std::uint8_t> file) {
  std::vector<PackedMember> members;
  std::size_t at = 0;
  std::size_t next = 0;
  while (at + 24 <= file.size() && !LhaHeader(file, at, next)) ++at;
  while (at < file.size() && file[at] != 0) {
    std::optional<PackedMember> member = LhaHeader(file, at, next);
    if (!member) break;
    members.push_back(*member);
    at = next;
  }
  return members;
}

inline std::uint32_t Crc32Of(std::span<const std::uint8_t> bytes) {
  sb::decode::NullSink none;
  sb::decode::CrcSink crc(sb::decode::CrcSink::Kind::Crc32, none);
  crc.Write(bytes);
  return crc.Value();
}

// An ARJ header at at whose basic header's CRC holds; next is after its
// extended headers.
inline bool ArjHeaderAt(std::span<const std::uint8_t> file, std::size_t at, std::size_t& basic,
                        std::size_t& next) {
  if (at + 4 > file.size() || file[at] != 0x60 || file[at + 1] != 0xEA) return false;
  basic = Le(file, at + 2, 2);
  if (basic == 0) {
    next = at + 4;
    return true;
  }
  if (basic < 30 || basic > 2600 || at + 4 + basic + 4 > file.size()) return false;
  if (Crc32Of(file.subspan(at + 4, basic)) != Le(file, at + 4 + basic, 4)) return false;
  next = at + 4 + basic + 4;
  while (next + 2 <= file.size()) {
    const std::size_t ext = Le(file, next, 2);
    next += 2;
    if (ext == 0) return true;
    next += ext + 4;
  }
  return false;
}

inline std::vector<PackedMember> ArjMembers(std::span<const std::uint8_t> file) {
  std::vector<PackedMember> members;
  std::size_t at = 0;
  std::size_t basic = 0;
  std::size_t next = 0;
  while (at + 4 <= file.size() && !(ArjHeaderAt(file, at, basic, next) && basic != 0)) ++at;
  if (at + 4 > file.size()) return members;
  at = next;  // past the archive's main header
  while (ArjHeaderAt(file, at, basic, next) && basic != 0) {
    const std::size_t b = at + 4;
    PackedMember member;
    member.arjMethod = file[b + 5];
    member.encrypted = (file[b + 4] & 0x01) != 0;
    member.splitVolume = (file[b + 4] & 0x0C) != 0;
    member.directory = file[b + 6] == 3;
    member.packedSize = Le(file, b + 12, 4);
    member.storedSize = Le(file, b + 16, 4);
    member.crc = Le(file, b + 20, 4);
    const std::size_t nameAt = b + file[b];
    for (std::size_t i = nameAt; i < b + basic && file[i] != 0; ++i) member.name += char(file[i]);
    member.offset = next;
    if (next + member.packedSize > file.size()) break;
    members.push_back(member);
    at = next + member.packedSize;
  }
  return members;
}

inline std::span<const std::uint8_t> PackedBytes(const std::vector<std::uint8_t>& file,
                                                 const PackedMember& member) {
  return std::span<const std::uint8_t>(file).subspan(member.offset,
                                                     static_cast<std::size_t>(member.packedSize));
}

}  // namespace sbtest
