#include "ident/identify.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "host/file_head.h"
#include "ident/sauce.h"

namespace sb {

Identification IdentifyHead(std::string_view path, const HeadBytes& head, std::uint16_t count,
                            std::span<const RecogniserKind> kinds, const host::FileHead* source) {
  Identification found;
  KindPlace place;
  for (std::size_t row = 0; row < kinds.size(); ++row) {
    FileKind* kind = kinds[row].Make(place, head, count, path);
    if (kind == nullptr) continue;
    // Destroys the object whichever way its row ends.
    struct Made {
      FileKind* kind;
      ~Made() { kind->~FileKind(); }
    } made{kind};
    made.kind->Init(path, source);
    if (!made.kind->Check(head, count)) continue;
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
    if (std::optional<SauceRecord> sauce = ReadSauce(source, path)) {
      AddSauce(*sauce, found.Lines, found.Facts.Get());
    }
    return found;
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
