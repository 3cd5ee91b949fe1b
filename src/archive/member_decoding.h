// Reading what an archive holds: a kind's decoding of its members, over the
// archive's bytes, member by member in the order the walk lists them.
//
// A kind that decodes its members gives its descriptor a DecodingMaker
// (reader_kind.h). The maker's object lives for one walk over one archive:
// a solid kind (7z folders, a solid ACE) keeps in it what the next member
// needs, so members are decoded in the walk's order; a member asked for out
// of order is decoded from the start of its solid run again, or answers
// Unsupported with the reason. A kind whose members stand alone wraps one
// function with StatelessDecoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_reader.h"
#include "decode/decoder.h"

namespace sb {

class VolumeSource;

// The bytes of the archive being read, at any offset.
class ArchiveBytes {
 public:
  virtual ~ArchiveBytes() = default;
  // Up to count bytes from offset; fewer at the end of the file or where it
  // cannot be read.
  virtual std::size_t ReadAt(std::int64_t offset, std::uint8_t* buffer, std::size_t count) = 0;
  virtual std::int64_t Size() const = 0;
  // Where the other volumes of the archive's set are read (volumes.h);
  // null where none are: a member that goes on in another volume is then
  // not decoded.
  virtual VolumeSource* Volumes() { return nullptr; }
};

// An archive held in memory (a member of another archive, a decoded header).
class MemoryBytes final : public ArchiveBytes {
 public:
  explicit MemoryBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t ReadAt(std::int64_t offset, std::uint8_t* buffer, std::size_t count) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  std::string bytes_;
};

// The archive's bytes from offset for length bytes (never past the file's
// end), read in blocks: what a decoder gets as its member's packed bytes.
class RangeInput final : public decode::PackedInput {
 public:
  RangeInput(ArchiveBytes& bytes, std::int64_t offset, std::int64_t length);
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override;

 private:
  ArchiveBytes& bytes_;
  std::int64_t at_;
  std::int64_t end_;
};

// Packed bytes that lie in ranges of several files one after the other (a
// member's parts in the volumes of a set). Each range's file is asked for
// when the input reaches it; a range that is not there whole ends the
// input where it ends, as a file's end would.
class ChainedInput final : public decode::PackedInput {
 public:
  struct Range {
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
  };
  // The bytes of the file that holds the range at index, valid until the
  // next call; null where it cannot be read.
  using Opener = std::function<ArchiveBytes*(std::size_t index)>;

  ChainedInput(std::vector<Range> ranges, Opener open)
      : ranges_(std::move(ranges)), open_(std::move(open)) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override;

 private:
  std::vector<Range> ranges_;
  Opener open_;
  std::size_t next_ = 0;  // the range after the one being read
  std::optional<RangeInput> current_;
  std::int64_t left_ = 0;  // of the range being read
  bool ended_ = false;
};

class MemberDecoding {
 public:
  virtual ~MemberDecoding() = default;
  // Decodes the member into sink (all of it, or until the sink wants no
  // more), checking its stored check value: the outcome says how it ended.
  virtual decode::Outcome Decode(const ArchiveEntry& entry, ArchiveBytes& bytes, decode::Sink& sink,
                                 const decode::Limits& limits) = 0;
};

using DecodingMaker = std::unique_ptr<MemberDecoding> (*)();

// A member decoded from its own packed bytes alone (DataOffset and
// PackedBytes of the entry).
using MemberDecoder = decode::Outcome (*)(const ArchiveEntry& entry, decode::PackedInput& packed,
                                          decode::Sink& sink, const decode::Limits& limits);

template <MemberDecoder Decoder>
class StatelessDecoding final : public MemberDecoding {
 public:
  decode::Outcome Decode(const ArchiveEntry& entry, ArchiveBytes& bytes, decode::Sink& sink,
                         const decode::Limits& limits) override {
    if (entry.DataOffset < 0) return NotLocated();
    RangeInput packed(bytes, entry.DataOffset, entry.PackedBytes);
    return Decoder(entry, packed, sink, limits);
  }
  static std::unique_ptr<MemberDecoding> Make() { return std::make_unique<StatelessDecoding>(); }

 private:
  static decode::Outcome NotLocated() {
    return {decode::Result::Unsupported, "the member's data is not located", 0};
  }
};

}  // namespace sb
