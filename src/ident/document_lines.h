// What the document and compressed-file families share: the input they read
// and the small text helpers of their lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/file.h"
#include "ident/file_kind.h"

namespace sb {

// A file as a family reads it: its head, and the file itself for the reads
// beyond it (not open when it could not be opened: then only the head).
struct DocumentInput {
  std::span<const std::uint8_t, HeadSize> Head;
  std::uint16_t Count = 0;
  host::InputFile& File;

  // The file's size; the head's count when the file is not open.
  std::int64_t Size() const;
  // Up to count bytes from offset: fewer at the end, none past it. The
  // head's bytes where the file is not open.
  std::vector<std::uint8_t> Read(std::int64_t offset, std::size_t count) const;
};

// Writes a family's lines from line number first on and the facts it read;
// false, writing nothing, when the file is not of the family.
using DocumentDescriber = bool (*)(const DocumentInput& input, DescriptionBlock& lines,
                                   std::size_t first, FactsWriter& facts);

// A text read from inside a file, shown on a line: cut at its first zero
// byte and at most keep bytes, control bytes as blanks, trailing blanks
// dropped.
std::string ShownText(std::string_view bytes, std::size_t keep);

// A moment in seconds since 1970 (UTC) as "05 Mar 2024 10:20:30".
std::string DateTimeText(std::int64_t seconds);
// The same as "2024-03-05T10:20:30Z".
std::string IsoDateTime(std::int64_t seconds);

}  // namespace sb
