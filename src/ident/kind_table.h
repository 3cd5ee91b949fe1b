// The recogniser kinds in the order they are offered a file.
#pragma once

#include <memory>

#include "ident/file_kind.h"
#include "ident/programs_data.h"
#include "ident/truetype.h"
#include "ident/wordperfect.h"

namespace sb {

using KindFactory = std::unique_ptr<FileKind> (*)();

template <typename Kind>
std::unique_ptr<FileKind> MakeKind() {
  return std::make_unique<Kind>();
}

// The earlier row wins where two kinds could both accept a file; the last
// row accepts every file.
inline constexpr KindFactory KindTable[] = {
    MakeKind<TrueTypeKind>,     // 6: TrueType font
    MakeKind<NortonGuideKind>,  // 18: Norton Guide database
    MakeKind<DbfKind>,          // 19: dBase table (extension DBF)
    MakeKind<WordPerfectKind>,  // 20: WordPerfect prefixed file
    MakeKind<TpuKind>,          // 21: Turbo Pascal unit
    MakeKind<BgiKind>,          // 22: Borland BGI driver
    MakeKind<ExeKind>,          // 23: DOS or Windows executable
    MakeKind<TextArtKind>,      // 24: ANSI or AVATAR graphics, ASCII text
    MakeKind<DataFileKind>,     // 25: trivia and cookie files, pick list, voice file
    MakeKind<FileKind>,         // 26: every file, by its extension
};

}  // namespace sb
