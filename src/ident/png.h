// Portable Network Graphics images.
#pragma once

#include "ident/file_kind.h"

namespace sb {

// A PNG image, known by its signature and its first chunk, the image header.
class PngKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

}  // namespace sb
