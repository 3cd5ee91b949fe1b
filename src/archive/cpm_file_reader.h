// The readers of CP/M's packed single files (SQ, CRUNCH, CrLZH): one member,
// the original file, under the header that the packings share. A kind
// names the packings it takes.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/archive_reader.h"
#include "archive/cpm_headers.h"

namespace sb {

class CpmFileReader : public ArchiveReader {
 public:
  void FirstEntry() override;
  void NextEntry() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;

 protected:
  using Takes = bool (*)(CpmPacking packing);
  CpmFileReader(std::string_view shortName, std::string_view longName, std::uint16_t unpackerRow,
                Takes takes);
  // The head check of a kind that takes these packings.
  static bool MarkTaken(DetectHead head, Takes takes);

 private:
  Takes takes_;
};

}  // namespace sb
