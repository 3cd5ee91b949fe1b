#include "ident/identify.h"

#include <string>

#include "host/file_head.h"

namespace sb {

void IdentifyHead(std::string_view path, const HeadBytes& head, std::uint16_t count,
                  std::span<const KindFactory> kinds) {
  KindPlace place;
  for (KindFactory make : kinds) {
    // Destroys the object whichever way its row ends.
    struct Made {
      FileKind* kind;
      ~Made() { kind->~FileKind(); }
    } made{make(place)};
    made.kind->Init(path);
    if (!made.kind->Check(head, count)) continue;
    made.kind->Describe();
    DescriptionLines = made.kind->DescribedLines();
    return;
  }
}

void IdentifyWith(std::string_view path, std::span<const KindFactory> kinds) {
  HeadBytes head{};
  long got = host::ReadFileHead(std::string(path), head.data(), HeadSize);
  if (got < 0) return;
  IdentifyHead(path, head, static_cast<std::uint16_t>(got), kinds);
}

void Identify(std::string_view path) {
  IdentifyWith(path, KindTable);
}

}  // namespace sb
