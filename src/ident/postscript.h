// PostScript files: plain, encapsulated (EPS), and EPS behind the DOS binary
// header that holds a TIFF or Windows metafile preview.
#pragma once

#include <cstdint>

#include "ident/document_lines.h"
#include "ident/file_kind.h"

namespace sb {

// The lines of a PostScript file: the kind, with the version of the
// document structuring conventions and the page count, then the title, the
// creator and the bounding box from the comments at its start.
bool DescribePostScript(const DocumentInput& input, DescriptionBlock& lines, std::size_t first,
                        FactsWriter& facts);

// The PostScript files that the text row leaves: the DOS binary EPS, and
// those whose head holds binary bytes.
class PostScriptKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

}  // namespace sb
