/*
 * Sends a description to a file or, for the target "-", into one shared string in memory.
 */
#include "describer/description_target.h"

#include "host/dir_search.h"

namespace sb {

bool CreateDescription(host::OutputFile& output, const std::string& target) {
  if (target == StandardOutputTarget) {
    output.CreateInMemory(StandardOutputDescription());
    return true;
  }
  return output.Create(target);
}

void DiscardDescription(const std::string& target) {
  if (target == StandardOutputTarget)
    StandardOutputDescription().clear();
  else
    host::EraseFile(target);
}

std::string& StandardOutputDescription() {
  // Built on the first call and kept until exit, so references to it stay valid.
  static std::string text;
  return text;
}

}  // namespace sb
