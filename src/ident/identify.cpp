#include "ident/identify.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "host/file_head.h"
#include "ident/sauce.h"
#include "ident/strong_signatures.h"

namespace sb {

namespace {

// The row of the chain whose kind has that public name; the chain's size
// when it has none.
std::size_t RowNamed(std::span<const RecogniserKind> kinds, std::string_view name) {
  for (std::size_t row = 0; row < kinds.size(); ++row) {
    if (kinds[row].Name == name) return row;
  }
  return kinds.size();
}

// Settles an MZ file whose new-header offset points past the head: the four
// bytes there, from the bytes already read where they hold them.
StrongKind NewHeaderBeyondHead(const HeadBytes& head, const host::FileHead* source) {
  std::uint32_t offset = NewHeaderOffset(HeadView(head));
  std::array<std::uint8_t, 4> bytes{};
  if (source == nullptr || !source->IsOpen()) return StrongKind::None;
  if (std::uint64_t{offset} + 4 <= source->Count()) {
    std::copy_n(source->Buffer().begin() + offset, bytes.size(), bytes.begin());
  } else if (source->ReadAt(offset, bytes.data(), bytes.size()) != 4) {
    return StrongKind::None;
  }
  return IsNewHeaderSignature(bytes) ? StrongKind::NewExecutable : StrongKind::None;
}

}  // namespace

Identification IdentifyHead(std::string_view path, const HeadBytes& head, std::uint16_t count,
                            std::span<const RecogniserKind> kinds, const host::FileHead* source) {
  Identification found;
  KindPlace place;
  // Offers the file to one row; true when its kind took and described it.
  auto offer = [&](std::size_t row) {
    FileKind* kind = kinds[row].Make(place, head, count, path);
    if (kind == nullptr) return false;
    // Destroys the object whichever way its row ends.
    struct Made {
      FileKind* kind;
      ~Made() { kind->~FileKind(); }
    } made{kind};
    made.kind->Init(path, source);
    if (!made.kind->Check(head, count)) return false;
    made.kind->Describe();
    found.Lines = made.kind->TakeLines();
    found.Identified = true;
    found.KindRow = row;
    found.Kind = &typeid(*made.kind);
    found.Name = kinds[row].Name;
    found.Words = kinds[row].Words;
    found.Facts = made.kind->TakeFacts();
    // A SAUCE record at the end tells more of whatever the file is; the
    // kind's own lines come first and stay as they are.
    if (std::optional<SauceRecord> sauce = source != nullptr ? ReadSauce(*source) : std::nullopt) {
      AddSauce(*sauce, found.Lines, found.Facts);
    }
    return true;
  };
  // A strong signature's kind first; where it refuses the file after all
  // (or the signature is an archive's, which detection has refused), the
  // chain as it always was.
  StrongKind strong = StrongSignature(HeadView(head), count);
  if (strong == StrongKind::MzFarHeader) strong = NewHeaderBeyondHead(head, source);
  if (strong != StrongKind::None && !IsArchiveSignature(strong)) {
    std::size_t row = RowNamed(kinds, StrongKindName(strong));
    if (row < kinds.size() && offer(row)) return found;
  }
  for (std::size_t row = 0; row < kinds.size(); ++row) {
    if (offer(row)) return found;
  }
  return found;
}

std::string KindName(const Identification& found) {
  if (found.Kind == nullptr) return {};
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(
      abi::__cxa_demangle(found.Kind->name(), nullptr, nullptr, &status), &std::free);
  std::string name = status == 0 && plain ? plain.get() : found.Kind->name();
  std::size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

Identification Identify(const host::FileHead& file, std::span<const RecogniserKind> kinds) {
  if (!file.IsOpen()) return {};
  HeadBytes head;
  std::copy_n(file.Buffer().begin(), HeadSize, head.begin());
  head[HeadSize] = 0;
  auto count = static_cast<std::uint16_t>(std::min(file.Count(), HeadSize));
  return IdentifyHead(file.Path(), head, count, kinds, &file);
}

Identification IdentifyWith(std::string_view path, std::span<const RecogniserKind> kinds) {
  host::FileHead file;
  file.Open(std::string(path));
  return Identify(file, kinds);
}

Identification Identify(std::string_view path) {
  return IdentifyWith(path, KindTable);
}

void IdentifyIntoLinesWith(std::string_view path, std::span<const RecogniserKind> kinds) {
  Identification found = IdentifyWith(path, kinds);
  if (found.Identified) DescriptionLines = found.Lines;
}

void IdentifyIntoLines(std::string_view path) {
  IdentifyIntoLinesWith(path, KindTable);
}

}  // namespace sb
