// A ZIP of stored members made in memory, for the tests of the archive
// window's keys: members that decode as they are, encrypted ones and ones
// whose check value or method is wrong.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "decode/decoder.h"

namespace sbtest {

struct ZipMember {
  std::string name;
  std::string data;
  bool encrypted = false;
  bool badCrc = false;
  std::uint32_t method = 0;  // stored; another number is not decoded as stored
};

inline std::uint32_t Crc32(const std::string& data) {
  sb::decode::NullSink nothing;
  sb::decode::CrcSink crc(sb::decode::CrcSink::Kind::Crc32, nothing);
  crc.Write(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  return crc.Value();
}

// A ZIP of stored members, in the order given.
inline std::string StoredZip(const std::vector<ZipMember>& members) {
  std::string local, central;
  auto u16 = [](std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::string& out, std::uint32_t v) {
    u16(out, v & 0xFFFF);
    u16(out, v >> 16);
  };
  for (const ZipMember& m : members) {
    const auto offset = static_cast<std::uint32_t>(local.size());
    const std::uint32_t crc = Crc32(m.data) ^ (m.badCrc ? 0x01010101u : 0u);
    const auto size = static_cast<std::uint32_t>(m.data.size());
    const std::uint32_t flags = m.encrypted ? 1 : 0;
    u32(local, 0x04034B50);
    for (std::uint32_t v : {10u, flags, m.method, 0x6000u, 0x1F0Fu}) u16(local, v);
    for (std::uint32_t v : {crc, size, size}) u32(local, v);
    u16(local, static_cast<std::uint32_t>(m.name.size()));
    u16(local, 0);
    local += m.name + m.data;
    u32(central, 0x02014B50);
    for (std::uint32_t v : {20u, 10u, flags, m.method, 0x6000u, 0x1F0Fu}) u16(central, v);
    for (std::uint32_t v : {crc, size, size}) u32(central, v);
    u16(central, static_cast<std::uint32_t>(m.name.size()));
    for (int k = 0; k < 4; ++k) u16(central, 0);
    u32(central, 0);
    u32(central, offset);
    central += m.name;
  }
  std::string end;
  u32(end, 0x06054B50);
  u16(end, 0);
  u16(end, 0);
  u16(end, static_cast<std::uint32_t>(members.size()));
  u16(end, static_cast<std::uint32_t>(members.size()));
  u32(end, static_cast<std::uint32_t>(central.size()));
  u32(end, static_cast<std::uint32_t>(local.size()));
  u16(end, 0);
  return local + central + end;
}

}  // namespace sbtest
