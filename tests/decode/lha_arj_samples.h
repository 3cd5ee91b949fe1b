// The inputs that the LHA and ARJ fixtures were packed from, made again
// from a fixed seed: each member of a fixture is named after the sample it
// holds, so a test knows the bytes that it must decode to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sbtest {

class SampleRandom {
 public:
  explicit SampleRandom(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 16);
  }
  std::uint32_t Below(std::uint32_t bound) { return Next() % bound; }

 private:
  std::uint64_t state_;
};

inline void AppendWords(std::vector<std::uint8_t>& bytes, std::size_t size, SampleRandom& random,
                        std::uint32_t vocabulary) {
  static constexpr std::array<std::string_view, 24> Words = {
      "archive", "member", "window", "table",  "Huffman", "code",   "length", "distance",
      "the",     "of",     "a",      "packed", "bytes",   "stored", "size",   "CRC",
      "header",  "level",  "method", "block",  "match",   "DOS",    "BBS",    "upload"};
  std::size_t column = 0;
  while (bytes.size() < size) {
    std::string_view word = Words[random.Below(vocabulary)];
    for (char c : word) bytes.push_back(static_cast<std::uint8_t>(c));
    column += word.size() + 1;
    if (column > 64) {
      bytes.push_back('\r');
      bytes.push_back('\n');
      column = 0;
    } else {
      bytes.push_back(' ');
    }
  }
  bytes.resize(size);
}

// "text", "binary", "runs", "random", "empty", and "window4096" and the like:
// window-sized text that ends with the bytes it starts with.
inline std::vector<std::uint8_t> Sample(std::string_view name) {
  std::vector<std::uint8_t> bytes;
  SampleRandom random(name.size() * 131 + static_cast<unsigned char>(name.empty() ? 0 : name[0]));
  if (name == "text") {
    AppendWords(bytes, 7000, random, 24);
  } else if (name == "binary") {
    // Records of a counter, a small number and a flag word, as a table in a
    // program's data might be.
    for (std::uint32_t i = 0; bytes.size() < 6000; ++i) {
      const std::uint32_t fields[] = {i * 37, random.Below(300), i % 7 == 0 ? 0x8000u : 0u};
      for (std::uint32_t field : fields) {
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(field >> (8 * b)));
      }
    }
  } else if (name == "runs") {
    // Runs of a byte, long and short, and a pattern of two: matches that
    // overlap what they make, up to the longest length.
    while (bytes.size() < 12000) {
      const std::uint8_t value = static_cast<std::uint8_t>(random.Below(4) * 0x41);
      bytes.insert(bytes.end(), 1 + random.Below(700), value);
      for (std::uint32_t n = random.Below(40); n > 0; --n) {
        bytes.push_back(0xAA);
        bytes.push_back(0x55);
      }
    }
  } else if (name == "random") {
    for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<std::uint8_t>(random.Next()));
  } else if (name.starts_with("window")) {
    const std::size_t size = std::stoul(std::string(name.substr(6)));
    std::vector<std::uint8_t> head;
    for (int i = 0; i < 300; ++i) head.push_back(static_cast<std::uint8_t>(random.Next()));
    bytes = head;
    AppendWords(bytes, size - head.size(), random, 8);
    bytes.insert(bytes.end(), head.begin(), head.end());
  }
  return bytes;
}

// The member names that the fixtures hold, by sample.
inline std::string SampleFileName(std::string_view sample) {
  return std::string(sample) + ".dat";
}

}  // namespace sbtest
