// Colour counts that the old image headers give as a number of doublings.
#pragma once

#include <cstdint>

namespace sb {

// 1 doubled the given number of times in unsigned 16-bit arithmetic: 8
// doublings give 256, 16 or more wrap to 0, as the descriptions have always
// shown a 24-bit image.
inline std::uint16_t DoubledColours(unsigned doublings) {
  return doublings >= 16 ? 0 : static_cast<std::uint16_t>(1u << doublings);
}

}  // namespace sb
