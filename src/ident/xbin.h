// XBin text-mode pictures: character cells with their own font and palette.
#pragma once

#include "ident/file_kind.h"

namespace sb {

class XbinKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

}  // namespace sb
