#include "archive/reader_table.h"

#include <memory>

#include "archive/archive_registry.h"
// ZIP, ARJ, LHA:

// SQZ, ARC, HYP, DWC, MDCD, ZOO:

namespace sb {

// One line per kind. The order decides between kinds that could both accept
// a file.
void RegisterAllReaders() {
  // ZIP, ARJ, LHA:

  // SQZ, ARC, HYP, DWC, MDCD, ZOO:
}

}  // namespace sb
