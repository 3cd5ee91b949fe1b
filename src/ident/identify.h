// The identification driver.
#pragma once

#include <span>
#include <string_view>

#include "ident/file_kind.h"
#include "ident/kind_table.h"

namespace sb {

// Reads the first 512 bytes of the file at path, offers them to the kinds in
// table order and stores the accepted kind's ten lines in DescriptionLines.
// A path that names no regular file that can be read leaves DescriptionLines
// as it was.
void Identify(std::string_view path);

// The same with another chain of kinds (tests use it).
void IdentifyWith(std::string_view path, std::span<const KindFactory> kinds);

// The walk over a head already in memory.
void IdentifyHead(std::string_view path, const HeadBytes& head, std::uint16_t count,
                  std::span<const KindFactory> kinds = KindTable);

}  // namespace sb
