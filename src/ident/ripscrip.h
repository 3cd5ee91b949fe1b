// RIPscrip graphics: the vector screens of BBS terminals, text lines of
// commands that start with "!|".
#pragma once

#include <cstdint>

#include "ident/document_lines.h"
#include "ident/file_kind.h"

namespace sb {

// The line of a RIPscrip screen: "RIPscrip graphics, 14 commands up to
// level 1", counted in its first 32 KB.
bool DescribeRipscrip(const DocumentInput& input, DescriptionBlock& lines, std::size_t first,
                      FactsWriter& facts);

// The RIPscrip screens that the text row leaves, such as those with
// control bytes among their commands.
class RipscripKind : public FileKind {
 public:
  bool Check(const HeadBytes& head, std::uint16_t count) override;
  void Describe() override;
};

}  // namespace sb
