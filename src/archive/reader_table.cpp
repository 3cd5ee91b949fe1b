#include "archive/reader_table.h"

#include <memory>

#include "archive/archive_registry.h"
// ZIP, ARJ, LHA:
#include "archive/arj_reader.h"
#include "archive/lha_reader.h"
#include "archive/zip_reader.h"

// SQZ, ARC, HYP, DWC, MDCD, ZOO:

namespace sb {

// One line per kind. The order decides between kinds that could both accept
// a file.
void RegisterAllReaders() {
  // ZIP, ARJ, LHA:
  RegisterReader(std::make_unique<ZipReader>());
  RegisterReader(std::make_unique<ArjReader>());
  RegisterReader(std::make_unique<LhaReader>());

  // SQZ, ARC, HYP, DWC, MDCD, ZOO:
}

}  // namespace sb
