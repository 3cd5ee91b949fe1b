// Windows Write documents (WRI).
#pragma once

#include <cstdint>

#include "ident/file_kind.h"

namespace sb {

// A Write document, known by the first words of its 128-byte header; the
// length of its text and the pages of its page table.
class WriKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

}  // namespace sb
