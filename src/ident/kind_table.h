// The recogniser kinds in the order they are offered a file.
#pragma once

#include <memory>

#include "ident/file_kind.h"

namespace sb {

using KindFactory = std::unique_ptr<FileKind> (*)();

template <typename Kind>
std::unique_ptr<FileKind> MakeKind() {
  return std::make_unique<Kind>();
}

// The earlier row wins where two kinds could both accept a file; the last
// row accepts every file.
inline constexpr KindFactory KindTable[] = {
    MakeKind<FileKind>,  // 26: every file, by its extension
};

}  // namespace sb
