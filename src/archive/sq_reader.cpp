#include "archive/sq_reader.h"

namespace sb {

namespace {

bool IsSqueezed(CpmPacking packing) {
  return packing == CpmPacking::Squeezed;
}

}  // namespace

SqReader::SqReader() : CpmFileReader("SQ", "SQ", 17, IsSqueezed) {}

bool SqReader::MayBe(DetectHead head, std::uint16_t) {
  return MarkTaken(head, IsSqueezed);
}

}  // namespace sb
