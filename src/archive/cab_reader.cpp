#include "archive/cab_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "archive/archive_routines.h"
#include "archive/member_decoding.h"
#include "archive/reader_kind.h"
#include "common/byte_reader.h"
#include "common/helpers.h"
#include "decode/cab_lzx_quantum.h"
#include "decode/cab_mszip.h"

namespace sb {

namespace {

constexpr std::string_view Signature("MSCF", 4);

// The 36 fixed bytes of the cabinet header, then (with the reserve flag)
// the sizes of the reserved areas in the header, in each folder entry and
// in each data block, then the header's reserved area, then the names of
// the previous and next cabinet and their disks (with their flags).
constexpr std::size_t HeaderFixedSize = 36;
constexpr std::size_t Reserved1At = 4;
constexpr std::size_t CabinetSizeAt = 8;
constexpr std::size_t FilesOffsetAt = 16;
constexpr std::size_t VersionMinorAt = 24;
constexpr std::size_t VersionMajorAt = 25;
constexpr std::size_t FolderCountAt = 26;
constexpr std::size_t FileCountAt = 28;
constexpr std::size_t FlagsAt = 30;
constexpr std::size_t HeaderReserveAt = 36;
constexpr std::size_t FolderReserveAt = 38;
constexpr std::size_t DataReserveAt = 39;
constexpr std::size_t ReserveSizesSize = 4;

constexpr std::uint16_t FlagPrevCabinet = 0x0001;
constexpr std::uint16_t FlagNextCabinet = 0x0002;
constexpr std::uint16_t FlagReservePresent = 0x0004;

// The four names of a cabinet set, each at most 255 bytes and a zero.
constexpr std::size_t SetNameMax = 256;

// A folder entry: where its first data block starts, the number of data
// blocks, the compression type; its reserved area follows. Each data block
// has 8 bytes (checksum, packed and unpacked size) and its reserved area
// before the data.
constexpr std::size_t FolderFixedSize = 8;
constexpr std::size_t FolderDataAt = 0;
constexpr std::size_t FolderBlocksAt = 4;
constexpr std::size_t FolderTypeAt = 6;
constexpr std::size_t DataBlockHeaderSize = 8;

constexpr std::uint16_t TypeMask = 0x000F;
constexpr std::uint16_t TypeNone = 0;
constexpr std::uint16_t TypeMsZip = 1;
constexpr std::uint16_t TypeQuantum = 2;
constexpr std::uint16_t TypeLzx = 3;
constexpr unsigned WindowShift = 8;
constexpr std::uint16_t WindowMask = 0x1F;

// A file entry: its size, its offset in the folder's unpacked data, the
// folder index, the DOS date and time, the attributes, then the name and a
// zero.
constexpr std::size_t FileFixedSize = 16;
constexpr std::size_t FileNameMax = 256;
constexpr std::size_t FileSizeAt = 0;
constexpr std::size_t FileFolderStartAt = 4;
constexpr std::size_t FileFolderAt = 8;
constexpr std::size_t FileDateAt = 10;
constexpr std::size_t FileTimeAt = 12;
constexpr std::size_t FileAttributesAt = 14;
constexpr std::uint16_t AttributeNameIsUtf8 = 0x80;

// Folder indexes of members split between cabinets.
constexpr std::uint16_t ContinuedFromPrev = 0xFFFD;
constexpr std::uint16_t ContinuedToNext = 0xFFFE;
constexpr std::uint16_t ContinuedPrevAndNext = 0xFFFF;

std::string MethodName(std::uint16_t type) {
  unsigned window = (type >> WindowShift) & WindowMask;
  switch (type & TypeMask) {
    case TypeNone:
      return "Stored";
    case TypeMsZip:
      return "MSZIP";
    case TypeQuantum:
      return "Quantum " + std::to_string(window);
    case TypeLzx:
      return "LZX " + std::to_string(window);
    default:
      return std::string(TrimRight(UnknownMethod));
  }
}

// The length of the zero-terminated text at at, none when no zero comes
// within max bytes.
std::optional<std::size_t> TextLength(const ByteReader& bytes, std::size_t at, std::size_t max) {
  for (std::size_t i = 0; i < max && bytes.Has(at + i, 1); ++i)
    if (bytes.U8(at + i) == 0) return i;
  return std::nullopt;
}

// A data block: its checksum, packed and unpacked sizes, the reserved
// area, then the packed bytes.
constexpr std::size_t BlockChecksumAt = 0;
constexpr std::size_t BlockPackedAt = 4;
constexpr std::size_t BlockUnpackedAt = 6;
// A block unpacks to 32 KB at most; MSZIP's block is "CK" and raw deflate
// that reaches back into the blocks before it, up to 32 KB.
constexpr std::size_t BlockMaxUnpacked = 32 * 1024;
constexpr std::size_t BlockMaxPacked = BlockMaxUnpacked + 6144;
// A folder entry counts its blocks in 16 bits.
constexpr std::uint16_t MaxBlocks = 0xFFFF;

// The cabinet's checksum: the little-endian words XORed, the bytes left
// over taken high first.
std::uint32_t CabChecksum(const std::uint8_t* bytes, std::size_t count, std::uint32_t seed) {
  std::uint32_t sum = seed;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4)
    sum ^=
        bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (std::uint32_t{bytes[i + 3]} << 24);
  std::uint32_t tail = 0;
  switch (count - i) {
    case 3:
      tail |= std::uint32_t{bytes[i++]} << 16;
      [[fallthrough]];
    case 2:
      tail |= std::uint32_t{bytes[i++]} << 8;
      [[fallthrough]];
    case 1:
      tail |= bytes[i];
      break;
    default:
      break;
  }
  return sum ^ tail;
}

// One folder's unpacked bytes, block by block.
class CabFolderStream {
 public:
  CabFolderStream(ArchiveBytes& bytes, std::int64_t at, std::int64_t end, std::uint16_t type,
                  std::size_t dataReserve)
      : bytes_(bytes),
        at_(at),
        end_(end),
        type_(type & TypeMask),
        fullType_(type),
        dataReserve_(dataReserve) {}
  CabFolderStream(const CabFolderStream&) = delete;
  CabFolderStream& operator=(const CabFolderStream&) = delete;

