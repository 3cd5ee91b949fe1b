#include "archive/crunch_reader.h"

namespace sb {

namespace {

bool IsCrunched(CpmPacking packing) {
  return packing == CpmPacking::Crunched || packing == CpmPacking::CrLzh;
}

}  // namespace

CrunchReader::CrunchReader() : CpmFileReader("CRU", "Crunch", 18, IsCrunched) {}

bool CrunchReader::MayBe(DetectHead head, std::uint16_t) {
  return MarkTaken(head, IsCrunched);
}

}  // namespace sb
