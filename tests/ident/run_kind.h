// Runs one recogniser kind over a file or over bytes, as Identify would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file.h"
#include "host/file_head.h"
#include "ident/file_kind.h"

namespace sbtest {

// The head of bytes as Identify reads it: at most 512 of them, zeros after.
inline sb::HeadBytes HeadOf(std::string_view bytes, std::uint16_t* count = nullptr) {
  sb::HeadBytes head{};
  std::size_t n = std::min(bytes.size(), sb::HeadSize);
  for (std::size_t i = 0; i < n; ++i) head[i] = static_cast<std::uint8_t>(bytes[i]);
  if (count) *count = static_cast<std::uint16_t>(n);
  return head;
}

// The kind's lines when its Check accepts the head of bytes, nothing when it
// refuses. path is what the kind sees as its Path; the kinds that read on
// read the file there, where there is one.
template <typename Kind>
std::optional<sb::DescriptionBlock> RunKindOnBytes(std::string_view bytes,
                                                   std::string_view path = "FILE") {
  std::uint16_t count = 0;
  sb::HeadBytes head = HeadOf(bytes, &count);
  host::FileHead file;
  bool open = file.Open(std::string(path));
  Kind kind;
  kind.Init(path, open ? &file : nullptr);
  if (!kind.Check(head, count)) return std::nullopt;
  kind.Describe();
  return kind.DescribedLines();
}

// The same over the head of a file on disk.
template <typename Kind>
std::optional<sb::DescriptionBlock> RunKindOnFile(const std::string& path) {
  host::InputFile file;
  std::string head(sb::HeadSize, '\0');
  long got = file.Open(path) ? file.Read(head.data(), head.size()) : -1;
  EXPECT_GE(got, 0) << path;
  head.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return RunKindOnBytes<Kind>(head, path);
}

// Lines 1 to 10 as texts, the empty ones at the end left off.
inline std::vector<std::string> LinesOf(const sb::DescriptionBlock& block) {
  std::vector<std::string> lines;
  for (std::size_t n = 1; n <= sb::DescriptionLineCount; ++n) lines.push_back(block[n].str());
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

inline std::vector<std::string> LinesOf(const std::optional<sb::DescriptionBlock>& block) {
  return block ? LinesOf(*block) : std::vector<std::string>{"<refused>"};
}

// How many descriptors the test process holds open: the kinds that read on
// must leave it as they found it.
inline std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

}  // namespace sbtest
