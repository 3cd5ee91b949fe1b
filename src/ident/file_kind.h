// The recogniser object type and the result block of an identification.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/short_string.h"
#include "host/file_head.h"

namespace sb {

constexpr std::size_t HeadSize = 512;
constexpr std::size_t DescriptionLineMax = 80;
constexpr std::size_t DescriptionLineCount = 10;

using DescriptionLine = ShortString<DescriptionLineMax>;

// Ten description lines, numbered 1 to 10 as the kinds write them. Every
// row of the chain has a block of its own and most write nothing to it, so
// the lines are only made at the first one written; until then each reads
// as empty.
class DescriptionBlock {
 public:
  DescriptionLine& operator[](std::size_t number) {
    if (!lines_) lines_.emplace();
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
  static const DescriptionLine& NoLine() {
    static const DescriptionLine empty;
    return empty;
  }

  std::optional<std::array<DescriptionLine, DescriptionLineCount>> lines_;
};

// The result of the last identification, read by both programs' callers.
extern DescriptionBlock DescriptionLines;

// The numbers and names that a kind read from the file, typed, for the
// callers that want them as values (the JSON output). The description lines
// keep their own text, DOS-era quirks and all (a GIF's flags byte, a colour
// count that wraps at 16 bits); these are the values themselves.
struct KindFacts {
  std::optional<std::uint32_t> Width;
  std::optional<std::uint32_t> Height;
  std::optional<std::uint32_t> BitsPerPixel;
  // The true number of colours, 2 to the power of the bits per pixel.
  std::optional<std::uint64_t> Colours;
  // Texts from inside the file, in code page 437; empty when there is none.
  std::string Title;     // a music title
  std::string FontName;  // a font's full name

  // Every field emptied in place (a fresh KindFacts assigned costs more, at
  // every row of the chain for every file): a field added above is added
  // here too.
  void Clear() {
    Width.reset();
    Height.reset();
    BitsPerPixel.reset();
    Colours.reset();
    Title.clear();
    FontName.clear();
  }

  void SetImage(std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
    Width = width;
    Height = height;
    BitsPerPixel = bits;
    if (bits < 64) Colours = std::uint64_t{1} << bits;
  }
};

// The head of a file as Identify reads it: 512 bytes and a zero after them.
using HeadBytes = std::array<std::uint8_t, HeadSize + 1>;

// A recogniser kind. FileKind itself is the last kind of the chain: it
// accepts every file and describes it by its extension from SORBEL.DAT.
class FileKind {
 public:
  FileKind();
  virtual ~FileKind() = default;

  // Notes the path (and the open file that the head came from, when there
  // is one) and empties the lines; sets nothing else. The path is not
  // copied: it must outlive the kind's Check and Describe.
  void Init(std::string_view path, const host::FileHead* source = nullptr);

  virtual bool Check(const HeadBytes& head, std::uint16_t count);
  virtual void Describe();

  const DescriptionBlock& DescribedLines() const { return Lines; }
  const KindFacts& DescribedFacts() const { return Facts; }

 protected:
  // The first step of every Check.
  void TakeHead(const HeadBytes& head, std::uint16_t count);
  // Opens file for the reads beyond the head: on the file the head came
  // from, without opening it again, else at Path.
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
  KindFacts Facts;
};

}  // namespace sb
