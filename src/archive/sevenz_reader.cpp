#include "archive/sevenz_reader.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <string_view>

#include "archive/archive_routines.h"
#include "archive/reader_kind.h"
#include "common/byte_reader.h"
#include "common/cp437.h"
#include "common/helpers.h"

namespace sb {

namespace {

constexpr std::string_view Signature("7z\xBC\xAF\x27\x1C", 6);

// The 32 bytes of the signature header: the signature, the format version
// (major, minor), the CRC-32 of the 20 bytes after it, and the offset (from
// the end of these 32 bytes), size and CRC-32 of the header at the end.
constexpr std::size_t SignatureHeaderSize = 32;
constexpr std::size_t VersionMajorAt = 6;
constexpr std::size_t StartCrcAt = 8;
constexpr std::size_t NextOffsetAt = 12;
constexpr std::size_t NextSizeAt = 20;
constexpr std::size_t StartCrcBytes = 20;

// The largest header read into memory: some ten thousand members with
// their names (7z packs larger headers by default anyway). What the reader
// keeps of a header is some twenty times its size at most, as every count
// is checked against the header's bytes.
constexpr std::uint64_t MaxHeaderBytes = 2 * 1024 * 1024;
// Packed sizes are added up in 64 bits; each counts up to this much.
constexpr std::uint64_t MaxPackedBytes = std::uint64_t{1} << 50;

// The property IDs of the header.
constexpr std::uint64_t IdEnd = 0x00;
constexpr std::uint64_t IdHeader = 0x01;
constexpr std::uint64_t IdArchiveProperties = 0x02;
constexpr std::uint64_t IdAdditionalStreams = 0x03;
constexpr std::uint64_t IdMainStreams = 0x04;
constexpr std::uint64_t IdFilesInfo = 0x05;
constexpr std::uint64_t IdPackInfo = 0x06;
constexpr std::uint64_t IdUnpackInfo = 0x07;
constexpr std::uint64_t IdSubStreamsInfo = 0x08;
constexpr std::uint64_t IdSize = 0x09;
constexpr std::uint64_t IdCrc = 0x0A;
constexpr std::uint64_t IdFolder = 0x0B;
constexpr std::uint64_t IdCodersUnpackSize = 0x0C;
constexpr std::uint64_t IdNumUnpackStream = 0x0D;
constexpr std::uint64_t IdEmptyStream = 0x0E;
constexpr std::uint64_t IdEmptyFile = 0x0F;
constexpr std::uint64_t IdName = 0x11;
constexpr std::uint64_t IdModifiedTime = 0x14;
constexpr std::uint64_t IdWinAttributes = 0x15;
constexpr std::uint64_t IdEncodedHeader = 0x17;

// A coder's first byte: the size of its ID, whether it has more than one
// stream in or out, whether properties follow; the high bit marks an
// alternative method list that no 7-Zip writes.
constexpr std::uint8_t CoderIdSizeMask = 0x0F;
constexpr std::uint8_t CoderComplex = 0x10;
constexpr std::uint8_t CoderHasProperties = 0x20;
constexpr std::uint8_t CoderAlternatives = 0x80;
constexpr std::size_t MaxCoderIdSize = 8;
constexpr std::uint64_t MaxCoders = 64;
constexpr std::uint64_t MaxCoderStreams = 64;

constexpr std::uint32_t AttributeDirectory = 0x10;

// A name is converted up to this many UTF-16 units.
constexpr std::size_t MaxNameUnits = 4096;

enum class CoderRole : std::uint8_t { Compressor, Filter, Cipher };

struct CoderName {
  std::uint64_t Id;
  std::string_view Name;
  CoderRole Role;
};

constexpr CoderName CoderNames[] = {
    {0x00, "Copy", CoderRole::Compressor},
    {0x21, "LZMA2", CoderRole::Compressor},
    {0x030101, "LZMA", CoderRole::Compressor},
    {0x030401, "PPMd", CoderRole::Compressor},
    {0x040108, "Deflate", CoderRole::Compressor},
    {0x040109, "Deflate64", CoderRole::Compressor},
    {0x040202, "BZip2", CoderRole::Compressor},
    {0x03, "Delta", CoderRole::Filter},
    {0x04, "BCJ", CoderRole::Filter},
    {0x05, "PPC", CoderRole::Filter},
    {0x06, "IA64", CoderRole::Filter},
    {0x07, "ARM", CoderRole::Filter},
    {0x08, "ARMT", CoderRole::Filter},
    {0x09, "SPARC", CoderRole::Filter},
    {0x0A, "ARM64", CoderRole::Filter},
    {0x0B, "RISCV", CoderRole::Filter},
    {0x03030103, "BCJ", CoderRole::Filter},
    {0x0303011B, "BCJ2", CoderRole::Filter},
    {0x03030205, "PPC", CoderRole::Filter},
    {0x03030401, "IA64", CoderRole::Filter},
    {0x03030501, "ARM", CoderRole::Filter},
    {0x03030701, "ARMT", CoderRole::Filter},
    {0x03030805, "SPARC", CoderRole::Filter},
    {0x06F10701, "AES", CoderRole::Cipher},
};

const CoderName* FindCoder(std::uint64_t id) {
  for (const CoderName& coder : CoderNames)
    if (coder.Id == id) return &coder;
  return nullptr;
}

// Reads the fields of a stretch of the header, [at, end). Every read checks
// the bytes left; one that runs past the end makes the cursor fail for good
// and read zeros from then on.
class HeaderCursor {
 public:
  HeaderCursor(const ByteReader& bytes, std::size_t at, std::size_t end)
      : bytes_(bytes), at_(at), end_(std::min(end, bytes.size())) {
    if (at_ > end_) Fail();
  }

