#include "archive/reader_table.h"

#include <memory>
#include <stdexcept>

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

// The later kinds:
#include "archive/ace_reader.h"
#include "archive/cab_reader.h"
#include "archive/crunch_reader.h"
#include "archive/ha_reader.h"
#include "archive/lbr_reader.h"
#include "archive/rar_reader.h"
#include "archive/sevenz_reader.h"
#include "archive/sq_reader.h"

namespace sb {

namespace {

template <typename Reader>
void Register() {
  // The table is the program's own, so a kind that does not fit is a fault
  // in the program, never a condition of a run.
  HeadCheck mayBe = nullptr;
  if constexpr (requires { &Reader::MayBe; }) mayBe = &Reader::MayBe;
  if (!RegisterReaderKind([] { return std::make_unique<Reader>(); }, mayBe))
    throw std::logic_error("the table of archive reader kinds is full");
}

}  // namespace

// One line per kind. The order decides between kinds that could both accept
// a file.
void RegisterAllReaders() {
  ReleaseReaders();
  // ZIP, ARJ, LHA:
  Register<ZipReader>();
  Register<ArjReader>();
  Register<LhaReader>();

  // SQZ, ARC, HYP, DWC, MDCD, ZOO:
  Register<SqzReader>();
  Register<ArcReader>();
  Register<HypReader>();
  Register<DwcReader>();
  Register<MdcdReader>();
  Register<ZooReader>();

  // The later kinds, after the nine:
  Register<RarReader>();
  Register<AceReader>();
  Register<SevenZipReader>();
  Register<CabReader>();
  Register<LbrReader>();
  Register<HaReader>();
  Register<SqReader>();
  Register<CrunchReader>();
}

}  // namespace sb
