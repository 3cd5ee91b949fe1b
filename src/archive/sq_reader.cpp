#include "archive/sq_reader.h"

#include <algorithm>
#include <vector>

#include "archive/cpm_headers.h"
#include "common/byte_reader.h"

namespace sb {

namespace {

// The shortest squeezed file: signature, checksum, a one-letter name and
// its NUL, the node count.
constexpr std::uint32_t SmallestSqueezed = 8;

}  // namespace

SqReader::SqReader() {
  SetKind("SQ", "SQ", 17);
  MinHeaderSize = SmallestSqueezed;
}

bool SqReader::MayBe(DetectHead head, std::uint16_t) {
  return CpmPackingMark(head[0], head[1]) == CpmPacking::Squeezed;
}

bool SqReader::Recognize(DetectHead head, std::uint16_t count) {
  Position = 0;
  std::optional<CpmPackedHeader> header =
      ReadCpmPackedHeader(ByteReader(head.data(), std::min<std::size_t>(count, head.size())));
  if (!header || header->Packing != CpmPacking::Squeezed) return false;
  LongName = CpmCompressorName(*header);
  return true;
}

// The file is its one member; the walk reads its header once.
void SqReader::FirstEntry() {
  StartWalk();
  std::vector<std::uint8_t> bytes(CpmHeaderReadSize);
  std::size_t got = ReadHeader(Position, bytes.data(), bytes.size());
  std::optional<CpmPackedHeader> header = ReadCpmPackedHeader(ByteReader(bytes.data(), got));
  if (!header || header->Packing != CpmPacking::Squeezed) return EndWalk();
  if (!Quiet) FillCpmFileEntry(Entry, *header, FileSize() - Position);
}

void SqReader::NextEntry() {
  EndWalk();
}

}  // namespace sb
