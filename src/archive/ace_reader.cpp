#include "archive/ace_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_routines.h"
#include "archive/reader_kind.h"
#include "archive/volumes.h"
#include "common/byte_reader.h"
#include "common/helpers.h"
#include "decode/ace_methods.h"

namespace sb {

namespace {

constexpr std::string_view Signature("**ACE**", 7);

// What a self-extractor's archive is searched with past the last place it
// may start: room for a checked main header.
constexpr std::size_t HeaderSlack = 64;

// Every header: a CRC (the low 16 bits of the CRC-32 of the header bytes
// after the size, without the final inversion), the size of those bytes,
// the type and the flags; with the "add size" flag the size of the data
// after the header follows, in 32 bits (64 in the 64-bit layouts).
constexpr std::size_t HeaderCrc = 0;
constexpr std::size_t HeaderSize = 2;
constexpr std::size_t HeaderType = 4;
constexpr std::size_t HeaderFlags = 5;
constexpr std::size_t HeaderAddSize = 7;
constexpr std::size_t CoveredFrom = 4;  // the CRC and the size cover from the type on
constexpr std::size_t HeaderMinSize = 7;
constexpr std::uint16_t FlagAddSize = 0x0001;
constexpr std::uint16_t FlagComment = 0x0002;
constexpr std::uint32_t MaxHighAddSize = 0x01000000;

constexpr std::uint8_t MainType = 0;
constexpr std::uint8_t File32Type = 1;
constexpr std::uint8_t File64Type = 3;
constexpr std::uint8_t Recovery64AType = 4;
constexpr std::uint8_t Recovery64BType = 5;

// The main header after the common part: the signature, the versions
// needed to unpack and that made the archive (in tenths), the host, the
// volume number, the creation time, eight reserved bytes, then the AV
// string and the comment.
constexpr std::size_t MainSignature = 7;
constexpr std::size_t MainVersionNeeded = 14;
constexpr std::size_t MainVolume = 17;
constexpr std::size_t MainAvSize = 30;
constexpr std::size_t MainFixedSize = 31;
// What the unregistered ACE writes where a registered one names its owner:
// no authenticity to verify.
constexpr std::string_view UnregisteredAv = "*UNREGISTERED VERSION*";
constexpr std::uint16_t MainMultiVolume = 0x0800;
constexpr std::uint16_t MainAuthenticity = 0x1000;
constexpr std::uint16_t MainLocked = 0x4000;
constexpr std::uint16_t MainSolid = 0x8000;

// A file header of 32-bit sizes: the packed size (the add size), the
// original size, the DOS stamp, the attributes, the CRC-32 (as ACE keeps
// it, not inverted), the method and its level, a parameter, two reserved
// bytes and the name's size before the name.
constexpr std::size_t FilePackedSize = 7;
static_assert(FilePackedSize == HeaderAddSize, "a file's packed size is its header's add size");
constexpr std::size_t FileOrigSize = 11;
constexpr std::size_t FileTime = 15;
constexpr std::size_t FileAttributes = 19;
constexpr std::size_t FileCrc = 23;
constexpr std::size_t FileMethod = 27;
constexpr std::size_t FileLevel = 28;
constexpr std::size_t FileParameters = 29;
constexpr std::size_t FileNameSize = 33;
constexpr std::size_t FileNameAt = 35;
constexpr std::uint16_t FileSplitBefore = 0x1000;
constexpr std::uint16_t FileSplitAfter = 0x2000;
constexpr std::uint16_t FilePassword = 0x4000;
constexpr std::uint16_t FileSolid = 0x8000;
constexpr std::uint32_t AttributeDirectory = 0x10;

// A name longer than this is cut: no DOS or Windows path was.
constexpr std::size_t MaxNameSize = 1024;

constexpr std::uint8_t MethodStored = 0;
constexpr std::uint8_t MethodLz77 = 1;
constexpr std::uint8_t MethodV20 = 2;
constexpr unsigned V20Version = 20;

// The method and its level as ACE's own -m switch names it (1 fastest to
// 5 best), 10 wide.
std::string MethodName(std::uint8_t method, std::uint8_t level) {
  std::string name;
  if (method == MethodStored) return "Stored    ";
  if (method == MethodLz77)
    name = "LZ77";
  else if (method == MethodV20)
    name = "V20";
  else
    return std::string(UnknownMethod);
  if (level >= 1 && level <= 5) name += " -m" + std::to_string(level);
  name.resize(10, ' ');
  return name;
}

std::uint16_t AceCrc16(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint16_t>(~Crc32(bytes) & 0xFFFF);
}

// A main header of a right CRC at offset at of bytes.
bool IsMainHeader(std::span<const std::uint8_t> bytes, std::size_t at) {
  ByteReader reader(bytes);
  std::size_t size = reader.U16(at + HeaderSize);
  if (size + CoveredFrom < MainFixedSize || !reader.Has(at + CoveredFrom, size)) return false;
  if (reader.U8(at + HeaderType) != MainType) return false;
  if (reader.Bytes(at + MainSignature, Signature.size()) != Signature) return false;
  return AceCrc16(bytes.subspan(at + CoveredFrom, size)) == reader.U16(at + HeaderCrc);
}

// MethodFlags of a member: the file header's flags, and above them the
// parameter's dictionary bits and the method's level, as the decoder takes
// them (AceMethodFields).
constexpr unsigned ParametersShift = 16;
constexpr unsigned LevelShift = 20;

std::uint32_t MethodFlagsOf(const ByteReader& header, std::uint16_t flags) {
  return std::uint32_t{flags} |
         std::uint32_t{header.U16(FileParameters) & 0x0Fu} << ParametersShift |
         std::uint32_t{header.U8(FileLevel)} << LevelShift;
}

decode::AceMethodFields FieldsOf(std::uint8_t method, std::uint32_t methodFlags) {
  decode::AceMethodFields fields;
  fields.method = method;
  fields.quality = (methodFlags >> LevelShift) & 0xFF;
  fields.parameters = (methodFlags >> ParametersShift) & 0x0F;
  fields.flags = methodFlags & 0xFFFF;
  return fields;
}

// How far into a file its archive's main header is looked for, and in
// pieces of how many bytes: a self-extractor carries its archive after a
// program of a few hundred KB at most.
constexpr std::int64_t MainSearchLimit = std::int64_t{1} << 20;
constexpr std::size_t MainSearchPiece = 65536;

// What the decoding reads of the headers itself: the archive's main header
// (where a solid run starts) and the file headers between two members it
// was asked for.
struct MainHeader {
  std::int64_t FirstHeader = 0;  // the header after it
  unsigned Volume = 0;           // 0: the first volume of a set
};

// The main header at offset at, read whole (a comment may make it long).
std::optional<MainHeader> MainHeaderAt(ArchiveBytes& bytes, std::int64_t at) {
  std::array<std::uint8_t, HeaderType> head{};
  if (bytes.ReadAt(at, head.data(), head.size()) < head.size()) return std::nullopt;
  std::size_t length =
      std::size_t{ByteReader(head.data(), head.size()).U16(HeaderSize)} + CoveredFrom;
  std::vector<std::uint8_t> header(length);
  if (bytes.ReadAt(at, header.data(), header.size()) < length || !IsMainHeader(header, 0))
    return std::nullopt;
  return MainHeader{at + static_cast<std::int64_t>(length),
                    ByteReader(header.data(), header.size()).U8(MainVolume)};
}

// Where the walk found it: at the file's start, or after a self-extractor's
// program.
std::optional<MainHeader> FindMainHeader(ArchiveBytes& bytes) {
  if (std::optional<MainHeader> main = MainHeaderAt(bytes, 0)) return main;
  std::vector<std::uint8_t> piece(MainSearchPiece + MainSignature + Signature.size());
  std::int64_t end = std::min(bytes.Size(), MainSearchLimit);
  for (std::int64_t at = 0; at < end; at += static_cast<std::int64_t>(MainSearchPiece)) {
    std::size_t got = bytes.ReadAt(at, piece.data(), piece.size());
    std::span<const std::uint8_t> view(piece.data(), got);
    std::size_t limit = std::min(got, MainSearchPiece + MainSignature);
    for (std::size_t from = MainSignature; from < limit;) {
      std::optional<std::size_t> found = FindSignature(view, Signature, from, limit);
      if (!found) break;
      std::int64_t start = at + static_cast<std::int64_t>(*found - MainSignature);
      if (std::optional<MainHeader> main = MainHeaderAt(bytes, start)) return main;
      from = *found + 1;
    }
  }
  return std::nullopt;
}

// A file header as the decoding steps over it.
struct FileHeader {
  std::int64_t Next = 0;  // the header after its data
  bool IsFile = false;    // a file header of 32-bit sizes, as the walk lists
  std::int64_t DataAt = 0;
  std::int64_t PackedSize = 0;
  std::uint64_t OrigSize = 0;
  std::uint32_t Crc = 0;  // as the header holds it
  bool Empty = false;     // a directory or a file of no bytes: nothing for the window
  std::uint8_t Method = 0;
  std::uint32_t MethodFlags = 0;
};

// The header at offset at, read as the walk reads it; none where it cannot
// be stepped over.
std::optional<FileHeader> ReadFileHeader(ArchiveBytes& bytes, std::int64_t at) {
  std::array<std::uint8_t, FileNameAt> fixed{};
  std::size_t got = bytes.ReadAt(at, fixed.data(), fixed.size());
  if (got < HeaderMinSize) return std::nullopt;
  ByteReader header(fixed.data(), got);
  std::uint16_t size = header.U16(HeaderSize);
  if (size + CoveredFrom < HeaderMinSize) return std::nullopt;
  std::uint8_t type = header.U8(HeaderType);
  std::uint16_t flags = header.U16(HeaderFlags);
  std::int64_t length = std::int64_t{size} + CoveredFrom;
  std::int64_t addSize = 0;
  if (flags & FlagAddSize) {
    addSize = header.U32(HeaderAddSize);
    bool wide = type == File64Type || type == Recovery64AType || type == Recovery64BType;
    std::uint32_t high = wide ? header.U32(HeaderAddSize + 4) : 0;
    if (high >= MaxHighAddSize) return std::nullopt;
    addSize |= std::int64_t{high} << 32;
  }
  FileHeader file;
  file.Next = at + length + addSize;
  if (type != File32Type) return file;
  if (length < static_cast<std::int64_t>(FileNameAt) || got < FileNameAt) return std::nullopt;
  file.IsFile = true;
  file.DataAt = at + length;
  file.PackedSize = addSize;
  file.OrigSize = header.U32(FileOrigSize);
  file.Crc = header.U32(FileCrc);
  file.Empty = (header.U32(FileAttributes) & AttributeDirectory) != 0 || file.OrigSize == 0;
  file.Method = header.U8(FileMethod);
  file.MethodFlags = MethodFlagsOf(header, flags);
  return file;
}

// The members of one archive in the walk's order, through one window. A
// member of a solid archive needs the window as the members before it
// left it: the members that the caller passes (an encrypted one, a
// directory, one it has no use for) are decoded here on the way, and a
// member asked for again, or before one already decoded, is decoded after
// its run is decoded again from the archive's first member.
class AceDecoding final : public MemberDecoding {
 public:
  decode::Outcome Decode(const ArchiveEntry& entry, ArchiveBytes& bytes, decode::Sink& sink,
                         const decode::Limits& limits) override {
    if (entry.DataOffset < 0) return Refused("the member's data is not located");
    if (entry.Solid) {
      if (std::optional<std::string> reason = CatchUp(entry, bytes, limits))
        return Refused(*reason);
    }
    bool broken = state_.Broken();
    decode::AceMethodFields fields =
        FieldsOf(static_cast<std::uint8_t>(entry.MethodCode), entry.MethodFlags);
    decode::Outcome outcome;
    // A member that goes on into the next volumes is read across them, its
    // parts' packed bytes one stream and the whole member's CRC in the
    // last part's header; one begun in an earlier volume is not decoded.
    if (entry.ContinuedInto && !entry.ContinuedFrom) {
      MemberParts parts = FindParts(AceReader::Kind, entry, bytes, true);
      if (parts.Refusal) {
        outcome = *parts.Refusal;
      } else {
        fields.partsChained = true;
        PartsInput packed(parts, bytes);
        outcome = decode::DecodeAceMember(state_, fields, packed,
                                          static_cast<std::uint64_t>(entry.OrigSize),
                                          static_cast<std::uint64_t>(parts.PackedBytes()),
                                          decode::AceCrc32Of(parts.Last().Crc.Value), sink, limits);
      }
    } else {
      outcome = DecodeOne(fields, bytes, entry.DataOffset, entry.PackedBytes,
                          static_cast<std::uint64_t>(entry.OrigSize),
                          decode::AceCrc32Of(entry.Crc.Value), sink, limits);
    }
    if (entry.Solid && broken && outcome.result != decode::Result::Ok)
      outcome.detail += " (an earlier member of the solid run did not decode)";
    nextHeader_ = entry.DataOffset + entry.PackedBytes;
    return outcome;
  }

