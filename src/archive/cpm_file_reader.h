// The readers of CP/M's packed single files (SQ, CRUNCH, CrLZH): one member,
// the original file, under the header that the packings share. A kind
// names the packings it takes.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/archive_reader.h"
#include "archive/cpm_headers.h"
#include "decode/decoder.h"

namespace sb {

class CpmFileReader : public ArchiveReader {
 public:
  void FirstEntry() override;
  void NextEntry() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;

  // Decodes the file's one member, header and all, with the check its
  // header keeps: each kind's Decoding.
  static decode::Outcome DecodeMember(const ArchiveEntry& entry, decode::PackedInput& packed,
                                      decode::Sink& sink, const decode::Limits& limits);

  // The shortest packed file: the signature and what SQ's checksum or
  // CRUNCH's revision bytes add to a one-letter name and its NUL.
  static constexpr std::uint32_t SmallestPacked = 8;

 protected:
  using Takes = bool (*)(CpmPacking packing);
  CpmFileReader(const ReaderKind& kind, Takes takes);
  // The head check of a kind that takes these packings.
  static bool MarkTaken(DetectHead head, Takes takes);

 private:
  Takes takes_;
};

}  // namespace sb
