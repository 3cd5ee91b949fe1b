// bzip2 compressed files.
#pragma once

#include <cstdint>

#include "ident/file_kind.h"

namespace sb {

// A bzip2 file: "BZh" and the block size digit, then the first block's or
// the end's magic.
class Bzip2Kind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

}  // namespace sb
