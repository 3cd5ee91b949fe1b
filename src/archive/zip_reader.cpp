#include "archive/zip_reader.h"

#include <algorithm>
#include <array>
#include <vector>

#include "archive/archive_routines.h"
#include "common/helpers.h"

namespace sb {

namespace {

// Every step reads a signature and the 42 bytes after it.
constexpr std::size_t RecordSize = 46;
constexpr std::size_t LocalHeaderSize = 30;
constexpr std::size_t EndRecordSize = 22;
constexpr std::size_t NameArea = 256;

struct LaterMethod {
  std::uint16_t code;
  std::string_view text;
};
constexpr LaterMethod LaterMethods[] = {{9, "Deflate64 "},  {12, "BZip2     "}, {14, "LZMA      "},
                                        {93, "Zstandard "}, {95, "XZ        "}, {98, "PPMd      "},
                                        {99, "AES       "}};

}  // namespace

std::string_view ZipMethodText(std::uint16_t code) {
  if (auto entry = ZipMethods.Find(code)) return *entry;
  for (const LaterMethod& later : LaterMethods)
    if (later.code == code) return later.text;
  return UnknownMethod;
}

ZipReader::ZipReader() {
  SetKind("ZIP2", "PK(un)zip", 7);
  MinHeaderSize = LocalHeaderSize;
}

bool ZipReader::Recognize(DetectHead head, std::uint16_t) {
  constexpr std::string_view Signature("PK\x03\x04", 4);
  if (StartsWithMZ(head)) {
    if (auto found = FindSignature(head, Signature, 14000, 16000)) {
      SelfExtracting = true;
      Position = static_cast<std::int32_t>(*found);
      return true;
    }
  }
  Position = 0;
  return FindSignature(head, Signature, 0, 1).has_value();
}

void ZipReader::FirstEntry() {
  StartWalk();
  highestVersion_ = 0;
  centralLoaded_ = false;
  central_.clear();
  ReadRecord(true);
}

void ZipReader::NextEntry() {
  ReadRecord(false);
}

void ZipReader::Summarize() {
  QuietWalk(WalkExtent::WholeArchive);
  ShortName = highestVersion_ == 20 ? "ZIP2" : "ZIP1";
}

void ZipReader::ReadRecord(bool first) {
  std::array<std::uint8_t, RecordSize> bytes{};
  std::size_t got = ReadHeader(Position, bytes.data(), bytes.size());
  if (got < RecordSize) return EndWalk();
  ByteReader header(bytes.data(), got);
  // Only the last two signature bytes tell the records apart.
  std::uint8_t kind3 = header.U8(2);
  std::uint8_t kind4 = header.U8(3);
  if (kind3 == 3 && kind4 == 4) return ReadMember(header);
  if (!first && kind3 == 1 && kind4 == 2) ReadCentralRecord(header);
  EndWalk();
}

void ZipReader::ReadMember(const ByteReader& header) {
  std::uint16_t version = header.U16(4);
  std::uint16_t flags = header.U16(6);
  std::uint32_t crc = header.U32(14);
  std::int32_t compSize = header.S32(18);
  std::int32_t origSize = header.S32(22);
  std::uint16_t nameLength = header.U16(26);
  std::uint16_t extraLength = header.U16(28);
  std::int64_t dataEnd = std::int64_t{Position} + LocalHeaderSize + nameLength + extraLength;

  // Bit 3: the sizes and CRC follow the data, in a descriptor. Today's
  // streaming archivers write these; the central directory has the values.
  std::int64_t descriptorLength = 0;
  if (flags & 0x0008) {
    if (auto sizes = FindCentralSizes(Position)) {
      crc = sizes->Crc;
      compSize = sizes->CompSize;
      origSize = sizes->OrigSize;
      std::array<std::uint8_t, 4> mark{};
      ReadBytes(dataEnd + compSize, mark.data(), mark.size());
      descriptorLength = ByteReader(mark.data(), mark.size()).U32(0) == 0x08074B50 ? 16 : 12;
    }
  }

  if (!Quiet) {
    std::array<std::uint8_t, NameArea> area{};
    ReadBytes(std::int64_t{Position} + LocalHeaderSize, area.data(),
              std::min<std::size_t>(nameLength, NameArea));
    Entry.Name = ZeroTerminatedText(area);
    Entry.OrigSize = origSize;
    Entry.CompSize = compSize;
    Entry.Method = ZipMethodText(header.U16(8));
    Entry.Crc = CrcText32(crc);
    Entry.Stamp = FormatStamp(header.U32(10));
    Entry.Security = Secured ? "-AV" : "";
    Entry.Remark.Clear();
    if (Entry.Name.view().find('/') != std::string_view::npos) HasPaths = true;
  }
  highestVersion_ = std::max(highestVersion_, version);
  MoveTo(dataEnd + compSize + descriptorLength, dataEnd - Position);
}

void ZipReader::ReadCentralRecord(const ByteReader& header) {
  std::string version = "PK(un)zip " + ZeroPadded(header.U16(6), 2);
  version.insert(version.size() - 1, ".");
  LongName = version;
  std::uint16_t nameLength = header.U16(28);
  if (header.U16(30) > 0) {
    std::array<std::uint8_t, 2> id{};
    ReadBytes(std::int64_t{Position} + RecordSize + nameLength, id.data(), id.size());
    if (ByteReader(id.data(), id.size()).U16(0) == 7) Secured = true;
  }
}

std::optional<ZipReader::CentralSizes> ZipReader::FindCentralSizes(std::int64_t localOffset) {
  if (!centralLoaded_) LoadCentralDirectory();
  auto found = central_.find(localOffset);
  if (found == central_.end()) return std::nullopt;
  return found->second;
}

void ZipReader::LoadCentralDirectory() {
  centralLoaded_ = true;
  std::int64_t size = FileSize();
  if (size < static_cast<std::int64_t>(EndRecordSize)) return;
  // The end record lies within the last 22 + 65535 bytes (its comment).
  std::int64_t tailStart = std::max<std::int64_t>(0, size - EndRecordSize - 0xFFFF);
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - tailStart));
  std::size_t got = ReadBytes(tailStart, tail.data(), tail.size());
  ByteReader end(tail.data(), got);
  std::int64_t at = static_cast<std::int64_t>(got) - static_cast<std::int64_t>(EndRecordSize);
  for (; at >= 0; --at) {
    if (end.U32(static_cast<std::size_t>(at)) == 0x06054B50) break;
  }
  if (at < 0) return;
  std::size_t endAt = static_cast<std::size_t>(at);
  std::uint16_t count = end.U16(endAt + 10);
  std::uint32_t directorySize = end.U32(endAt + 12);
  std::uint32_t directoryOffset = end.U32(endAt + 16);
  // A self-extractor's offsets may count from the archive's start rather
  // than the file's: where the directory really lies tells the difference.
  std::int64_t directoryStart = tailStart + at - std::int64_t{directorySize};
  if (directoryStart < 0) return;
  std::int64_t shift = directoryStart - directoryOffset;
  std::int64_t position = directoryStart;
  for (unsigned i = 0; i < count && position < tailStart + at; ++i) {
    std::array<std::uint8_t, RecordSize> bytes{};
    if (ReadBytes(position, bytes.data(), bytes.size()) < RecordSize) return;
    ByteReader record(bytes.data(), bytes.size());
    if (record.U32(0) != 0x02014B50) return;
    central_.emplace(record.U32(42) + shift,
                     CentralSizes{record.U32(16), record.S32(20), record.S32(24)});
    position += RecordSize + record.U16(28) + record.U16(30) + record.U16(32);
  }
}

}  // namespace sb
