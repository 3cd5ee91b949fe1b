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
  LongName = bytes.Bytes(0, 8);  // "ZOO 2.10" of "ZOO 2.10 Archive."
  archiveStart_ = Position;
  // The first directory entry lies after the archive header, like every
  // later one after the entry before it.
  if (MoveTo(archiveStart_ + bytes.U32(24), ArchiveHeaderSize)) {
    NextEntry();
  } else {
    EndWalk();
  }
}

void ZooReader::NextEntry() {
  std::size_t got = ReadHeader(Position, entry_.data(), entry_.size());
  ByteReader bytes(entry_.data(), got);
  std::int32_t compSize = bytes.S32(24);
  // Nothing left, an entry that the end of the file cuts short, or the
  // closing entry.
  if (got < EntrySize || compSize == 0) {
    EndWalk();
    return;
  }
  if (!Quiet) {
    Entry.SetPath(ZeroTerminatedText(std::span(entry_).subspan(38, 13)));
    Entry.MethodCode = bytes.U8(5);
    Entry.Method = MethodText(ZooMethods, bytes.U8(5));
    Entry.OrigSize = bytes.S32(20);
    Entry.CompSize = compSize;
    Entry.SetDosStamp(static_cast<std::uint32_t>(bytes.U16(14)) << 16 | bytes.U16(16));
    Entry.SetCrc16(bytes.U16(18));
    Entry.Security = SecurityMark::None;
    Entry.Deleted = bytes.U8(30) != 0;
    Entry.Encrypted = false;
    // The entry points at its data as the chain's offsets do, from where
    // the archive starts.
    Entry.DataOffset = archiveStart_ + bytes.U32(10);
    Entry.PackedBytes = compSize;
    Entry.MethodFlags = 0;
    Entry.Directory = false;
    Entry.ContinuedFrom = false;
    Entry.ContinuedInto = false;
    Entry.Solid = false;
  }
  // A next-entry offset that points back or into this entry would go round
  // the chain again: MoveTo refuses it, and the walk ends after this entry.
  MoveTo(archiveStart_ + bytes.U32(6), EntrySize);
}

void ZooReader::Summarize() {
  QuietWalk(WalkExtent::WholeArchive);
}

}  // namespace sb