  std::size_t Left() const { return ok_ ? end_ - at_ : 0; }
  std::size_t At() const { return at_; }
  bool Ok() const { return ok_; }
  void Fail() {
    ok_ = false;
    at_ = end_;
  }

  std::uint8_t Byte() {
    if (Left() < 1) {
      Fail();
      return 0;
    }
    return bytes_.U8(at_++);
  }
  std::uint32_t U32() {
    if (Left() < 4) {
      Fail();
      return 0;
    }
    at_ += 4;
    return bytes_.U32(at_ - 4);
  }
  std::uint64_t U64() {
    std::uint64_t low = U32();
    return low | std::uint64_t{U32()} << 32;
  }
  // 7z's numbers: the high bits of the first byte say how many bytes
  // follow (one per bit set before the first clear one), the rest of the
  // first byte is the value's top.
  std::uint64_t Number() {
    std::uint8_t first = Byte();
    std::uint8_t mask = 0x80;
    std::uint64_t value = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if ((first & mask) == 0) {
        std::uint64_t high = first & (mask - 1u);
        return value | (high << (8 * i));
      }
      value |= std::uint64_t{Byte()} << (8 * i);
      mask = static_cast<std::uint8_t>(mask >> 1);
    }
    return value;
  }
  void Skip(std::uint64_t count) {
    if (count > Left()) return Fail();
    at_ += static_cast<std::size_t>(count);
  }
  // count flags, the first in the high bit of the first byte.
  std::vector<bool> Bits(std::uint64_t count) {
    if (count > std::uint64_t{Left()} * 8) {
      Fail();
      return {};
    }
    std::vector<bool> bits(static_cast<std::size_t>(count));
    std::uint8_t byte = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
      if (i % 8 == 0) byte = Byte();
      bits[i] = (byte & (0x80 >> (i % 8))) != 0;
    }
    return bits;
  }
  // A byte "all defined", else the flags of the defined ones.
  std::vector<bool> DefinedBits(std::uint64_t count) {
    if (Byte() != 0) {
      if (count > std::uint64_t{bytes_.size()} * 8) {
        Fail();
        return {};
      }
      return std::vector<bool>(static_cast<std::size_t>(count), true);
    }
    return Bits(count);
  }
  // CRC-32s for count streams, none for those not defined.
  std::vector<std::optional<std::uint32_t>> Digests(std::uint64_t count) {
    std::vector<bool> defined = DefinedBits(count);
    // Four bytes for each defined one, before anything is made for them.
    if (static_cast<std::uint64_t>(std::count(defined.begin(), defined.end(), true)) > Left() / 4) {
      Fail();
      return {};
    }
    std::vector<std::optional<std::uint32_t>> digests(defined.size());
    for (std::size_t i = 0; i < defined.size() && ok_; ++i)
      if (defined[i]) digests[i] = U32();
    return digests;
  }

