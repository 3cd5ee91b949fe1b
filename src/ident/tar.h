// Unix tar archives: POSIX ustar and pax, GNU, and the old v7 layout.
#pragma once

#include <cstdint>

#include "ident/file_kind.h"

namespace sb {

// A tar archive, known by "ustar" in its first header or, for the old
// layout, by that header's checksum; its first member's name, and the count
// of members where a bounded walk from header to header reaches the end.
class TarKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

}  // namespace sb
