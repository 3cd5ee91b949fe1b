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
  std::string Title;     // a music title, a document's or a help file's title
  std::string FontName;  // a font's full name

  // Counts and versions that the kinds read, as values where their lines
  // show a 16-bit part, a shifted number or a name for a byte.
  std::optional<std::uint32_t> Records;     // a dBase table's records, all 32 bits
  std::optional<std::uint32_t> Fields;      // its field descriptors, counted
  std::string LastUpdate;                   // its date of change, yyyy-mm-dd
  std::optional<std::uint32_t> MidiFormat;  // 0, 1 or 2
  std::optional<std::uint32_t> Tracks;      // a MIDI file's track count
  std::optional<std::uint32_t> Menus;       // a Norton Guide's menu count
  std::optional<std::uint32_t> Frames;      // an animation's frames (a flic, an AVI)
  std::optional<std::uint32_t> Tables;      // a TrueType font's tables
  std::optional<std::uint32_t> Product;     // a WordPerfect prefix's product byte
  std::optional<std::uint32_t> FileType;    // and its file type byte
  // A version as its maker writes it ("7.0", "1.10", "3.00"): for a format
  // the version of the file's layout, for a program part the version of
  // the tool that made it.
  std::string Version;

  // Documents, help files and compressed files (a PDF's, a PostScript
  // document's conventions' and a help file's version are Version above).
  std::optional<std::uint32_t> Pages;
  std::string Creator;                        // the program that made a document
  std::string BoundingBox;                    // a PostScript page's, its four numbers
  std::optional<std::uint32_t> TextLength;    // a Write document's characters of text
  std::string OriginalName;                   // the name that a gzip file keeps
  std::optional<std::uint32_t> OriginalSize;  // gzip: the unpacked size modulo 2^32
  std::string Modified;                       // gzip: ISO 8601, UTC
  std::string Comment;
  std::optional<std::uint32_t> BlockSize;    // bzip2's, in bytes
  std::optional<std::uint32_t> MemberCount;  // a tar's, when the walk reached its end
  std::string FirstMember;                   // a tar's first member's name

  // Sounds, and files of many images or frames.
  std::optional<std::uint32_t> Channels;
  std::optional<std::uint32_t> SampleRate;  // in Hz, rounded to the nearest
  std::optional<std::uint32_t> BitsPerSample;
  std::optional<std::uint64_t> DurationMilliseconds;
  std::optional<std::uint64_t> SampleFrames;
  std::optional<std::uint32_t> ImageCount;
  // The SAUCE record at a file's end, read for whichever kind took the file.
  struct SauceFacts {
    std::string Title;
    std::string Author;
    std::string Group;
    std::string Date;  // CCYYMMDD as stored; empty when none is
    std::uint8_t DataType = 0;
    std::uint8_t FileType = 0;
    friend bool operator==(const SauceFacts&, const SauceFacts&) = default;
  };
  std::optional<SauceFacts> Sauce;

  void SetImage(std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
    Width = width;
    Height = height;
    BitsPerPixel = bits;
    if (bits < 64) Colours = std::uint64_t{1} << bits;
  }
  friend bool operator==(const KindFacts&, const KindFacts&) = default;
};

// A kind's facts, made at the first one it writes. Every row of the chain
// is made for every file and most write none; an empty KindFacts would
// still cost each of its many strings and optionals to make and to end.
class FactsSlot {
 public:
  KindFacts* operator->() { return &Get(); }
  KindFacts& Get() {
    if (!facts_) facts_ = std::make_unique<KindFacts>();
    return *facts_;
  }
  const KindFacts& Read() const {
    static const KindFacts none;
    return facts_ ? *facts_ : none;
  }

 private:
  // Handed on from the kind to the identification as they are.
  std::unique_ptr<KindFacts> facts_;
};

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
  const KindFacts& DescribedFacts() const { return Facts.Read(); }
  // The same handed over, for a kind that is done with them.
  DescriptionBlock TakeLines() { return std::move(Lines); }
  FactsSlot TakeFacts() { return std::move(Facts); }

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
  FactsSlot Facts;
};

}  // namespace sb