  // Up to count bytes; 0 at a fault (fault_ says which) or past the last
  // block.
  std::size_t Read(std::uint8_t* buffer, std::size_t count) {
    if (type_ == TypeLzx || type_ == TypeQuantum) return ReadWhole(buffer, count);
    if (held_ == taken_ && !NextBlock()) return 0;
    std::size_t n = std::min(count, held_ - taken_);
    std::memcpy(buffer, block_.data() + taken_, n);
    taken_ += n;
    return n;
  }
  const decode::Outcome& Fault() const { return whole_ ? whole_->Fault() : fault_; }

  // LZX and Quantum run over all the folder's blocks: the library reads
  // them as they are, once it knows how many there are and what they add up
  // to, which their headers tell.
  void SetLimits(const decode::Limits& limits) { limits_ = limits; }

 private:
  std::size_t ReadWhole(std::uint8_t* buffer, std::size_t count) {
    if (!whole_) {
      decode::cab::FolderLayout layout;
      layout.type = fullType_;
      layout.dataReserve = dataReserve_;
      layout.dataBytes = static_cast<std::uint64_t>(end_ - at_);
      const std::size_t headSize = DataBlockHeaderSize + dataReserve_;
      std::array<std::uint8_t, DataBlockHeaderSize> head{};
      for (std::int64_t at = at_; at + std::int64_t(headSize) <= end_ && layout.blocks < MaxBlocks;
           ++layout.blocks) {
        if (bytes_.ReadAt(at, head.data(), head.size()) < head.size()) break;
        ByteReader header(head.data(), head.size());
        layout.unpackedBytes += header.U16(BlockUnpackedAt);
        at += std::int64_t(headSize) + header.U16(BlockPackedAt);
      }
      blocks_ = std::make_unique<RangeInput>(bytes_, at_, end_ - at_);
      whole_ = std::make_unique<decode::cab::LzxQuantumFolder>(*blocks_, layout, limits_);
    }
    return whole_->Read(buffer, count);
  }

  bool Fail(decode::Result result, std::string detail) {
    fault_ = {result, std::move(detail), 0};
    return false;
  }