 private:
  const ByteReader& bytes_;
  std::size_t at_;
  std::size_t end_;
  bool ok_ = true;
};

struct CoderInfo {
  std::uint64_t Id = 0;
};

struct FolderInfo {
  std::vector<CoderInfo> Coders;
  std::uint64_t OutStreams = 0;
  std::uint64_t PackStreams = 0;
  std::vector<bool> BoundOut;  // out streams that feed another coder
  std::vector<std::uint64_t> UnpackSizes;
  std::optional<std::uint32_t> Crc;

  // The size of the folder's one out stream that feeds no other coder.
  std::uint64_t UnpackSize() const {
    for (std::size_t i = 0; i < UnpackSizes.size() && i < BoundOut.size(); ++i)
      if (!BoundOut[i]) return UnpackSizes[i];
    return 0;
  }
};

struct StreamsInfo {
  std::uint64_t PackPos = 0;
  std::vector<std::uint64_t> PackSizes;
  std::vector<FolderInfo> Folders;
  // Per folder, the number of member streams in it; per member stream, its
  // size and CRC.
  std::vector<std::uint64_t> StreamCounts;
  std::vector<std::uint64_t> StreamSizes;
  std::vector<std::optional<std::uint32_t>> StreamCrcs;
};

bool ParseFolder(HeaderCursor& cursor, FolderInfo& folder) {
  std::uint64_t coders = cursor.Number();
  if (coders == 0 || coders > MaxCoders) return false;
  std::uint64_t inStreams = 0;
  for (std::uint64_t i = 0; i < coders && cursor.Ok(); ++i) {
    std::uint8_t flags = cursor.Byte();
    std::size_t idSize = flags & CoderIdSizeMask;
    if (idSize > MaxCoderIdSize || (flags & CoderAlternatives)) return false;
    CoderInfo coder;
    for (std::size_t b = 0; b < idSize; ++b) coder.Id = coder.Id << 8 | cursor.Byte();
    std::uint64_t in = 1;
    std::uint64_t out = 1;
    if (flags & CoderComplex) {
      in = cursor.Number();
      out = cursor.Number();
      if (in > MaxCoderStreams || out > MaxCoderStreams) return false;
    }
    if (flags & CoderHasProperties) cursor.Skip(cursor.Number());
    inStreams += in;
    folder.OutStreams += out;
    folder.Coders.push_back(coder);
  }
  if (!cursor.Ok() || folder.OutStreams == 0) return false;
  std::uint64_t bindPairs = folder.OutStreams - 1;
  if (inStreams < bindPairs) return false;
  folder.BoundOut.assign(static_cast<std::size_t>(folder.OutStreams), false);
  for (std::uint64_t i = 0; i < bindPairs && cursor.Ok(); ++i) {
    cursor.Number();  // the in stream that is fed
    std::uint64_t out = cursor.Number();
    if (out >= folder.OutStreams) return false;
    folder.BoundOut[static_cast<std::size_t>(out)] = true;
  }
  folder.PackStreams = inStreams - bindPairs;
  if (folder.PackStreams > 1)
    for (std::uint64_t i = 0; i < folder.PackStreams && cursor.Ok(); ++i) cursor.Number();
  return cursor.Ok();
}

bool ParsePackInfo(HeaderCursor& cursor, StreamsInfo& info) {
  info.PackPos = cursor.Number();
  std::uint64_t count = cursor.Number();
  // Each pack stream's size takes a byte at least.
  if (count > cursor.Left()) return false;
  for (std::uint64_t type = cursor.Number(); type != IdEnd && cursor.Ok(); type = cursor.Number()) {
    if (type == IdSize) {
      info.PackSizes.resize(static_cast<std::size_t>(count));
      for (std::uint64_t& size : info.PackSizes) size = cursor.Number();
    } else if (type == IdCrc) {
      cursor.Digests(count);
    } else {
      cursor.Skip(cursor.Number());
    }
  }
  if (info.PackSizes.empty()) info.PackSizes.resize(static_cast<std::size_t>(count));
  return cursor.Ok();
}

