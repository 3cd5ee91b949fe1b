// Portable Document Format files.
#pragma once

#include <cstdint>

#include "ident/document_lines.h"
#include "ident/file_kind.h"

namespace sb {

// The line of a PDF: "PDF document, version 1.4, 2 pages", the page count
// where the linearization dictionary or a page tree near either end of the
// file gives it.
bool DescribePdf(const DocumentInput& input, DescriptionBlock& lines, std::size_t first,
                 FactsWriter& facts);

// A PDF whose head is not text (a compressed stream in its first 512 bytes);
// those of text only are described under the text row's line.
class PdfKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

}  // namespace sb
