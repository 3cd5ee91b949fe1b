// The search for two bytes at a fixed distance, forwards and backwards:
// what the searches for a signature anchor on. A signature's rare pair
// (a ZIP end record's 05h 06h, RAR's 1Ah 07h) costs the same whatever
// the bytes around it hold, where a search for one byte stops at every
// one of its many copies in a program's code or an image's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace sb {

// Two bytes to find: first, and second gap bytes after it (gap >= 1).
struct BytePair {
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  std::size_t gap = 1;
};

// The first offset i, from <= i < to, with bytes[i] == pair.first and
// bytes[i + pair.gap] == pair.second; offsets whose second byte would lie
// past the end are not candidates.
std::optional<std::size_t> FindPair(std::span<const std::uint8_t> bytes, std::size_t from,
                                    std::size_t to, BytePair pair);

// The same, the last such offset below to.
std::optional<std::size_t> FindLastPair(std::span<const std::uint8_t> bytes, std::size_t from,
                                        std::size_t to, BytePair pair);

}  // namespace sb
