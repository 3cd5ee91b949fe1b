// Windows Help files (HLP), of the help compilers of Windows 3.0, 3.1 and 95.
#pragma once

#include <cstdint>

#include "ident/file_kind.h"

namespace sb {

// A help file, known by its header; Describe finds the |SYSTEM file through
// the directory's B-tree for the compiler version, the title and the
// copyright.
class HlpKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

}  // namespace sb
