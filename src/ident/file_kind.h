// The recogniser object type and the result block of an identification.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/short_string.h"
#include "host/file_head.h"
#include "ident/kind_facts.h"

namespace sb {

constexpr std::size_t HeadSize = 512;
constexpr std::size_t DescriptionLineMax = 80;
constexpr std::size_t DescriptionLineCount = 10;

using DescriptionLine = ShortString<DescriptionLineMax>;

// Ten description lines, numbered 1 to 10 as the kinds write them. Every
// row of the chain has a block of its own and most write nothing to it, so
// the lines are only made at the first one written; until then each reads
// as empty. They are held apart from the block, so that the kind that
// wrote them hands them on to the identification with a pointer.
class DescriptionBlock {
 public:
  DescriptionBlock() = default;
  DescriptionBlock(const DescriptionBlock& other)
      : lines_(other.lines_ ? std::make_unique<Lines>(*other.lines_) : nullptr) {}
  DescriptionBlock& operator=(const DescriptionBlock& other) {
    if (this != &other) lines_ = other.lines_ ? std::make_unique<Lines>(*other.lines_) : nullptr;
    return *this;
  }
  DescriptionBlock(DescriptionBlock&&) noexcept = default;
  DescriptionBlock& operator=(DescriptionBlock&&) noexcept = default;

  DescriptionLine& operator[](std::size_t number) {
    if (!lines_) lines_ = std::make_unique<Lines>();
    return (*lines_)[number - 1];
  }
  const DescriptionLine& operator[](std::size_t number) const {
    return lines_ ? (*lines_)[number - 1] : NoLine();
  }
  void Clear() {
    if (!lines_) return;
    for (auto& line : *lines_) line.Clear();
  }

 private:
  using Lines = std::array<DescriptionLine, DescriptionLineCount>;
  static const DescriptionLine& NoLine() {
    static const DescriptionLine empty;
    return empty;
  }

  std::unique_ptr<Lines> lines_;
};

// The result of the last identification, read by both programs' callers.
extern DescriptionBlock DescriptionLines;

// The head of a file as Identify reads it: 512 bytes and a zero after them.
using HeadBytes = std::array<std::uint8_t, HeadSize + 1>;

// The 512 bytes of a head, as a kind's Check sees them (without the zero
// after them).
inline std::span<const std::uint8_t, HeadSize> HeadView(const HeadBytes& head) {
  return std::span<const std::uint8_t, HeadSize>(head.data(), HeadSize);
}

// A recogniser kind. FileKind itself is the last kind of the chain: it
// accepts every file and describes it by its extension from SORBEL.DAT.
class FileKind {
 public:
  FileKind();
  virtual ~FileKind() = default;

  // Notes the path (the name a kind that goes by an extension looks at) and
  // the open file that the head came from, and empties the lines; sets
  // nothing else. The path is not copied: it must outlive the kind's Check
  // and Describe. Without a source the kind reads nothing beyond the head:
  // no file is ever opened by the path.
  void Init(std::string_view path, const host::FileHead* source = nullptr);

  virtual bool Check(const HeadBytes& head, std::uint16_t count);
  virtual void Describe();

  const DescriptionBlock& DescribedLines() const { return Lines; }
  const FactList& DescribedFacts() const { return Facts; }
  // The same handed over, for a kind that is done with them.
  DescriptionBlock TakeLines() { return std::move(Lines); }
  FactList TakeFacts() { return std::move(Facts); }

 protected:
  // The first step of every Check.
  void TakeHead(const HeadBytes& head, std::uint16_t count);
  // Opens file for the reads beyond the head on the file the head came
  // from, without opening it again; false when there is none.
  bool OpenFile(host::InputFile& file) const;

  // The head that Check was given, set by its first step (TakeHead): a view,
  // not a copy, so the head must outlive Describe. Before it the view shows
  // zeros.
  std::span<const std::uint8_t, HeadSize> Head;
  std::uint16_t HeadCount = 0;
  std::string_view Path;  // host paths are never cut
  const host::FileHead* Source = nullptr;
  std::uint16_t ExtIndex = 0;
  std::uint8_t SubKind = 0;
  DescriptionBlock Lines;
  // What Describe read as values, written in the kind's own order.
  FactList Facts;
};

}  // namespace sb
