#include "archive/crunch_reader.h"

#include <algorithm>
#include <vector>

#include "archive/cpm_headers.h"
#include "common/byte_reader.h"

namespace sb {

namespace {

// The shortest crunched file: signature, a one-letter name and its NUL,
// the four revision bytes.
constexpr std::uint32_t SmallestCrunched = 8;

bool IsCrunched(const CpmPackedHeader& header) {
  return header.Packing == CpmPacking::Crunched || header.Packing == CpmPacking::CrLzh;
}

}  // namespace

CrunchReader::CrunchReader() {
  SetKind("CRU", "Crunch", 18);
  MinHeaderSize = SmallestCrunched;
}

bool CrunchReader::MayBe(DetectHead head, std::uint16_t) {
  std::optional<CpmPacking> packing = CpmPackingMark(head[0], head[1]);
  return packing == CpmPacking::Crunched || packing == CpmPacking::CrLzh;
}

bool CrunchReader::Recognize(DetectHead head, std::uint16_t count) {
  Position = 0;
  std::optional<CpmPackedHeader> header =
      ReadCpmPackedHeader(ByteReader(head.data(), std::min<std::size_t>(count, head.size())));
  if (!header || !IsCrunched(*header)) return false;
  LongName = CpmCompressorName(*header);
  return true;
}

// The file is its one member; the walk reads its header once.
void CrunchReader::FirstEntry() {
  StartWalk();
  std::vector<std::uint8_t> bytes(CpmHeaderReadSize);
  std::size_t got = ReadHeader(Position, bytes.data(), bytes.size());
  std::optional<CpmPackedHeader> header = ReadCpmPackedHeader(ByteReader(bytes.data(), got));
  if (!header || !IsCrunched(*header)) return EndWalk();
  if (!Quiet) FillCpmFileEntry(Entry, *header, FileSize() - Position);
}

void CrunchReader::NextEntry() {
  EndWalk();
}

}  // namespace sb