bool ParseUnpackInfo(HeaderCursor& cursor, StreamsInfo& info) {
  if (cursor.Number() != IdFolder) return false;
  std::uint64_t count = cursor.Number();
  // A folder takes two bytes at least; folders kept in another stream are
  // never written.
  if (count > cursor.Left() / 2 || cursor.Byte() != 0) return false;
  info.Folders.resize(static_cast<std::size_t>(count));
  for (FolderInfo& folder : info.Folders)
    if (!ParseFolder(cursor, folder)) return false;
  if (cursor.Number() != IdCodersUnpackSize) return false;
  for (FolderInfo& folder : info.Folders) {
    if (folder.OutStreams > cursor.Left()) return false;
    folder.UnpackSizes.resize(static_cast<std::size_t>(folder.OutStreams));
    for (std::uint64_t& size : folder.UnpackSizes) size = cursor.Number();
  }
  for (std::uint64_t type = cursor.Number(); type != IdEnd && cursor.Ok(); type = cursor.Number()) {
    if (type == IdCrc) {
      std::vector<std::optional<std::uint32_t>> crcs = cursor.Digests(info.Folders.size());
      for (std::size_t i = 0; i < crcs.size() && i < info.Folders.size(); ++i)
        info.Folders[i].Crc = crcs[i];
    } else {
      cursor.Skip(cursor.Number());
    }
  }
  return cursor.Ok();
}

bool ParseSubStreamsInfo(HeaderCursor& cursor, StreamsInfo& info) {
  std::vector<std::uint64_t>& counts = info.StreamCounts;
  std::uint64_t type = cursor.Number();
  if (type == IdNumUnpackStream) {
    std::uint64_t total = 0;
    for (std::uint64_t& count : counts) {
      count = cursor.Number();
      total += std::min<std::uint64_t>(count, MaxHeaderBytes);
      // Each stream but a folder's last needs a size of a byte at least.
      if (count > MaxHeaderBytes || total > cursor.Left() + counts.size()) return false;
    }
    type = cursor.Number();
  }
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] == 0) continue;
    std::uint64_t folderSize = info.Folders[i].UnpackSize();
    std::uint64_t sum = 0;
    // Every stream of a folder but its last has its size here.
    if (counts[i] > 1 && type != IdSize) return false;
    for (std::uint64_t j = 1; j < counts[i] && cursor.Ok(); ++j) {
      std::uint64_t size = cursor.Number();
      size = std::min(size, folderSize - sum);
      sum += size;
      info.StreamSizes.push_back(size);
    }
    info.StreamSizes.push_back(folderSize - sum);
  }
  if (type == IdSize) type = cursor.Number();
  std::uint64_t unknownCrcs = 0;
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (!(counts[i] == 1 && info.Folders[i].Crc)) unknownCrcs += counts[i];
  std::vector<std::optional<std::uint32_t>> digests;
  for (; type != IdEnd && cursor.Ok(); type = cursor.Number()) {
    if (type == IdCrc)
      digests = cursor.Digests(unknownCrcs);
    else
      cursor.Skip(cursor.Number());
  }
  std::size_t next = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] == 1 && info.Folders[i].Crc) {
      info.StreamCrcs.push_back(info.Folders[i].Crc);
      continue;
    }
    for (std::uint64_t j = 0; j < counts[i]; ++j, ++next)
      info.StreamCrcs.push_back(next < digests.size() ? digests[next] : std::nullopt);
  }
  return cursor.Ok();
}

bool ParseStreamsInfo(HeaderCursor& cursor, StreamsInfo& info) {
  std::uint64_t type = cursor.Number();
  if (type == IdPackInfo) {
    if (!ParsePackInfo(cursor, info)) return false;
    type = cursor.Number();
  }
  if (type == IdUnpackInfo) {
    if (!ParseUnpackInfo(cursor, info)) return false;
    type = cursor.Number();
  }
  info.StreamCounts.assign(info.Folders.size(), 1);
  if (type == IdSubStreamsInfo) {
    if (!ParseSubStreamsInfo(cursor, info)) return false;
    type = cursor.Number();
  } else {
    for (const FolderInfo& folder : info.Folders) {
      info.StreamSizes.push_back(folder.UnpackSize());
      info.StreamCrcs.push_back(folder.Crc);
    }
  }
  return cursor.Ok() && type == IdEnd;
}