  bool NextBlock() {
    if (fault_.result != decode::Result::Ok) return false;
    std::array<std::uint8_t, DataBlockHeaderSize + 255> head{};
    const std::size_t headSize = DataBlockHeaderSize + dataReserve_;
    if (at_ + std::int64_t(headSize) > end_ || bytes_.ReadAt(at_, head.data(), headSize) < headSize)
      return Fail(decode::Result::CutShort, "the folder's data blocks end early");
    ByteReader header(head.data(), headSize);
    const std::size_t packed = header.U16(BlockPackedAt);
    const std::size_t unpacked = header.U16(BlockUnpackedAt);
    if (packed > BlockMaxPacked || unpacked > BlockMaxUnpacked || unpacked == 0)
      return Fail(decode::Result::Damaged, "a data block of impossible sizes");
    at_ += std::int64_t(headSize);
    if (at_ + std::int64_t(packed) > end_ || bytes_.ReadAt(at_, packed_.data(), packed) < packed)
      return Fail(decode::Result::CutShort, "a data block cut short");
    at_ += std::int64_t(packed);
    const std::uint32_t stored = header.U32(BlockChecksumAt);
    if (stored != 0 && CabChecksum(head.data() + BlockPackedAt, 4,
                                   CabChecksum(packed_.data(), packed, 0)) != stored)
      return Fail(decode::Result::BadCrc, "a data block's checksum differs");
    block_.resize(unpacked);
    taken_ = 0;
    held_ = unpacked;
    if (type_ == TypeNone) {
      if (packed != unpacked) return Fail(decode::Result::Damaged, "a stored block of two sizes");
      std::memcpy(block_.data(), packed_.data(), unpacked);
      return true;
    }
    if (type_ != TypeMsZip) return Fail(decode::Result::Unsupported, "the folder's method");
    if (!msZip_.Block(std::span(packed_.data(), packed), block_))
      return Fail(decode::Result::Damaged, "a damaged MSZIP block");
    return true;
  }

  ArchiveBytes& bytes_;
  std::int64_t at_;
  std::int64_t end_;
  std::uint16_t type_;
  std::uint16_t fullType_;
  std::size_t dataReserve_;
  decode::Limits limits_;
  std::unique_ptr<RangeInput> blocks_;
  std::unique_ptr<decode::cab::LzxQuantumFolder> whole_;
  std::vector<std::uint8_t> packed_ = std::vector<std::uint8_t>(BlockMaxPacked);
  std::vector<std::uint8_t> block_;
  std::size_t taken_ = 0;
  std::size_t held_ = 0;
  decode::cab::MsZipInflater msZip_;
  decode::Outcome fault_;
};

// Decodes the members of one cabinet, each folder's blocks in order. An
// entry carries its folder's first block (DataOffset), the bytes of its
// blocks (PackedBytes), the folder's type (MethodCode) and where in the
// folder's unpacked bytes it starts (MethodFlags); the reserved area of the
// blocks is read again from the cabinet's header.
class CabDecoding final : public MemberDecoding {
 public:
  static std::unique_ptr<MemberDecoding> Make() { return std::make_unique<CabDecoding>(); }

