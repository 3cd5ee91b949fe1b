// The tests' own walk of a ZIP's central directory to where each member's
// packed bytes lie: small and separate from the project's reader, so that a
// fault in one does not hide a fault in the other.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sb::decode::testing {

struct ZipMember {
  std::string name;
  unsigned method = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc = 0;
  std::uint64_t storedSize = 0;
  std::uint64_t packedSize = 0;
  std::uint64_t dataAt = 0;  // in the file
};

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::uint64_t Le(std::span<const std::uint8_t> bytes, std::size_t at, unsigned count) {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < count; ++i) value |= std::uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

// The members the central directory lists, or nothing when it cannot be
// walked; members whose local header is out of the file are left out.
inline std::optional<std::vector<ZipMember>> ZipMembers(std::span<const std::uint8_t> file) {
  constexpr std::size_t kEndRecord = 22;
  if (file.size() < kEndRecord) return std::nullopt;
  std::size_t end = file.size() - kEndRecord + 1;
  bool found = false;
  while (end-- > 0) {
    if (Le(file, end, 4) == 0x06054B50) {
      found = true;
      break;
    }
  }
  if (!found) return std::nullopt;
  std::uint64_t count = Le(file, end + 10, 2);
  std::uint64_t size = Le(file, end + 12, 4);
  std::uint64_t offset = Le(file, end + 16, 4);
  // ZIP64: the locator just before the end record names the ZIP64 end record.
  if (end >= 20 && Le(file, end - 20, 4) == 0x07064B50) {
    std::uint64_t at = Le(file, end - 12, 8);
    if (at + 56 <= file.size() && Le(file, at, 4) == 0x06064B50) {
      count = Le(file, at + 32, 8);
      size = Le(file, at + 40, 8);
      offset = Le(file, at + 48, 8);
    }
  }
  // A self-extractor or a prefix moves every offset by as much.
  std::int64_t shift = 0;
  if (offset + size <= end) shift = static_cast<std::int64_t>(end - size - offset);
  std::vector<ZipMember> members;
  std::uint64_t at = offset + shift;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (at + 46 > file.size() || Le(file, at, 4) != 0x02014B50) break;
    ZipMember member;
    member.flags = static_cast<std::uint16_t>(Le(file, at + 8, 2));
    member.method = static_cast<unsigned>(Le(file, at + 10, 2));
    member.crc = static_cast<std::uint32_t>(Le(file, at + 16, 4));
    member.packedSize = Le(file, at + 20, 4);
    member.storedSize = Le(file, at + 24, 4);
    std::uint64_t nameLength = Le(file, at + 28, 2);
    std::uint64_t extraLength = Le(file, at + 30, 2);
    std::uint64_t commentLength = Le(file, at + 32, 2);
    std::uint64_t local = Le(file, at + 42, 4);
    if (at + 46 + nameLength + extraLength > file.size()) break;
    member.name.assign(reinterpret_cast<const char*>(file.data() + at + 46), nameLength);
    // The ZIP64 block holds, in this order, the fields that are all ones.
    std::uint64_t extra = at + 46 + nameLength;
    std::uint64_t extraEnd = extra + extraLength;
    while (extra + 4 <= extraEnd) {
      std::uint64_t id = Le(file, extra, 2);
      std::uint64_t length = Le(file, extra + 2, 2);
      if (extra + 4 + length > extraEnd) break;
      if (id == 0x0001) {
        std::uint64_t field = extra + 4;
        auto take = [&](std::uint64_t& value, std::uint64_t ones) {
          if (value == ones && field + 8 <= extra + 4 + length) {
            value = Le(file, field, 8);
            field += 8;
          }
        };
        take(member.storedSize, 0xFFFFFFFF);
        take(member.packedSize, 0xFFFFFFFF);
        take(local, 0xFFFFFFFF);
      }
      extra += 4 + length;
    }
    at += 46 + nameLength + extraLength + commentLength;
    std::uint64_t header = local + shift;
    if (header + 30 > file.size() || Le(file, header, 4) != 0x04034B50) continue;
    member.dataAt = header + 30 + Le(file, header + 26, 2) + Le(file, header + 28, 2);
    if (member.dataAt > file.size()) continue;
    member.packedSize = std::min<std::uint64_t>(member.packedSize, file.size() - member.dataAt);
    members.push_back(member);
  }
  return members;
}

}  // namespace sb::decode::testing