// The folder's method as the listing names it: the compressor, and the
// filter before it where both fit in the column.
SevenZipReader::Folder DescribeFolder(const FolderInfo& info, std::uint64_t packedBytes) {
  SevenZipReader::Folder folder;
  const CoderName* compressor = nullptr;
  const CoderName* filter = nullptr;
  std::uint64_t compressorId = 0;
  for (const CoderInfo& coder : info.Coders) {
    const CoderName* name = FindCoder(coder.Id);
    if (name == nullptr) continue;
    if (name->Role == CoderRole::Cipher) folder.Encrypted = true;
    if (name->Role == CoderRole::Compressor && compressor == nullptr) {
      compressor = name;
      compressorId = coder.Id;
    }
    if (name->Role == CoderRole::Filter && filter == nullptr) filter = name;
  }
  if (compressor == nullptr) {
    folder.Method = UnknownMethod;
  } else {
    std::string text(compressor->Name);
    if (filter != nullptr && text.size() + 1 + filter->Name.size() <= UnknownMethod.size())
      text += "+" + std::string(filter->Name);
    folder.Method = PadRight(text, UnknownMethod.size());
    folder.MethodCode = static_cast<std::uint16_t>(compressorId & 0xFFFF);
  }
  folder.PackedBytes =
      static_cast<std::int64_t>(std::min<std::uint64_t>(packedBytes, MaxPackedBytes));
  return folder;
}

std::int64_t AsSize(std::uint64_t value) {
  return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
             ? -1
             : static_cast<std::int64_t>(value);
}

// A signature header at at whose CRC is right.
bool StartHeaderChecks(const ByteReader& bytes, std::size_t at) {
  if (!bytes.Has(at, SignatureHeaderSize) || bytes.Bytes(at, Signature.size()) != Signature ||
      bytes.U8(at + VersionMajorAt) != 0)
    return false;
  std::string covered = bytes.Bytes(at + NextOffsetAt, StartCrcBytes);
  return Crc32(std::span(reinterpret_cast<const std::uint8_t*>(covered.data()), covered.size())) ==
         bytes.U32(at + StartCrcAt);
}

// Where a signature header of a right CRC starts below limit.
std::optional<std::size_t> SearchIn(std::span<const std::uint8_t> bytes, std::size_t limit) {
  ByteReader reader(bytes);
  for (std::size_t from = 0; from < limit;) {
    auto at = FindSignature(bytes, Signature, from, limit);
    if (!at) return std::nullopt;
    if (StartHeaderChecks(reader, *at)) return *at;
    from = *at + 1;
  }
  return std::nullopt;
}

// Where the bytes after a little-endian ELF program's image start, as the
// 7z self-extractor for Linux carries the archive there: the end of the
// section header table, which the linker writes last.
std::optional<std::int64_t> ElfImageEnd(std::span<const std::uint8_t> head) {
  constexpr std::string_view ElfMagic(
      "\x7F"
      "ELF",
      4);
  constexpr std::size_t ClassAt = 4;
  constexpr std::size_t DataAt = 5;
  constexpr std::uint8_t Class32 = 1;
  constexpr std::uint8_t Class64 = 2;
  constexpr std::uint8_t LittleEndian = 1;
  constexpr std::size_t SectionsAt32 = 0x20;
  constexpr std::size_t SectionSizeAt32 = 0x2E;
  constexpr std::size_t SectionCountAt32 = 0x30;
  constexpr std::size_t SectionsAt64 = 0x28;
  constexpr std::size_t SectionSizeAt64 = 0x3A;
  constexpr std::size_t SectionCountAt64 = 0x3C;
  ByteReader bytes(head);
  if (bytes.Bytes(0, ElfMagic.size()) != ElfMagic || bytes.U8(DataAt) != LittleEndian)
    return std::nullopt;
  std::uint64_t table = 0;
  std::uint64_t entrySize = 0;
  std::uint64_t entries = 0;
  if (bytes.U8(ClassAt) == Class32) {
    table = bytes.U32(SectionsAt32);
    entrySize = bytes.U16(SectionSizeAt32);
    entries = bytes.U16(SectionCountAt32);
  } else if (bytes.U8(ClassAt) == Class64) {
    table = std::uint64_t{bytes.U32(SectionsAt64)} | std::uint64_t{bytes.U32(SectionsAt64 + 4)}
                                                         << 32;
    entrySize = bytes.U16(SectionSizeAt64);
    entries = bytes.U16(SectionCountAt64);
  } else {
    return std::nullopt;
  }
  if (table == 0 || table > std::uint64_t{std::numeric_limits<std::int32_t>::max()})
    return std::nullopt;
  return static_cast<std::int64_t>(table + entrySize * entries);
}