  static std::unique_ptr<MemberDecoding> Make() { return std::make_unique<AceDecoding>(); }

 private:
  static decode::Outcome Refused(std::string reason) {
    return {decode::Result::Unsupported, std::move(reason), 0};
  }

  decode::Outcome DecodeOne(const decode::AceMethodFields& fields, ArchiveBytes& bytes,
                            std::int64_t dataAt, std::int64_t packedSize, std::uint64_t origSize,
                            std::uint32_t crc, decode::Sink& sink, const decode::Limits& limits) {
    RangeInput packed(bytes, dataAt, packedSize);
    return decode::DecodeAceMember(state_, fields, packed, origSize,
                                   static_cast<std::uint64_t>(packedSize), crc, sink, limits);
  }

  // Brings the window to where the member's run has it just before the
  // member; the reason where it cannot.
  std::optional<std::string> CatchUp(const ArchiveEntry& entry, ArchiveBytes& bytes,
                                     const decode::Limits& limits) {
    // Asked again, or for a member before the last one decoded: the run is
    // decoded again from its start.
    if (nextHeader_ < 0 || entry.DataOffset <= nextHeader_) {
      // Looked for once: a damaged archive is not searched again for each
      // of its members.
      if (!searched_) main_ = FindMainHeader(bytes);
      searched_ = true;
      if (!main_) return "a solid member: the archive's main header is not found";
      // The window that a later volume's first members reach back into
      // is in the volumes before it, which are not read.
      if (main_->Volume != 0)
        return "a solid member of a later volume: the volumes before it are not read";
      state_ = decode::AceSolidState();
      nextHeader_ = main_->FirstHeader;
    }
    // Each member on the way is decoded once: the walk goes on from where
    // it stopped, also after a header it could not step over.
    while (nextHeader_ < entry.DataOffset) {
      std::optional<FileHeader> header = ReadFileHeader(bytes, nextHeader_);
      if (!header) return "a solid member: a header before it cannot be read";
      if (header->IsFile && header->DataAt == entry.DataOffset) return std::nullopt;
      if (header->IsFile && !header->Empty) {
        decode::NullSink nothing;
        DecodeOne(FieldsOf(header->Method, header->MethodFlags), bytes, header->DataAt,
                  header->PackedSize, header->OrigSize, header->Crc, nothing, limits);
      }
      // Every header lies at least HeaderMinSize bytes after the one before.
      nextHeader_ = header->Next;
    }
    return "a solid member: the headers before it do not lead to it";
  }

