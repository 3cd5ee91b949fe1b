/*
 * Treats a whole file as one packed CP/M member. Detection and the walk each parse the header
 * anew, and both refuse a packing that takes_ turns down, so one class serves several kinds.
 */
#include "archive/cpm_file_reader.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/byte_reader.h"
#include "decode/cpm_methods.h"

namespace sb {

CpmFileReader::CpmFileReader(const ReaderKind& kind, Takes takes) : takes_(takes) {
  SetKind(kind);
}

// Tests two bytes only: 76 FE yields Crunched, which takes must accept; Recognize may still refuse
// the header.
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
  // Bounded by got, so a short file's unread buffer tail is never parsed as header.
  std::optional<CpmPackedHeader> header = ReadCpmPackedHeader(ByteReader(bytes.data(), got));
  if (!header || !takes_(header->Packing)) return EndWalk();
  if (Quiet) return;
  FillCpmFileEntry(Entry, *header, FileSize() - Position);
  // The decoder parses the header itself, so the data starts there, not at the codes.
  Entry.DataOffset = Position;
  Entry.PackedBytes = Entry.CompSize;
}

decode::Outcome CpmFileReader::DecodeMember(const ArchiveEntry& entry, decode::PackedInput& packed,
                                            decode::Sink& sink, const decode::Limits& limits) {
  // The cast cannot wrap for entries from FirstEntry: FillCpmFileEntry clamps negative sizes to 0.
  return decode::DecodeCpmFile(packed, static_cast<std::uint64_t>(entry.PackedBytes), sink, limits);
}

void CpmFileReader::NextEntry() {
  EndWalk();
}

}  // namespace sb
