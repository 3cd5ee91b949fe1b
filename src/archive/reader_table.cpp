/*
 * Finds an archive kind by its address, name or unpacker row, each time by a linear pass over
 * ArchiveKinds that returns the first match.
 */
#include "archive/reader_table.h"

namespace sb {

namespace {

// Folds only asked, and only ASCII letters, so name must already be lower-case: "7Z" matches "7z".
bool SameName(std::string_view name, std::string_view asked) {
  if (name.size() != asked.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = asked[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

}  // namespace

std::size_t ArchiveKindIndex(const ReaderKind& kind) {
  for (std::size_t i = 0; i < ArchiveKindCount; ++i)
    if (ArchiveKinds[i] == &kind) return i;
  return ArchiveKindCount;
}

const ReaderKind* ArchiveKindNamed(std::string_view name) {
  for (const ReaderKind* kind : ArchiveKinds)
    if (SameName(kind->Name, name)) return kind;
  return nullptr;
}

const ReaderKind* ArchiveKindOfRow(std::uint16_t row) {
  // Kinds without a row hold 0 too, so the search could return one of them.
  if (row == 0) return nullptr;
  for (const ReaderKind* kind : ArchiveKinds)
    if (kind->UnpackerRow == row) return kind;
  return nullptr;
}

}  // namespace sb
