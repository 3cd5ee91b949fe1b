// The identification driver.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "ident/file_kind.h"
#include "ident/kind_table.h"

namespace sb {

// What an identification found: the ten lines of the kind that accepted the
// file and that kind's row in the chain it was offered.
struct Identification {
  DescriptionBlock Lines;
  // False when no regular file could be read at the path: no kind was asked.
  bool Identified = false;
  std::size_t KindRow = 0;
};

// Reads the first 512 bytes of the file at path and offers them to the kinds
// in table order.
Identification Identify(std::string_view path);

// The same with another chain of kinds (tests use it).
Identification IdentifyWith(std::string_view path, std::span<const KindFactory> kinds);

// The walk over a head already in memory.
Identification IdentifyHead(std::string_view path, const HeadBytes& head, std::uint16_t count,
                            std::span<const KindFactory> kinds = KindTable);

// For the callers that read the program-wide DescriptionLines: stores the
// lines there. A path that names no regular file that can be read leaves
// them as they were.
void IdentifyIntoLines(std::string_view path);
void IdentifyIntoLinesWith(std::string_view path, std::span<const KindFactory> kinds);

}  // namespace sb
