#include "archive/zoo_reader.h"

#include "archive/archive_routines.h"
#include "archive/reader_kind.h"
#include "common/byte_reader.h"
#include "common/helpers.h"
#include "decode/zoo_methods.h"

namespace sb {

namespace {

constexpr std::size_t ArchiveHeaderSize = 34;
constexpr std::size_t EntrySize = 51;
// The archive header (34 bytes): its text, and where the first entry lies.
constexpr std::size_t ZooText = 0;
constexpr std::size_t ZooVersionTextSize = 8;
constexpr std::size_t ZooFirstEntry = 24;
// ZOO 2's header goes on for 8 bytes (the first entry then lies at 42 or
// later): its type, where the archive's comment lies and its length.
constexpr std::size_t LongHeaderSize = 42;
constexpr std::size_t ZooHeaderType = 34;
constexpr std::size_t ZooCommentAt = 35;
constexpr std::size_t ZooCommentLength = 39;
// The fields of a directory entry (51 bytes); the offsets count from where
// the archive starts.
constexpr std::size_t ZooMethod = 5;
constexpr std::size_t ZooNextEntry = 6;
constexpr std::size_t ZooData = 10;
constexpr std::size_t ZooDate = 14;
constexpr std::size_t ZooTime = 16;
constexpr std::size_t ZooCrc = 18;
constexpr std::size_t ZooOrigSize = 20;
constexpr std::size_t ZooPackedSize = 24;
constexpr std::size_t ZooDeleted = 30;
constexpr std::size_t ZooName = 38;
constexpr std::size_t ZooNameSize = 13;

// A member stands alone: its method byte and its CRC-16 are all that its
// decoding needs beside its packed bytes. A deleted member is no longer
// part of the archive, though its bytes may still be there: it is passed.
decode::Outcome DecodeMember(const ArchiveEntry& entry, decode::PackedInput& packed,
                             decode::Sink& sink, const decode::Limits& limits) {
  if (entry.Deleted) return {decode::Result::Ok, "deleted, not tested", 0};
  return decode::DecodeZooMember(entry.MethodCode, packed,
                                 static_cast<std::uint64_t>(entry.OrigSize),
                                 static_cast<std::uint64_t>(entry.PackedBytes),
                                 static_cast<std::uint16_t>(entry.Crc.Value), sink, limits);
}

}  // namespace

constexpr ReaderKind ZooReader::Kind{
    .Name = "zoo",
    .Words = "ZOO archive",
    .Title = "ZOO",
    .ShortName = "ZOO",
    .LongName = "ZOO",
    .UnpackerRow = 9,
    .MinHeaderSize = ArchiveHeaderSize,
    .SmallestMember = EntrySize,
    .Extensions = {"ZOO"},
    .Make = MakeReader<ZooReader>,
    .MayBe = &ZooReader::MayBe,
    .Decoding = &StatelessDecoding<DecodeMember>::Make,
};

ZooReader::ZooReader() {
  SetKind(Kind);
}

bool ZooReader::MayBe(DetectHead head, std::uint16_t) {
  return StartsWithMZ(head) || StartsWithSignature(head, "ZOO");
}

bool ZooReader::Recognize(DetectHead head, std::uint16_t) {
  if (StartsWithMZ(head)) {
    if (auto at = FindSignature(head, "ZOO", 2400, 2500)) {
      SelfExtracting = true;
      Position = static_cast<std::int32_t>(*at);
      return true;
    }
  }
  Position = 0;
  return StartsWithSignature(head, "ZOO");
}

void ZooReader::FirstEntry() {
  StartWalk();
  std::array<std::uint8_t, ArchiveHeaderSize> header{};
  if (ReadHeader(Position, header.data(), header.size()) < ArchiveHeaderSize) {
    EndWalk();
    return;
  }
  ByteReader bytes(header.data(), header.size());
  LongName = bytes.Bytes(ZooText, ZooVersionTextSize);  // "ZOO 2.10" of "ZOO 2.10 Archive."
  archiveStart_ = Position;
  if (!Quiet && bytes.U32(ZooFirstEntry) >= LongHeaderSize) {
    std::array<std::uint8_t, LongHeaderSize> full{};
    ReadBytes(archiveStart_, full.data(), full.size());
    ByteReader longHeader(full.data(), full.size());
    // The comment's place counts, as every offset does, from the start.
    std::uint32_t commentAt = longHeader.U32(ZooCommentAt);
    if (longHeader.U8(ZooHeaderType) >= 1 && commentAt != 0)
      KeepComment(archiveStart_ + commentAt, longHeader.U16(ZooCommentLength));
  }
  // The first directory entry lies after the archive header, like every
  // later one after the entry before it.
  if (MoveTo(archiveStart_ + bytes.U32(ZooFirstEntry), ArchiveHeaderSize)) {
    NextEntry();
  } else {
    EndWalk();
  }
}

void ZooReader::NextEntry() {
  std::size_t got = ReadHeader(Position, entry_.data(), entry_.size());
  ByteReader bytes(entry_.data(), got);
  std::int32_t compSize = bytes.S32(ZooPackedSize);
  // Nothing left, an entry that the end of the file cuts short, or the
  // closing entry.
  if (got < EntrySize || compSize == 0) {
    EndWalk();
    return;
  }
  if (!Quiet) {
    Entry.SetPath(ZeroTerminatedText(std::span(entry_).subspan(ZooName, ZooNameSize)));
    Entry.MethodCode = bytes.U8(ZooMethod);
    Entry.Method = MethodText(ZooMethods, bytes.U8(ZooMethod));
    Entry.OrigSize = bytes.S32(ZooOrigSize);
    Entry.CompSize = compSize;
    Entry.SetDosStamp(static_cast<std::uint32_t>(bytes.U16(ZooDate)) << 16 | bytes.U16(ZooTime));
    Entry.SetCrc16(bytes.U16(ZooCrc));
    Entry.Security = SecurityMark::None;
    Entry.Deleted = bytes.U8(ZooDeleted) != 0;
    Entry.Encrypted = false;
    // The entry points at its data as the chain's offsets do, from where
    // the archive starts.
    Entry.DataOffset = archiveStart_ + bytes.U32(ZooData);
    Entry.PackedBytes = compSize;
    Entry.MethodFlags = 0;
    Entry.Directory = false;
    Entry.ContinuedFrom = false;
    Entry.ContinuedInto = false;
    Entry.Solid = false;
  }
  // A next-entry offset that points back or into this entry would go round
  // the chain again: MoveTo refuses it, and the walk ends after this entry.
  MoveTo(archiveStart_ + bytes.U32(ZooNextEntry), EntrySize);
}

void ZooReader::Summarize() {
  QuietWalk(WalkExtent::WholeArchive);
}

}  // namespace sb
