#include "archive/dwc_reader.h"

#include <limits>

#include "archive/archive_routines.h"
#include "archive/reader_kind.h"
#include "common/byte_reader.h"
#include "decode/dwc_methods.h"

namespace sb {

namespace {

constexpr std::size_t EntrySize = 34;
// The fields of a directory entry (34 bytes) that the listing shows.
constexpr std::size_t DwcNameSize = 13;
constexpr std::size_t DwcOrigSize = 13;
constexpr std::size_t DwcPackedSize = 21;
constexpr std::size_t DwcMethod = 29;
constexpr std::size_t DwcCrc = 32;
constexpr std::int64_t TrailerSize = 27;
// The entry count sits 7 bytes before the end, in front of "DWC".
constexpr std::int64_t CountFromEnd = 7;
// Where the member's packed bytes start in the file.
constexpr std::size_t DataAtOffset = 25;

decode::Outcome DecodeMember(const ArchiveEntry& entry, decode::PackedInput& packed,
                             decode::Sink& sink, const decode::Limits& limits) {
  return decode::DecodeDwcMember(entry.MethodCode, packed,
                                 static_cast<std::uint64_t>(entry.OrigSize),
                                 static_cast<std::uint64_t>(entry.PackedBytes),
                                 static_cast<std::uint16_t>(entry.Crc.Value), sink, limits);
}

}  // namespace

constexpr ReaderKind DwcReader::Kind{
    .Name = "dwc",
    .Words = "DWC archive",
    .Title = "DWC",
    .ShortName = "DWC",
    .LongName = "DWC",
    .UnpackerRow = 3,
    .MinHeaderSize = EntrySize,
    .SmallestMember = EntrySize,
    .Extensions = {"DWC"},
    .Make = MakeReader<DwcReader>,
    .MayBe = &DwcReader::MayBe,
    .Decoding = &StatelessDecoding<DecodeMember>::Make,
    // The directory's CRC is one of the packed bytes.
    .CrcOfDecodedBytes = false,
};

DwcReader::DwcReader() {
  SetKind(Kind);
}

bool DwcReader::MayBe(DetectHead head, std::uint16_t count) {
  // Of a file that ended inside the buffer the head shows the last bytes.
  if (count >= DetectBufferSize) return true;
  return count >= 3 && head[count - 3] == 'D' && head[count - 2] == 'W' && head[count - 1] == 'C';
}

bool DwcReader::Recognize(DetectHead head, std::uint16_t count) {
  SelfExtracting = StartsWithMZ(head);
  // A file shorter than the detection buffer ended inside it: its last three
  // bytes are there, and most files need not be opened again for them.
  if (count < DetectBufferSize) {
    return count >= 3 && head[count - 3] == 'D' && head[count - 2] == 'W' && head[count - 1] == 'C';
  }
  std::int64_t size = FileSize();
  if (size < 3) return false;
  std::uint8_t last[3];
  if (ReadBytes(size - 3, last, sizeof last) < sizeof last) return false;
  return last[0] == 'D' && last[1] == 'W' && last[2] == 'C';
}

void DwcReader::FirstEntry() {
  StartWalk();
  std::int64_t size = FileSize();
  std::uint8_t count[4];
  if (size < TrailerSize || ReadBytes(size - CountFromEnd, count, sizeof count) < sizeof count) {
    EndWalk();
    return;
  }
  // A count larger than the file has room for would put the directory before
  // the start of the file: such a trailer describes nothing that can be read.
  std::int64_t start =
      size - TrailerSize - static_cast<std::int64_t>(EntrySize) * ByteReader(count, 4).U32(0);
  if (start < 0 || start > std::numeric_limits<std::int32_t>::max()) {
    EndWalk();
    return;
  }
  Position = static_cast<std::int32_t>(start);
  trailerAt_ = size - TrailerSize;
  PromiseMembers(ByteReader(count, 4).U32(0));
  NextEntry();
}

void DwcReader::NextEntry() {
  // The directory ends where the trailer begins: the read that runs into the
  // end of the file has reached the trailer.
  std::size_t got = ReadHeader(Position, entry_.data(), entry_.size());
  if (got < EntrySize) {
    if (Position == trailerAt_) {
      EndWalk(WalkEnd::Complete);
    } else {
      EndWalk();
    }
    return;
  }
  ByteReader bytes(entry_.data(), got);
  if (!Quiet) {
    Entry.SetPath(ZeroTerminatedText(std::span(entry_).first(DwcNameSize)));
    Entry.OrigSize = bytes.S32(DwcOrigSize);
    Entry.CompSize = bytes.S32(DwcPackedSize);
    Entry.MethodCode = bytes.U8(DwcMethod);
    Entry.Method = MethodText(DwcMethods, bytes.U8(DwcMethod));
    Entry.SetCrc16(bytes.U16(DwcCrc));
    // The directory's time field is in a form of DWC's own.
    Entry.DosStamp.reset();
    Entry.HostTime.reset();
    Entry.Security = SecurityMark::None;
    Entry.DataOffset = bytes.U32(DataAtOffset);
    Entry.PackedBytes = Entry.CompSize;
  }
  MoveTo(std::int64_t{Position} + static_cast<std::int64_t>(EntrySize), EntrySize);
}

void DwcReader::Summarize() {
  QuietWalk(WalkExtent::WholeArchive);
}

}  // namespace sb
