// The documents that are text throughout their head, so that the text row
// (TextArtKind) takes them: its line stays, and the first of these families
// that knows the file writes its lines below it.
#pragma once

#include "ident/document_lines.h"
#include "ident/pdf.h"
#include "ident/postscript.h"
#include "ident/ripscrip.h"

namespace sb {

inline constexpr DocumentDescriber TextDocumentDescribers[] = {
    DescribePdf,         // PDF
    DescribePostScript,  // PostScript and EPS
    DescribeRipscrip,    // RIPscrip graphics
};

}  // namespace sb
