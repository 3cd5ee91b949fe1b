#include "archive/reader_table.h"

#include <memory>

#include "archive/archive_registry.h"
// ZIP, ARJ, LHA:
#include "archive/arj_reader.h"
#include "archive/lha_reader.h"
#include "archive/zip_reader.h"

// SQZ, ARC, HYP, DWC, MDCD, ZOO:
#include "archive/arc_reader.h"
#include "archive/dwc_reader.h"
#include "archive/hyp_reader.h"
#include "archive/mdcd_reader.h"
#include "archive/sqz_reader.h"
#include "archive/zoo_reader.h"

namespace sb {

// One line per kind. The order decides between kinds that could both accept
// a file.
void RegisterAllReaders() {
  // ZIP, ARJ, LHA:
  RegisterReader(std::make_unique<ZipReader>());
  RegisterReader(std::make_unique<ArjReader>());
  RegisterReader(std::make_unique<LhaReader>());

  // SQZ, ARC, HYP, DWC, MDCD, ZOO:
  RegisterReader(std::make_unique<SqzReader>());
  RegisterReader(std::make_unique<ArcReader>());
  RegisterReader(std::make_unique<HypReader>());
  RegisterReader(std::make_unique<DwcReader>());
  RegisterReader(std::make_unique<MdcdReader>());
  RegisterReader(std::make_unique<ZooReader>());
}

}  // namespace sb