  decode::Outcome Decode(const ArchiveEntry& entry, ArchiveBytes& bytes, decode::Sink& sink,
                         const decode::Limits& limits) override {
    if (entry.ContinuedFrom || entry.ContinuedInto)
      return {decode::Result::Unsupported, "a member split between cabinets", 0};
    if (entry.OrigSize == 0) return {};
    if (entry.DataOffset < 0)
      return {decode::Result::Unsupported, "the member's data is not located", 0};
    switch (entry.MethodCode & TypeMask) {
      case TypeNone:
      case TypeMsZip:
      case TypeQuantum:
      case TypeLzx:
        break;
      default:
        return {decode::Result::Unsupported, "an unknown method", 0};
    }
    if (!reserveRead_) {
      reserveRead_ = true;
      std::array<std::uint8_t, HeaderFixedSize + ReserveSizesSize> fixed{};
      bytes.ReadAt(0, fixed.data(), fixed.size());
      ByteReader header(fixed.data(), fixed.size());
      if (header.U16(FlagsAt) & FlagReservePresent) dataReserve_ = header.U8(DataReserveAt);
    }
    const std::uint64_t offset = entry.MethodFlags;
    if (!stream_ || folderAt_ != entry.DataOffset || at_ > offset) {
      stream_ = std::make_unique<CabFolderStream>(bytes, entry.DataOffset,
                                                  entry.DataOffset + entry.PackedBytes,
                                                  entry.MethodCode, dataReserve_);
      stream_->SetLimits(limits);
      folderAt_ = entry.DataOffset;
      at_ = 0;
    }
    std::vector<std::uint8_t> block(BlockMaxUnpacked);
    while (at_ < offset) {
      auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), offset - at_));
      std::size_t got = stream_->Read(block.data(), want);
      if (got == 0) return Stopped(0);
      at_ += got;
    }
    const auto size = static_cast<std::uint64_t>(entry.OrigSize);
    decode::Output out(sink, size, std::uint64_t(std::max<std::int64_t>(entry.PackedBytes, 1)),
                       limits);
    while (!out.Done()) {
      auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), out.Remaining()));
      std::size_t got = stream_->Read(block.data(), want);
      if (got == 0) return Stopped(out.Written());
      at_ += got;
      if (!out.Put(std::span<const std::uint8_t>(block.data(), got)) && !out.Done())
        return out.Stop();
    }
    return out.Stop();
  }

 private:
  decode::Outcome Stopped(std::uint64_t written) {
    decode::Outcome outcome = stream_->Fault();
    if (outcome.result == decode::Result::Ok) {
      outcome = {decode::Result::CutShort, "the folder's data blocks end early", 0};
    }
    outcome.written = written;
    stream_.reset();
    return outcome;
  }

  bool reserveRead_ = false;
  std::size_t dataReserve_ = 0;
  std::unique_ptr<CabFolderStream> stream_;
  std::int64_t folderAt_ = -1;
  std::uint64_t at_ = 0;
};

constexpr std::string_view ElfMagic("\177ELF", 4);

// A cabinet header inside other data: its reserved fields zero, the format
// 1.3, its file entries inside a cabinet that the file can hold, and at
// least one folder and one member. The signature alone turns up in code and
// data.
bool CabinetHeaderAt(const ByteReader& bytes, std::size_t at, std::int64_t fileSize) {
  std::uint32_t cabinetSize = bytes.U32(at + CabinetSizeAt);
  std::uint32_t filesAt = bytes.U32(at + FilesOffsetAt);
  return bytes.Has(at, HeaderFixedSize) && bytes.U32(at + Reserved1At) == 0 &&
         bytes.U32(at + Reserved1At + 8) == 0 && bytes.U32(at + Reserved1At + 16) == 0 &&
         bytes.U8(at + VersionMajorAt) == 1 && bytes.U8(at + VersionMinorAt) == 3 &&
         cabinetSize >= HeaderFixedSize && cabinetSize <= fileSize && filesAt >= HeaderFixedSize &&
         filesAt < cabinetSize && bytes.U16(at + FolderCountAt) > 0 &&
         bytes.U16(at + FileCountAt) > 0;
}

std::optional<std::size_t> SearchCabinet(std::span<const std::uint8_t> window, std::size_t limit,
                                         std::int64_t fileSize) {
  ByteReader bytes(window);
  for (std::size_t from = 0; from < limit;) {
    std::optional<std::size_t> found = FindSignature(window, Signature, from, limit);
    if (!found) return std::nullopt;
    if (CabinetHeaderAt(bytes, *found, fileSize)) return found;
    from = *found + 1;
  }
  return std::nullopt;
}

}  // namespace

constexpr ReaderKind CabReader::Kind{
    .Name = "cab",
    .Words = "Cabinet archive",
    .Title = "CAB",
    .ShortName = "CAB",
    .LongName = "Cabinet",
    .UnpackerRow = 15,
    .MinHeaderSize = FileFixedSize + 1,
    .SmallestMember = FileFixedSize + 1,
    .Extensions = {"CAB"},
    .Make = MakeReader<CabReader>,
    .MayBe = &CabReader::MayBe,
    .Decoding = &CabDecoding::Make,
};

