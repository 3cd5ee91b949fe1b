// Multi-page PCX images (DCX), as fax programs wrote them.
#pragma once

#include "ident/file_kind.h"

namespace sb {

// A DCX file: a table of up to 1023 page offsets, each page a PCX image.
// The first page is described as the PCX row describes a PCX file.
class DcxKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

}  // namespace sb
