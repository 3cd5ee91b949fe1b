// Interleaved and chunky IFF bitmaps (ILBM, and the PBM of Deluxe Paint).
#pragma once

#include "ident/file_kind.h"

namespace sb {

// An IFF ILBM or PBM image. Describe walks the chunks to the bitmap header,
// the colour map and the Amiga display mode.
class IlbmKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

}  // namespace sb