CabReader::CabReader() {
  SetKind(Kind);
}

bool CabReader::MayBe(DetectHead head, std::uint16_t) {
  return StartsWithSignature(head, Signature) || StartsWithMZ(head) ||
         StartsWithSignature(head, ElfMagic);
}

bool CabReader::Recognize(DetectHead head, std::uint16_t) {
  Position = 0;
  ByteReader bytes(head);
  if (bytes.Bytes(0, Signature.size()) == Signature && bytes.U32(Reserved1At) == 0 &&
      bytes.U8(VersionMajorAt) == 1) {
    return true;
  }
  // A loader (an installer, a self-extractor) may carry its cabinet
  // anywhere among its own data, as cabextract's search expects.
  std::int64_t fileSize = FileSize();
  return FindInProgram(head, 0, HeaderFixedSize,
                       [fileSize](std::span<const std::uint8_t> window, std::size_t limit) {
                         return SearchCabinet(window, limit, fileSize);
                       });
}

void CabReader::FirstEntry() {
  StartWalk();
  folders_.clear();
  filesLeft_ = 0;
  std::array<std::uint8_t, HeaderFixedSize + ReserveSizesSize> fixed{};
  if (ReadHeader(Position, fixed.data(), fixed.size()) < HeaderFixedSize) return EndWalk();
  ByteReader header(fixed.data(), fixed.size());
  std::uint16_t flags = header.U16(FlagsAt);
  LongName = "Cabinet " + std::to_string(header.U8(VersionMajorAt)) + "." +
             std::to_string(header.U8(VersionMinorAt));
  if (flags & (FlagPrevCabinet | FlagNextCabinet)) Traits.MultiVolume = true;
  std::int64_t at = std::int64_t{Position} + static_cast<std::int64_t>(HeaderFixedSize);
  std::size_t folderReserve = 0;
  std::size_t dataReserve = 0;
  if (flags & FlagReservePresent) {
    folderReserve = header.U8(FolderReserveAt);
    dataReserve = header.U8(DataReserveAt);
    at += static_cast<std::int64_t>(ReserveSizesSize) + header.U16(HeaderReserveAt);
  }
  // The names of the cabinets before and after this one in the set.
  unsigned names = ((flags & FlagPrevCabinet) ? 2 : 0) + ((flags & FlagNextCabinet) ? 2 : 0);
  for (unsigned i = 0; i < names; ++i) {
    std::array<std::uint8_t, SetNameMax> name{};
    std::size_t got = ReadBytes(at, name.data(), name.size());
    std::optional<std::size_t> length = TextLength(ByteReader(name.data(), got), 0, got);
    if (!length) return EndWalk();
    at += static_cast<std::int64_t>(*length) + 1;
  }
  std::int64_t cabinetEnd = std::int64_t{Position} + header.U32(CabinetSizeAt);
  // The folder table ends where the file entries start: a count that runs
  // past them is cut there.
  std::int64_t filesAt = std::int64_t{Position} + header.U32(FilesOffsetAt);
  std::int64_t folderSize = static_cast<std::int64_t>(FolderFixedSize + folderReserve);
  std::int64_t room = filesAt > at ? (filesAt - at) / folderSize : 0;
  std::uint16_t folders =
      static_cast<std::uint16_t>(std::min<std::int64_t>(header.U16(FolderCountAt), room));
  ReadFolders(at, folders, FolderFixedSize + folderReserve, dataReserve, cabinetEnd);
  filesLeft_ = header.U16(FileCountAt);
  PromiseMembers(filesLeft_);
  MoveTo(filesAt, HeaderFixedSize);
  NextEntry();
}