void AppendUtf16Name(std::string& out, const ByteReader& bytes, std::size_t at, std::size_t units) {
  for (std::size_t i = 0; i < units; ++i) {
    char32_t unit = bytes.U16(at + 2 * i);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
      char32_t low = bytes.U16(at + 2 * (i + 1));
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? char32_t{0xFFFD} : unit);
  }
}

}  // namespace

constexpr ReaderKind SevenZipReader::Kind{
    .Name = "7z",
    .Words = "7-Zip archive",
    .Title = "7Z",
    .ShortName = "7Z",
    .LongName = "7-Zip",
    .UnpackerRow = 14,
    .MinHeaderSize = SignatureHeaderSize,
    .SmallestMember = 2,  // a member's name end in the packed header's names
    .Extensions = {"7Z"},
    .Make = MakeReader<SevenZipReader>,
    .MayBe = &SevenZipReader::MayBe,
};

SevenZipReader::SevenZipReader() {
  SetKind(Kind);
}

bool SevenZipReader::MayBe(DetectHead head, std::uint16_t) {
  return StartsWithMZ(head) || StartsWithSignature(head, Signature) ||
         StartsWithSignature(head, std::string_view("\x7F"
                                                    "ELF",
                                                    4));
}

bool SevenZipReader::Recognize(DetectHead head, std::uint16_t count) {
  Position = 0;
  ByteReader bytes(head);
  if (bytes.Bytes(0, Signature.size()) == Signature && bytes.U8(VersionMajorAt) == 0) return true;
  // The self-extractor for Linux carries the archive after its image too.
  if (std::optional<std::int64_t> end = ElfImageEnd(head))
    return FindAfterImage(*end, SignatureHeaderSize, SearchIn);
  return FindInSelfExtractor(head, count, SignatureHeaderSize, SearchIn);
}

void SevenZipReader::FirstEntry() {
  StartWalk();
  header_.clear();
  folders_.clear();
  members_.clear();
  next_ = 0;
  ReadArchiveHeader();
  NextEntry();
}

