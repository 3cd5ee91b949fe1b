#include "archive/cpm_file_reader.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/byte_reader.h"

namespace sb {

namespace {

// The shortest packed file: the signature and what SQ's checksum or
// CRUNCH's revision bytes add to a one-letter name and its NUL.
constexpr std::uint32_t SmallestPacked = 8;

}  // namespace

CpmFileReader::CpmFileReader(std::string_view shortName, std::string_view longName,
                             std::uint16_t unpackerRow, Takes takes)
    : takes_(takes) {
  SetKind(shortName, longName, unpackerRow);
  MinHeaderSize = SmallestPacked;
}

bool CpmFileReader::MarkTaken(DetectHead head, Takes takes) {
  std::optional<CpmPacking> packing = CpmPackingMark(head[0], head[1]);
  return packing && takes(*packing);
}

bool CpmFileReader::Recognize(DetectHead head, std::uint16_t count) {
  Position = 0;
  std::optional<CpmPackedHeader> header =
      ReadCpmPackedHeader(ByteReader(head.data(), std::min<std::size_t>(count, head.size())));
  if (!header || !takes_(header->Packing)) return false;
  LongName = CpmCompressorName(*header);
  return true;
}

// The file is its one member; the walk reads its header once.
void CpmFileReader::FirstEntry() {
  StartWalk();
  std::vector<std::uint8_t> bytes(CpmHeaderReadSize);
  std::size_t got = ReadHeader(Position, bytes.data(), bytes.size());
  std::optional<CpmPackedHeader> header = ReadCpmPackedHeader(ByteReader(bytes.data(), got));
  if (!header || !takes_(header->Packing)) return EndWalk();
  if (!Quiet) FillCpmFileEntry(Entry, *header, FileSize() - Position);
}

void CpmFileReader::NextEntry() {
  EndWalk();
}

}  // namespace sb