  decode::AceSolidState state_;
  std::optional<MainHeader> main_;
  bool searched_ = false;
  std::int64_t nextHeader_ = -1;  // the header after the last member decoded
};

}  // namespace

constexpr ReaderKind AceReader::Kind{
    .Name = "ace",
    .Words = "ACE archive",
    .Title = "ACE",
    .ShortName = "ACE",
    .LongName = "ACE",
    .UnpackerRow = 12,
    .MinHeaderSize = HeaderMinSize,
    .SmallestMember = HeaderMinSize,
    .Extensions = {"ACE"},
    .Make = MakeReader<AceReader>,
    .MayBe = &AceReader::MayBe,
    .Decoding = &AceDecoding::Make,
    .Volumes = VolumeNaming::Ace,
};

AceReader::AceReader() {
  SetKind(Kind);
}

bool AceReader::MainHeaderAt(std::span<const std::uint8_t> bytes, std::size_t at) const {
  return IsMainHeader(bytes, at);
}

std::optional<std::size_t> AceReader::SearchIn(std::span<const std::uint8_t> bytes,
                                               std::size_t limit) const {
  for (std::size_t from = MainSignature; from < limit;) {
    auto found = FindSignature(bytes, Signature, from, limit);
    if (!found) break;
    // A program that merely holds the signature (an unpacker's text) is
    // passed: the main header around it must carry a right CRC.
    if (MainHeaderAt(bytes, *found - MainSignature)) return *found - MainSignature;
    from = *found + 1;
  }
  return std::nullopt;
}

bool AceReader::MayBe(DetectHead head, std::uint16_t) {
  return StartsWithMZ(head) || StartsWithSignature(head.subspan(MainSignature), Signature);
}

bool AceReader::Recognize(DetectHead head, std::uint16_t count) {
  Position = 0;
  ByteReader bytes(head);
  if (bytes.Bytes(MainSignature, Signature.size()) == Signature && bytes.U8(HeaderType) == MainType)
    return true;
  return FindInSelfExtractor(head, count, HeaderSlack,
                             [this](std::span<const std::uint8_t> window, std::size_t limit) {
                               return SearchIn(window, limit);
                             });
}

void AceReader::FirstEntry() {
  StartWalk();
  authenticity_ = false;
  std::array<std::uint8_t, MainFixedSize> main{};
  if (ReadHeader(Position, main.data(), main.size()) < MainFixedSize) return EndWalk();
  ByteReader header(main.data(), main.size());
  std::uint16_t flags = header.U16(HeaderFlags);
  if (flags & MainSolid) Traits.Solid = true;
  if (flags & MainMultiVolume) {
    Traits.MultiVolume = true;
    Traits.VolumeNumber = header.U8(MainVolume);
  }
  if (flags & FlagComment) Traits.HasComment = true;
  if (flags & MainAuthenticity) {
    std::array<std::uint8_t, UnregisteredAv.size()> av{};
    std::size_t avSize = header.U8(MainAvSize);
    if (avSize == av.size()) ReadBytes(std::int64_t{Position} + MainFixedSize, av.data(), avSize);
    authenticity_ = BytesText(av.data(), av.size()) != UnregisteredAv;
  }
  if ((flags & MainLocked) || authenticity_) Secured = true;
  NoteVersion("ACE", header.U8(MainVersionNeeded));
  std::int64_t length = std::int64_t{header.U16(HeaderSize)} + CoveredFrom;
  MoveTo(std::int64_t{Position} + length, length);
  NextEntry();
}

void AceReader::NextEntry() {
  // Recovery records and headers of other types are passed; each is a
  // step of the walk.
  for (;;) {
    std::array<std::uint8_t, FileNameAt> fixed{};
    std::size_t got = ReadHeader(Position, fixed.data(), fixed.size());
    if (got < HeaderMinSize) return EndWalk();
    ByteReader header(fixed.data(), got);
    std::uint16_t size = header.U16(HeaderSize);
    if (size + CoveredFrom < HeaderMinSize) return EndWalk();
    std::uint8_t type = header.U8(HeaderType);
    std::uint16_t flags = header.U16(HeaderFlags);
    std::int64_t length = std::int64_t{size} + CoveredFrom;
    std::int64_t addSize = 0;
    if (flags & FlagAddSize) {
      addSize = header.U32(HeaderAddSize);
      bool wide = type == File64Type || type == Recovery64AType || type == Recovery64BType;
      std::uint32_t high = wide ? header.U32(HeaderAddSize + 4) : 0;
      // A size of 2^56 or more lies past any file.
      if (high >= MaxHighAddSize) return EndWalk();
      addSize |= std::int64_t{high} << 32;
    }
    std::int64_t next = std::int64_t{Position} + length + addSize;
    if (type == File32Type) {
      if (size + CoveredFrom < FileNameAt) return EndWalk();
      if (flags & (FileSplitBefore | FileSplitAfter)) Traits.MultiVolume = true;
      if (flags & FilePassword) Traits.EncryptedMembers = true;
      if (flags & FileSolid) Traits.Solid = true;
      if (flags & FlagComment) Traits.HasComment = true;
      if (header.U8(FileMethod) == MethodV20) NoteVersion("ACE", V20Version);
      if (!Quiet) FillEntry(fixed.data(), got, size, flags, addSize);
      MoveTo(next, length);
      return;
    }
    MoveTo(next, length);
  }
}

void AceReader::FillEntry(const std::uint8_t* fixed, std::size_t got, std::uint16_t size,
                          std::uint16_t flags, std::int64_t packedSize) {
  ByteReader header(fixed, got);
  std::size_t room = size + CoveredFrom - FileNameAt;
  std::size_t nameSize = std::min({std::size_t{header.U16(FileNameSize)}, room, MaxNameSize});
  std::vector<std::uint8_t> field(nameSize);
  ReadBytes(std::int64_t{Position} + static_cast<std::int64_t>(FileNameAt), field.data(),
            field.size());
  std::string name = BytesText(field.data(), field.size());
  name = name.substr(0, name.find('\0'));
  if (header.U32(FileAttributes) & AttributeDirectory) name += '\\';
  Entry.SetPath(name);
  Entry.OrigSize = header.U32(FileOrigSize);
  Entry.CompSize = packedSize;
  Entry.MethodCode = header.U8(FileMethod);
  Entry.Method = MethodName(header.U8(FileMethod), header.U8(FileLevel));
  // ACE keeps the CRC-32 without its final inversion; the listing shows the
  // CRC-32 that every other tool gives for the member's bytes.
  Entry.SetCrc32(~header.U32(FileCrc));
  Entry.SetDosStamp(header.U32(FileTime));
  Entry.Encrypted = (flags & FilePassword) != 0;
  Entry.Security = authenticity_ ? SecurityMark::Authenticity : SecurityMark::None;
  Entry.Deleted = false;
  Entry.DataOffset = std::int64_t{Position} + size + static_cast<std::int64_t>(CoveredFrom);
  Entry.PackedBytes = packedSize;
  Entry.MethodFlags = MethodFlagsOf(header, flags);
  Entry.Directory = (header.U32(FileAttributes) & AttributeDirectory) != 0;
  Entry.ContinuedFrom = (flags & FileSplitBefore) != 0;
  Entry.ContinuedInto = (flags & FileSplitAfter) != 0;
  Entry.Solid = (flags & FileSolid) != 0;
  if (HasPathSeparator(Entry.Name)) HasPaths = true;
}

void AceReader::Summarize() {
  QuietWalk(WalkExtent::WholeArchive);
}

}  // namespace sb