void SevenZipReader::ReadArchiveHeader() {
  std::array<std::uint8_t, SignatureHeaderSize> start{};
  if (ReadHeader(Position, start.data(), start.size()) < start.size()) return;
  ByteReader signature(start.data(), start.size());
  std::uint64_t offset = std::uint64_t{signature.U32(NextOffsetAt)} |
                         std::uint64_t{signature.U32(NextOffsetAt + 4)} << 32;
  std::uint64_t size =
      std::uint64_t{signature.U32(NextSizeAt)} | std::uint64_t{signature.U32(NextSizeAt + 4)} << 32;
  if (size == 0) return;  // an archive of no members
  std::int64_t fileSize = FileSize();
  std::uint64_t headerAt = std::uint64_t(std::int64_t{Position}) + SignatureHeaderSize;
  if (fileSize < 0 || offset > std::uint64_t(fileSize) || size > std::uint64_t(fileSize) ||
      headerAt + offset + size > std::uint64_t(fileSize)) {
    // The first volume of a split archive, or a cut one: the header is
    // written last.
    Traits.MissingHeaders = true;
    return;
  }
  if (size > MaxHeaderBytes) {
    Traits.OversizedHeaders = true;
    return;
  }
  header_.resize(static_cast<std::size_t>(size));
  if (ReadHeader(static_cast<std::int64_t>(headerAt + offset), header_.data(), header_.size()) <
      header_.size())
    return;

  ByteReader bytes(header_.data(), header_.size());
  HeaderCursor cursor(bytes, 0, header_.size());
  std::uint64_t type = cursor.Number();
  if (type == IdEncodedHeader) {
    // The header is itself packed (LZMA by default, AES too with encrypted
    // names): what the frame tells is where the members' packed streams
    // end and how many bytes hold the packed header.
    StreamsInfo packed;
    Traits.CompressedHeaders = true;
    if (!ParseStreamsInfo(cursor, packed)) return;
    std::uint64_t headerBytes = 0;
    for (std::uint64_t bytesOf : packed.PackSizes)
      headerBytes += std::min<std::uint64_t>(bytesOf, MaxPackedBytes);
    for (const FolderInfo& folder : packed.Folders)
      if (DescribeFolder(folder, 0).Encrypted) Traits.EncryptedHeaders = true;
    Traits.PackedMemberBytes = AsSize(packed.PackPos);
    Traits.PackedHeaderBytes = AsSize(headerBytes);
    return;
  }
  if (type != IdHeader) return;
  type = cursor.Number();
  if (type == IdArchiveProperties) {
    for (std::uint64_t property = cursor.Number(); property != IdEnd && cursor.Ok();
         property = cursor.Number())
      cursor.Skip(cursor.Number());
    type = cursor.Number();
  }
  if (type == IdAdditionalStreams) {
    StreamsInfo additional;
    if (!ParseStreamsInfo(cursor, additional)) return;
    type = cursor.Number();
  }
  StreamsInfo streams;
  if (type == IdMainStreams) {
    if (!ParseStreamsInfo(cursor, streams)) return;
    type = cursor.Number();
  }
  std::size_t pack = 0;
  for (const FolderInfo& folder : streams.Folders) {
    std::uint64_t packedBytes = 0;
    for (std::uint64_t i = 0; i < folder.PackStreams && pack < streams.PackSizes.size(); ++i)
      packedBytes += std::min<std::uint64_t>(streams.PackSizes[pack++], MaxPackedBytes);
    folders_.push_back(DescribeFolder(folder, packedBytes));
    if (folders_.back().Encrypted) Traits.EncryptedMembers = true;
  }
  for (std::uint64_t count : streams.StreamCounts)
    if (count > 1) Traits.Solid = true;
  if (type != IdFilesInfo) return;

  std::uint64_t files = cursor.Number();
  // A member takes two bytes of the header at least: its name's end.
  if (!cursor.Ok() || files > cursor.Left() / 2) return;
  std::size_t count = static_cast<std::size_t>(files);
  std::vector<bool> emptyStream(count, false);
  std::vector<bool> emptyFile;
  std::vector<std::optional<std::uint32_t>> attributes(count);
  members_.resize(count);
  // Each property takes two bytes at least, so the loop ends with them.
  for (std::uint64_t property = cursor.Number(); property != IdEnd && cursor.Ok();
       property = cursor.Number()) {
    std::uint64_t propertySize = cursor.Number();
    if (propertySize > cursor.Left()) break;
    HeaderCursor field(bytes, cursor.At(), cursor.At() + static_cast<std::size_t>(propertySize));
    cursor.Skip(propertySize);
    switch (property) {
      case IdEmptyStream:
        emptyStream = field.Bits(files);
        emptyStream.resize(count, false);
        break;
      case IdEmptyFile:
        emptyFile = field.Bits(std::count(emptyStream.begin(), emptyStream.end(), true));
        break;
      case IdName: {
        if (field.Byte() != 0) break;  // names kept in another stream
        for (Member& member : members_) {
          std::size_t nameAt = field.At();
          std::size_t units = 0;
          while (field.Left() >= 2 && bytes.U16(field.At()) != 0) {
            field.Skip(2);
            ++units;
          }
          if (field.Left() < 2) break;
          field.Skip(2);
          member.NameAt = static_cast<std::uint32_t>(nameAt);
          member.NameBytes = static_cast<std::uint32_t>(units * 2);
        }
        break;
      }
      case IdModifiedTime: {
        std::vector<bool> defined = field.DefinedBits(files);
        if (field.Byte() != 0) break;  // times kept in another stream
        for (std::size_t i = 0; i < defined.size() && i < count && field.Ok(); ++i) {
          if (!defined[i]) continue;
          std::uint64_t ticks = field.U64();
          if (field.Ok()) members_[i].ModifiedTime = FileTimeUnixSeconds(ticks);
        }
        break;
      }
      case IdWinAttributes: {
        std::vector<bool> defined = field.DefinedBits(files);
        if (field.Byte() != 0) break;
        for (std::size_t i = 0; i < defined.size() && i < count && field.Ok(); ++i) {
          if (!defined[i]) continue;
          std::uint32_t value = field.U32();
          if (field.Ok()) attributes[i] = value;
        }
        break;
      }
      default:
        break;
    }
  }

  // Members with a stream take the member streams in order, folder by
  // folder; a folder's packed bytes go with its first member.
  std::size_t folder = 0;
  std::size_t inFolder = 0;
  std::size_t stream = 0;
  std::size_t empty = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Member& member = members_[i];
    if (emptyStream[i]) {
      bool isFile = empty < emptyFile.size() && emptyFile[empty];
      ++empty;
      member.Directory = !isFile;
    } else {
      while (folder < streams.StreamCounts.size() && inFolder >= streams.StreamCounts[folder]) {
        ++folder;
        inFolder = 0;
      }
      if (folder < folders_.size() && stream < streams.StreamSizes.size()) {
        member.FolderIndex = static_cast<std::int32_t>(folder);
        member.OrigSize = AsSize(streams.StreamSizes[stream]);
        member.Crc = stream < streams.StreamCrcs.size() ? streams.StreamCrcs[stream] : std::nullopt;
        member.CompSize = inFolder == 0 ? folders_[folder].PackedBytes : 0;
        ++stream;
        ++inFolder;
      }
    }
    if (attributes[i] && (*attributes[i] & AttributeDirectory)) member.Directory = true;
    std::string_view name(reinterpret_cast<const char*>(header_.data()) + member.NameAt,
                          member.NameBytes);
    for (std::size_t unit = 0; unit + 1 < name.size(); unit += 2) {
      if ((name[unit] == '/' || name[unit] == '\\') && name[unit + 1] == 0) HasPaths = true;
    }
  }
}

