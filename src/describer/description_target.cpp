#include "describer/description_target.h"

#include "host/dir_search.h"
#include "host/entry_kind.h"

namespace sb {

bool CreateDescription(host::OutputFile& output, const std::string& target) {
  if (target == StandardOutputTarget) {
    output.CreateInMemory(StandardOutputDescription());
    return true;
  }
  return output.Create(target);
}

std::string TargetProblem(const std::string& target) {
  if (target == StandardOutputTarget) return "";
  const host::EntryKind kind = host::KindOfEntry(target);
  if (kind == host::EntryKind::Missing || kind == host::EntryKind::File ||
      host::IsStreamEntry(target))
    return "";
  return "it is " + host::EntryWords(target);
}

void DiscardDescription(const std::string& target) {
  if (target == StandardOutputTarget)
    StandardOutputDescription().clear();
  else if (host::KindOfEntry(target) == host::EntryKind::File)
    host::EraseFile(target);
}

std::string& StandardOutputDescription() {
  // Built on the first call and kept until exit, so references to it stay valid.
  static std::string text;
  return text;
}

}  // namespace sb
