// gzip compressed files.
#pragma once

#include <cstdint>

#include "ident/file_kind.h"

namespace sb {

// A gzip file: its header's original name, time, system and comment, and
// the original size that its last four bytes keep (modulo 2^32).
class GzipKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

}  // namespace sb