void SevenZipReader::NextEntry() {
  if (next_ >= members_.size()) {
    // A reader lives as long as its thread: what one header needed goes
    // with its walk.
    std::vector<std::uint8_t>().swap(header_);
    std::vector<Folder>().swap(folders_);
    std::vector<Member>().swap(members_);
    return EndWalk();
  }
  const Member& member = members_[next_++];
  if (!Quiet) FillEntry(member);
}

void SevenZipReader::FillEntry(const Member& member) {
  ByteReader bytes(header_.data(), header_.size());
  std::string name;
  AppendUtf16Name(name, bytes, member.NameAt,
                  std::min<std::size_t>(member.NameBytes / 2, MaxNameUnits));
  if (member.Directory) name += '/';
  Entry.SetUtf8Path(name);
  Entry.OrigSize = member.OrigSize;
  Entry.CompSize = member.CompSize;
  if (member.FolderIndex >= 0) {
    const Folder& folder = folders_[static_cast<std::size_t>(member.FolderIndex)];
    Entry.Method = folder.Method;
    Entry.MethodCode = folder.MethodCode;
    Entry.Encrypted = folder.Encrypted;
  } else {
    // Nothing packed: a directory or an empty file.
    Entry.Method = "Stored    ";
    Entry.MethodCode = 0;
    Entry.Encrypted = false;
  }
  if (member.Crc)
    Entry.SetCrc32(*member.Crc);
  else
    Entry.SetNoCrc();
  if (member.ModifiedTime) {
    Entry.SetHostTime(*member.ModifiedTime);
  } else {
    Entry.DosStamp.reset();
    Entry.HostTime.reset();
  }
  Entry.Security = SecurityMark::None;
  Entry.Deleted = false;
}

void SevenZipReader::Summarize() {
  QuietWalk(WalkExtent::WholeArchive);
}

}  // namespace sb
