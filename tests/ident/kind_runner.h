// Runs one recogniser kind or the whole chain over bytes given by a test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "host/file_head.h"
#include "ident/file_kind.h"
#include "ident/identify.h"

namespace sb {

// A head as Identify reads it: the first 512 bytes, zeros after them.
inline HeadBytes HeadOf(const std::string& bytes) {
  HeadBytes head{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), HeadSize), head.begin());
  return head;
}

inline std::uint16_t CountOf(const std::string& bytes) {
  return static_cast<std::uint16_t>(std::min(bytes.size(), HeadSize));
}

// Lines 1 to n of a block, empty ones included, so that a comparison also
// proves which lines stayed empty.
inline std::vector<std::string> FirstLines(const DescriptionBlock& block, std::size_t n = 4) {
  std::vector<std::string> lines;
  for (std::size_t i = 1; i <= n; ++i) lines.push_back(block[i].str());
  return lines;
}

// Offers the bytes to one kind under path; the lines it describes, or nothing
// when its Check refuses. What the kind reads beyond the head comes from the
// file at path, where there is one.
template <typename Kind>
std::optional<std::vector<std::string>> RunKind(const std::string& path, const std::string& bytes) {
  host::FileHead file;
  bool open = file.Open(path);
  Kind kind;
  kind.Init(path, open ? &file : nullptr);
  HeadBytes head = HeadOf(bytes);  // the kind reads it until Describe is done
  if (!kind.Check(head, CountOf(bytes))) return std::nullopt;
  kind.Describe();
  return FirstLines(kind.DescribedLines());
}

// The lines the whole kind table gives for these bytes under path.
inline std::vector<std::string> RunChain(const std::string& path, const std::string& bytes) {
  host::FileHead file;
  bool open = file.Open(path);
  return FirstLines(
      IdentifyHead(path, HeadOf(bytes), CountOf(bytes), KindTable, open ? &file : nullptr).Lines);
}

// A byte string of size zeros with the given bytes put at offsets.
class HeadBuilder {
 public:
  explicit HeadBuilder(std::size_t size = HeadSize) : bytes_(size, '\0') {}
  HeadBuilder& At(std::size_t offset, const std::string& value) {
    if (bytes_.size() < offset + value.size()) bytes_.resize(offset + value.size(), '\0');
    bytes_.replace(offset, value.size(), value);
    return *this;
  }
  HeadBuilder& U8(std::size_t offset, unsigned value) {
    return At(offset, std::string(1, static_cast<char>(value)));
  }
  HeadBuilder& U16(std::size_t offset, unsigned value) {
    return U8(offset, value & 0xFF).U8(offset + 1, (value >> 8) & 0xFF);
  }
  HeadBuilder& U16BE(std::size_t offset, unsigned value) {
    return U8(offset, (value >> 8) & 0xFF).U8(offset + 1, value & 0xFF);
  }
  HeadBuilder& U32(std::size_t offset, std::uint32_t value) {
    return U16(offset, value & 0xFFFF).U16(offset + 2, value >> 16);
  }
  const std::string& str() const { return bytes_; }
  operator const std::string&() const { return bytes_; }  // NOLINT

 private:
  std::string bytes_;
};

// One row of a kind's table of cases: the bytes under a path, and the lines
// expected (lines 1 to 4, shorter lists padded with empty lines), or none when
// the kind must refuse the file.
struct KindCase {
  std::string label;
  std::string path;
  std::string bytes;
  std::optional<std::vector<std::string>> lines;
};

inline std::optional<std::vector<std::string>> Lines(std::vector<std::string> lines) {
  lines.resize(4);
  return lines;
}
inline constexpr std::nullopt_t Refused = std::nullopt;

template <typename Kind>
void ExpectCases(const std::vector<KindCase>& cases) {
  for (const KindCase& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(RunKind<Kind>(row.path, row.bytes), row.lines);
  }
}

}  // namespace sb
