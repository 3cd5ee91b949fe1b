// HA archives (Harri Hirvola's archiver): a member count, then one header
// per member.
#pragma once

#include <cstdint>

#include "archive/archive_reader.h"

namespace sb {

class HaReader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  HaReader();
  void FirstEntry() override;
  void NextEntry() override;
  void Summarize() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);

 private:
  // The members the archive header counts that the walk has not reached.
  std::uint32_t remaining_ = 0;
};

}  // namespace sb