void CabReader::ReadFolders(std::int64_t at, std::uint16_t count, std::size_t size,
                            std::size_t dataReserve, std::int64_t cabinetEnd) {
  std::vector<std::int64_t> starts;
  std::vector<std::uint16_t> blocks;
  for (std::uint16_t i = 0; i < count; ++i) {
    std::array<std::uint8_t, FolderFixedSize> entry{};
    if (ReadBytes(at, entry.data(), entry.size()) < entry.size()) break;
    ByteReader bytes(entry.data(), entry.size());
    std::uint16_t type = bytes.U16(FolderTypeAt);
    Folder folder;
    folder.Method = PadRight(MethodName(type), UnknownMethod.size());
    folder.MethodCode = type;
    folders_.push_back(folder);
    starts.push_back(std::int64_t{Position} + bytes.U32(FolderDataAt));
    blocks.push_back(bytes.U16(FolderBlocksAt));
    at += static_cast<std::int64_t>(size);
  }
  // A folder's data blocks run up to the next folder's or to the end of
  // the cabinet; what is packed is that without the blocks' headers.
  std::vector<std::int64_t> sorted = starts;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    auto next = std::upper_bound(sorted.begin(), sorted.end(), starts[i]);
    std::int64_t end = next == sorted.end() ? cabinetEnd : *next;
    std::int64_t headers =
        std::int64_t{blocks[i]} * static_cast<std::int64_t>(DataBlockHeaderSize + dataReserve);
    folders_[i].PackedBytes = std::max<std::int64_t>(end - starts[i] - headers, 0);
    folders_[i].DataOffset = starts[i];
    folders_[i].DataBytes = std::max<std::int64_t>(end - starts[i], 0);
  }
}

void CabReader::NextEntry() {
  if (filesLeft_ == 0) return EndWalk();
  --filesLeft_;
  std::array<std::uint8_t, FileFixedSize + FileNameMax> fixed{};
  std::size_t got = ReadHeader(Position, fixed.data(), fixed.size());
  if (got < MinHeaderSize) return EndWalk();
  ByteReader header(fixed.data(), got);
  std::optional<std::size_t> nameLength = TextLength(header, FileFixedSize, FileNameMax);
  if (!nameLength) return EndWalk();
  std::uint16_t folderIndex = header.U16(FileFolderAt);
  if (folderIndex >= ContinuedFromPrev) Traits.MultiVolume = true;
  std::string name = header.Bytes(FileFixedSize, *nameLength);
  if (HasPathSeparator(name)) HasPaths = true;
  if (!Quiet) {
    if (header.U16(FileAttributesAt) & AttributeNameIsUtf8) {
      Entry.SetUtf8Path(name);
    } else {
      Entry.SetPath(name);
    }
    // A member split from the cabinet before lies in the first folder, one
    // split to the next in the last.
    std::size_t folder = folderIndex;
    if (folderIndex == ContinuedFromPrev || folderIndex == ContinuedPrevAndNext) folder = 0;
    if (folderIndex == ContinuedToNext) folder = folders_.empty() ? 0 : folders_.size() - 1;
    Entry.OrigSize = header.U32(FileSizeAt);
    Entry.CompSize = 0;
    if (folder < folders_.size()) {
      Folder& holder = folders_[folder];
      Entry.Method = holder.Method;
      Entry.MethodCode = holder.MethodCode;
      if (!holder.Listed) Entry.CompSize = holder.PackedBytes;
      Entry.Solid = holder.Listed;
      holder.Listed = true;
      Entry.DataOffset = holder.DataOffset;
      Entry.PackedBytes = holder.DataBytes;
    } else {
      Entry.Method = UnknownMethod;
      Entry.MethodCode = 0;
      Entry.DataOffset = -1;
      Entry.PackedBytes = 0;
      Entry.Solid = false;
    }
    Entry.MethodFlags = header.U32(FileFolderStartAt);
    Entry.ContinuedFrom = folderIndex == ContinuedFromPrev || folderIndex == ContinuedPrevAndNext;
    Entry.ContinuedInto = folderIndex == ContinuedToNext || folderIndex == ContinuedPrevAndNext;
    Entry.Directory = false;
    Entry.SetDosStamp(std::uint32_t{header.U16(FileDateAt)} << 16 | header.U16(FileTimeAt));
    Entry.SetNoCrc();
    Entry.Encrypted = false;
    Entry.Security = SecurityMark::None;
    Entry.Deleted = false;
  }
  MoveTo(std::int64_t{Position} + static_cast<std::int64_t>(FileFixedSize + *nameLength + 1),
         MinHeaderSize);
}

void CabReader::Summarize() {
  QuietWalk(WalkExtent::WholeArchive);
}

}  // namespace sb
