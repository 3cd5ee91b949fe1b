// Windows icons and cursors (.ICO, .CUR).
#pragma once

#include "ident/file_kind.h"

namespace sb {

// An icon or cursor file. Its signature is four bytes that many files start
// with, so Check holds the whole directory against the file: every entry's
// image must lie inside it and start as a bitmap or a PNG image does.
class IconKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

}  // namespace sb
