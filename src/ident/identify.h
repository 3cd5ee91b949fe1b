// The identification driver.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>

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
  // The kind that accepted the file, and what it read as values (most
  // kinds read none), with the SAUCE record's after them.
  const std::type_info* Kind = nullptr;
  // The row's public name ("gif") and words ("GIF image"); empty when no
  // kind was asked.
  std::string_view Name;
  std::string_view Words;
  FactList Facts;
};

// The class of the kind that gave an identification, with the namespace left
// off ("GifKind"); empty when no kind was asked. Only for the program's own
// messages and tests: what the programs show names the kind by its row's
// public name.
std::string KindName(const Identification& found);

// Offers the first 512 bytes of the open file to the kinds in table order;
// the kinds that read further read through the same file. A file that is
// not open is identified as none.
Identification Identify(const host::FileHead& file,
                        std::span<const RecogniserKind> kinds = KindTable);

// The same for the file at path, opened for this identification.
Identification Identify(std::string_view path);

// The same with another chain of kinds (tests use it).
Identification IdentifyWith(std::string_view path, std::span<const RecogniserKind> kinds);

// The walk over a head already in memory, for a file called path; the
// kinds that read beyond the head read from source, and without one read
// nothing more (no file is opened by the path).
Identification IdentifyHead(std::string_view path, const HeadBytes& head, std::uint16_t count,
                            std::span<const RecogniserKind> kinds = KindTable,
                            const host::FileHead* source = nullptr);

// For the callers that read the program-wide DescriptionLines: stores the
// lines there. A path that names no regular file that can be read leaves
// them as they were.
void IdentifyIntoLines(std::string_view path);
void IdentifyIntoLinesWith(std::string_view path, std::span<const RecogniserKind> kinds);

}  // namespace sb
