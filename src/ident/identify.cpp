#include "ident/identify.h"

#include <memory>
#include <string>

#include "host/file.h"

namespace sb {

void IdentifyHead(std::string_view path, const HeadBytes& head, std::uint16_t count,
                  std::span<const KindFactory> kinds) {
  for (KindFactory make : kinds) {
    std::unique_ptr<FileKind> kind = make();
    kind->Init(path);
    if (!kind->Check(head, count)) continue;
    kind->Describe();
    DescriptionLines = kind->DescribedLines();
    return;
  }
}

void IdentifyWith(std::string_view path, std::span<const KindFactory> kinds) {
  HeadBytes head{};
  host::InputFile file;
  if (!file.Open(std::string(path))) return;
  long got = file.Read(head.data(), HeadSize);
  file.Close();
  if (got < 0) return;
  IdentifyHead(path, head, static_cast<std::uint16_t>(got), kinds);
}

void Identify(std::string_view path) {
  IdentifyWith(path, KindTable);
}

}  // namespace sb
