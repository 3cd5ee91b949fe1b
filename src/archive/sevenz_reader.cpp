#include "archive/sevenz_reader.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "archive/archive_routines.h"
#include "archive/member_decoding.h"
#include "archive/reader_kind.h"
#include "common/byte_cursor.h"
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
// Set by the archivers of Unix: the high 16 bits are the file's st_mode.
constexpr std::uint32_t AttributeUnixMode = 0x8000;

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

// The header's fields are read through a ByteCursor over a stretch of it:
// one that runs past the stretch makes the cursor fail for good and read
// zeros from then on.

// count flags, the first in the high bit of the first byte.
std::vector<bool> Bits(ByteCursor& cursor, std::uint64_t count) {
  if (count > std::uint64_t{cursor.Left()} * 8) {
    cursor.Fail();
    return {};
  }
  std::vector<bool> bits(static_cast<std::size_t>(count));
  std::uint8_t byte = 0;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (i % 8 == 0) byte = cursor.U8();
    bits[i] = (byte & (0x80 >> (i % 8))) != 0;
  }
  return bits;
}

// A byte "all defined", else the flags of the defined ones.
std::vector<bool> DefinedBits(ByteCursor& cursor, std::uint64_t count) {
  if (cursor.U8() != 0) {
    if (count > std::uint64_t{cursor.BufferSize()} * 8) {
      cursor.Fail();
      return {};
    }
    return std::vector<bool>(static_cast<std::size_t>(count), true);
  }
  return Bits(cursor, count);
}

// CRC-32s for count streams, none for those not defined.
std::vector<std::optional<std::uint32_t>> Digests(ByteCursor& cursor, std::uint64_t count) {
  std::vector<bool> defined = DefinedBits(cursor, count);
  // Four bytes for each defined one, before anything is made for them.
  if (static_cast<std::uint64_t>(std::count(defined.begin(), defined.end(), true)) >
      cursor.Left() / 4) {
    cursor.Fail();
    return {};
  }
  std::vector<std::optional<std::uint32_t>> digests(defined.size());
  for (std::size_t i = 0; i < defined.size() && cursor.Ok(); ++i)
    if (defined[i]) digests[i] = cursor.U32();
  return digests;
}

struct CoderInfo {
  std::uint64_t Id = 0;
  std::uint64_t In = 1;
  std::uint64_t Out = 1;
  std::vector<std::uint8_t> Properties;
};

struct BindPair {
  std::uint64_t In = 0;
  std::uint64_t Out = 0;
};

struct FolderInfo {
  std::vector<CoderInfo> Coders;
  std::uint64_t OutStreams = 0;
  std::uint64_t PackStreams = 0;
  std::vector<bool> BoundOut;  // out streams that feed another coder
  std::vector<BindPair> Binds;
  std::vector<std::uint64_t> PackedIn;  // the in streams that read packed streams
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

bool ParseFolder(ByteCursor& cursor, FolderInfo& folder) {
  std::uint64_t coders = cursor.SevenZipNumber();
  if (coders == 0 || coders > MaxCoders) return false;
  std::uint64_t inStreams = 0;
  for (std::uint64_t i = 0; i < coders && cursor.Ok(); ++i) {
    std::uint8_t flags = cursor.U8();
    std::size_t idSize = flags & CoderIdSizeMask;
    if (idSize > MaxCoderIdSize || (flags & CoderAlternatives)) return false;
    CoderInfo coder;
    for (std::size_t b = 0; b < idSize; ++b) coder.Id = coder.Id << 8 | cursor.U8();
    if (flags & CoderComplex) {
      coder.In = cursor.SevenZipNumber();
      coder.Out = cursor.SevenZipNumber();
      if (coder.In > MaxCoderStreams || coder.Out > MaxCoderStreams) return false;
    }
    if (flags & CoderHasProperties) {
      std::uint64_t size = cursor.SevenZipNumber();
      if (size > cursor.Left()) return false;
      std::span<const std::uint8_t> properties = cursor.Take(size);
      coder.Properties.assign(properties.begin(), properties.end());
    }
    inStreams += coder.In;
    folder.OutStreams += coder.Out;
    folder.Coders.push_back(std::move(coder));
  }
  if (!cursor.Ok() || folder.OutStreams == 0) return false;
  std::uint64_t bindPairs = folder.OutStreams - 1;
  if (inStreams < bindPairs) return false;
  folder.BoundOut.assign(static_cast<std::size_t>(folder.OutStreams), false);
  for (std::uint64_t i = 0; i < bindPairs && cursor.Ok(); ++i) {
    BindPair pair;
    pair.In = cursor.SevenZipNumber();  // the in stream that is fed
    pair.Out = cursor.SevenZipNumber();
    if (pair.Out >= folder.OutStreams || pair.In >= inStreams) return false;
    folder.BoundOut[static_cast<std::size_t>(pair.Out)] = true;
    folder.Binds.push_back(pair);
  }
  folder.PackStreams = inStreams - bindPairs;
  if (folder.PackStreams > 1) {
    for (std::uint64_t i = 0; i < folder.PackStreams && cursor.Ok(); ++i)
      folder.PackedIn.push_back(cursor.SevenZipNumber());
  } else {
    // The one in stream that no pair feeds.
    for (std::uint64_t in = 0; in < inStreams; ++in) {
      bool fed = std::any_of(folder.Binds.begin(), folder.Binds.end(),
                             [in](const BindPair& pair) { return pair.In == in; });
      if (!fed) {
        folder.PackedIn.push_back(in);
        break;
      }
    }
  }
  return cursor.Ok();
}

bool ParsePackInfo(ByteCursor& cursor, StreamsInfo& info) {
  info.PackPos = cursor.SevenZipNumber();
  std::uint64_t count = cursor.SevenZipNumber();
  // Each pack stream's size takes a byte at least.
  if (count > cursor.Left()) return false;
  for (std::uint64_t type = cursor.SevenZipNumber(); type != IdEnd && cursor.Ok();
       type = cursor.SevenZipNumber()) {
    if (type == IdSize) {
      info.PackSizes.resize(static_cast<std::size_t>(count));
      for (std::uint64_t& size : info.PackSizes) size = cursor.SevenZipNumber();
    } else if (type == IdCrc) {
      Digests(cursor, count);
    } else {
      cursor.Skip(cursor.SevenZipNumber());
    }
  }
  if (info.PackSizes.empty()) info.PackSizes.resize(static_cast<std::size_t>(count));
  return cursor.Ok();
}

bool ParseUnpackInfo(ByteCursor& cursor, StreamsInfo& info) {
  if (cursor.SevenZipNumber() != IdFolder) return false;
  std::uint64_t count = cursor.SevenZipNumber();
  // A folder takes two bytes at least; folders kept in another stream are
  // never written.
  if (count > cursor.Left() / 2 || cursor.U8() != 0) return false;
  info.Folders.resize(static_cast<std::size_t>(count));
  for (FolderInfo& folder : info.Folders)
    if (!ParseFolder(cursor, folder)) return false;
  if (cursor.SevenZipNumber() != IdCodersUnpackSize) return false;
  for (FolderInfo& folder : info.Folders) {
    if (folder.OutStreams > cursor.Left()) return false;
    folder.UnpackSizes.resize(static_cast<std::size_t>(folder.OutStreams));
    for (std::uint64_t& size : folder.UnpackSizes) size = cursor.SevenZipNumber();
  }
  for (std::uint64_t type = cursor.SevenZipNumber(); type != IdEnd && cursor.Ok();
       type = cursor.SevenZipNumber()) {
    if (type == IdCrc) {
      std::vector<std::optional<std::uint32_t>> crcs = Digests(cursor, info.Folders.size());
      for (std::size_t i = 0; i < crcs.size() && i < info.Folders.size(); ++i)
        info.Folders[i].Crc = crcs[i];
    } else {
      cursor.Skip(cursor.SevenZipNumber());
    }
  }
  return cursor.Ok();
}

bool ParseSubStreamsInfo(ByteCursor& cursor, StreamsInfo& info) {
  std::vector<std::uint64_t>& counts = info.StreamCounts;
  std::uint64_t type = cursor.SevenZipNumber();
  if (type == IdNumUnpackStream) {
    std::uint64_t total = 0;
    for (std::uint64_t& count : counts) {
      count = cursor.SevenZipNumber();
      total += std::min<std::uint64_t>(count, MaxHeaderBytes);
      // Each stream but a folder's last needs a size of a byte at least.
      if (count > MaxHeaderBytes || total > cursor.Left() + counts.size()) return false;
    }
    type = cursor.SevenZipNumber();
  }
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] == 0) continue;
    std::uint64_t folderSize = info.Folders[i].UnpackSize();
    std::uint64_t sum = 0;
    // Every stream of a folder but its last has its size here.
    if (counts[i] > 1 && type != IdSize) return false;
    for (std::uint64_t j = 1; j < counts[i] && cursor.Ok(); ++j) {
      std::uint64_t size = cursor.SevenZipNumber();
      size = std::min(size, folderSize - sum);
      sum += size;
      info.StreamSizes.push_back(size);
    }
    info.StreamSizes.push_back(folderSize - sum);
  }
  if (type == IdSize) type = cursor.SevenZipNumber();
  std::uint64_t unknownCrcs = 0;
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (!(counts[i] == 1 && info.Folders[i].Crc)) unknownCrcs += counts[i];
  std::vector<std::optional<std::uint32_t>> digests;
  for (; type != IdEnd && cursor.Ok(); type = cursor.SevenZipNumber()) {
    if (type == IdCrc)
      digests = Digests(cursor, unknownCrcs);
    else
      cursor.Skip(cursor.SevenZipNumber());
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

bool ParseStreamsInfo(ByteCursor& cursor, StreamsInfo& info) {
  std::uint64_t type = cursor.SevenZipNumber();
  if (type == IdPackInfo) {
    if (!ParsePackInfo(cursor, info)) return false;
    type = cursor.SevenZipNumber();
  }
  if (type == IdUnpackInfo) {
    if (!ParseUnpackInfo(cursor, info)) return false;
    type = cursor.SevenZipNumber();
  }
  info.StreamCounts.assign(info.Folders.size(), 1);
  if (type == IdSubStreamsInfo) {
    if (!ParseSubStreamsInfo(cursor, info)) return false;
    type = cursor.SevenZipNumber();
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

// Where a header's bytes come from: the reader's walk (whose header reads
// are steps) or the archive's bytes that a decoding is given.
struct HeaderSource {
  std::function<std::size_t(std::int64_t, std::uint8_t*, std::size_t)> ReadHeader;
  std::function<std::size_t(std::int64_t, std::uint8_t*, std::size_t)> ReadBytes;
  std::int64_t FileSize = -1;
};

struct LoadedHeader {
  std::vector<std::uint8_t> Bytes;  // the header, decoded where it was packed
  std::vector<SevenZipReader::Folder> Folders;
  std::vector<SevenZipReader::Member> Members;
  ArchiveTraits Traits;
  bool HasPaths = false;
};

// A packed header may itself name a packed header, as no 7-Zip writes; a
// few rounds are followed.
constexpr int MaxHeaderRounds = 4;

// The folder's coders and streams as the header binds them, for a folder
// that is no single chain.
decode::sevenz::FolderGraph MakeGraph(const FolderInfo& info) {
  decode::sevenz::FolderGraph graph;
  for (const CoderInfo& coder : info.Coders)
    graph.coders.push_back({{coder.Id, coder.Properties}, coder.In, coder.Out});
  for (const BindPair& pair : info.Binds) graph.binds.push_back({pair.In, pair.Out});
  graph.packedIns = info.PackedIn;
  graph.outSizes = info.UnpackSizes;
  return graph;
}

// The folder's coders as one chain from its output down to its one packed
// stream, where they are one; otherwise as a graph.
void MakeChain(const FolderInfo& info, SevenZipReader::Folder& folder) {
  folder.Chain.clear();
  folder.NoChainBecause = {};
  for (const CoderInfo& coder : info.Coders) {
    if (coder.In != 1 || coder.Out != 1) {
      folder.Graph = MakeGraph(info);
      std::string_view name = decode::sevenz::CoderName(coder.Id);
      folder.NoChainBecause = name.empty() ? std::string_view("a coder of many streams") : name;
      return;
    }
  }
  // With one stream in and out for each coder, stream i is coder i's.
  std::size_t at = 0;
  while (at < info.BoundOut.size() && info.BoundOut[at]) ++at;
  std::vector<decode::sevenz::Coder> chain;
  for (std::size_t steps = 0; at < info.Coders.size() && steps < info.Coders.size(); ++steps) {
    chain.push_back({info.Coders[at].Id, info.Coders[at].Properties});
    auto fed = std::find_if(info.Binds.begin(), info.Binds.end(),
                            [at](const BindPair& pair) { return pair.In == at; });
    if (fed == info.Binds.end()) {
      folder.Chain = std::move(chain);
      return;
    }
    at = static_cast<std::size_t>(fed->Out);
  }
  folder.NoChainBecause = "coders bound in a loop";
}

// The folders' places in the file: the packed streams follow each other
// from base + PackPos on.
void DescribeFolders(const StreamsInfo& streams, std::int64_t base,
                     std::vector<SevenZipReader::Folder>& folders) {
  std::size_t pack = 0;
  std::uint64_t offset = std::min<std::uint64_t>(streams.PackPos, MaxPackedBytes);
  for (const FolderInfo& info : streams.Folders) {
    std::uint64_t packedBytes = 0;
    const std::uint64_t start = offset;
    std::vector<std::uint64_t> packSizes;
    for (std::uint64_t i = 0; i < info.PackStreams && pack < streams.PackSizes.size(); ++i) {
      std::uint64_t size = std::min<std::uint64_t>(streams.PackSizes[pack++], MaxPackedBytes);
      packedBytes += size;
      offset += size;
      packSizes.push_back(size);
    }
    SevenZipReader::Folder folder = DescribeFolder(info, packedBytes);
    folder.PackSizes = std::move(packSizes);
    if (base >= 0 && start < MaxPackedBytes) folder.DataOffset = base + AsSize(start);
    folder.UnpackSize = info.UnpackSize();
    folder.Crc = info.Crc;
    MakeChain(info, folder);
    folders.push_back(std::move(folder));
  }
}

// Reads and decodes the packed header that packed describes, within the
// bounds of a plain header. Empty where it cannot, with traits saying why.
std::vector<std::uint8_t> DecodePackedHeader(const StreamsInfo& packed, std::int64_t base,
                                             const HeaderSource& source, ArchiveTraits& traits) {
  std::vector<SevenZipReader::Folder> folders;
  DescribeFolders(packed, base, folders);
  if (folders.size() != 1 || folders[0].Chain.empty() || folders[0].DataOffset < 0) return {};
  const SevenZipReader::Folder& folder = folders[0];
  if (folder.UnpackSize > MaxHeaderBytes || std::uint64_t(folder.PackedBytes) > MaxHeaderBytes) {
    traits.OversizedHeaders = true;
    return {};
  }
  if (source.FileSize < 0 || folder.DataOffset > source.FileSize ||
      folder.PackedBytes > source.FileSize - folder.DataOffset) {
    traits.MissingHeaders = true;
    return {};
  }
  std::vector<std::uint8_t> packedBytes(static_cast<std::size_t>(folder.PackedBytes));
  if (source.ReadBytes(folder.DataOffset, packedBytes.data(), packedBytes.size()) <
      packedBytes.size())
    return {};
  decode::MemoryInput in(packedBytes);
  decode::Limits limits;
  limits.maxOutput = folder.UnpackSize;
  decode::Outcome refusal;
  auto stream = decode::sevenz::OpenFolder(folder.Chain, in, folder.UnpackSize, packedBytes.size(),
                                           limits, refusal);
  if (!stream) return {};
  std::vector<std::uint8_t> header(static_cast<std::size_t>(folder.UnpackSize));
  std::size_t made = 0;
  while (made < header.size()) {
    std::size_t got = stream->Read(header.data() + made, header.size() - made);
    if (got == 0) return {};
    made += got;
  }
  if (folder.Crc && Crc32(header) != *folder.Crc) return {};
  return header;
}

// The member's path as the listing keeps it.
std::string MemberPath(const std::vector<std::uint8_t>& header,
                       const SevenZipReader::Member& member) {
  ByteReader bytes(header.data(), header.size());
  std::string name;
  AppendUtf16Name(name, bytes, member.NameAt,
                  std::min<std::size_t>(member.NameBytes / 2, MaxNameUnits));
  if (member.Directory) name += '/';
  return name;
}

// Parses the plain header in loaded.Bytes into its folders and members.
void ParseHeader(LoadedHeader& loaded, ByteCursor& cursor, std::int64_t base) {
  const ByteReader bytes(loaded.Bytes.data(), loaded.Bytes.size());
  ArchiveTraits& traits = loaded.Traits;
  std::vector<SevenZipReader::Folder>& folders = loaded.Folders;
  std::vector<SevenZipReader::Member>& members = loaded.Members;
  std::uint64_t type = cursor.SevenZipNumber();
  if (type == IdArchiveProperties) {
    for (std::uint64_t property = cursor.SevenZipNumber(); property != IdEnd && cursor.Ok();
         property = cursor.SevenZipNumber())
      cursor.Skip(cursor.SevenZipNumber());
    type = cursor.SevenZipNumber();
  }
  if (type == IdAdditionalStreams) {
    StreamsInfo additional;
    if (!ParseStreamsInfo(cursor, additional)) return;
    type = cursor.SevenZipNumber();
  }
  StreamsInfo streams;
  if (type == IdMainStreams) {
    if (!ParseStreamsInfo(cursor, streams)) return;
    type = cursor.SevenZipNumber();
  }
  DescribeFolders(streams, base, folders);
  for (const SevenZipReader::Folder& folder : folders)
    if (folder.Encrypted) traits.EncryptedMembers = true;
  for (std::uint64_t count : streams.StreamCounts)
    if (count > 1) traits.Solid = true;
  if (type != IdFilesInfo) return;

  std::uint64_t files = cursor.SevenZipNumber();
  // A member takes two bytes of the header at least: its name's end.
  if (!cursor.Ok() || files > cursor.Left() / 2) return;
  std::size_t count = static_cast<std::size_t>(files);
  std::vector<bool> emptyStream(count, false);
  std::vector<bool> emptyFile;
  std::vector<std::optional<std::uint32_t>> attributes(count);
  members.resize(count);
  // Each property takes two bytes at least, so the loop ends with them.
  for (std::uint64_t property = cursor.SevenZipNumber(); property != IdEnd && cursor.Ok();
       property = cursor.SevenZipNumber()) {
    std::uint64_t propertySize = cursor.SevenZipNumber();
    if (propertySize > cursor.Left()) break;
    ByteCursor field(bytes, cursor.At(), cursor.At() + static_cast<std::size_t>(propertySize));
    cursor.Skip(propertySize);
    switch (property) {
      case IdEmptyStream:
        emptyStream = Bits(field, files);
        emptyStream.resize(count, false);
        break;
      case IdEmptyFile:
        emptyFile = Bits(field, std::count(emptyStream.begin(), emptyStream.end(), true));
        break;
      case IdName: {
        if (field.U8() != 0) break;  // names kept in another stream
        for (SevenZipReader::Member& member : members) {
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
        std::vector<bool> defined = DefinedBits(field, files);
        if (field.U8() != 0) break;  // times kept in another stream
        for (std::size_t i = 0; i < defined.size() && i < count && field.Ok(); ++i) {
          if (!defined[i]) continue;
          std::uint64_t ticks = field.U64();
          if (field.Ok()) members[i].ModifiedTime = FileTimeUnixSeconds(ticks);
        }
        break;
      }
      case IdWinAttributes: {
        std::vector<bool> defined = DefinedBits(field, files);
        if (field.U8() != 0) break;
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
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < count; ++i) {
    SevenZipReader::Member& member = members[i];
    if (emptyStream[i]) {
      bool isFile = empty < emptyFile.size() && emptyFile[empty];
      ++empty;
      member.Directory = !isFile;
    } else {
      while (folder < streams.StreamCounts.size() && inFolder >= streams.StreamCounts[folder]) {
        ++folder;
        inFolder = 0;
        offset = 0;
      }
      if (folder < folders.size() && stream < streams.StreamSizes.size()) {
        member.FolderIndex = static_cast<std::int32_t>(folder);
        member.OrigSize = AsSize(streams.StreamSizes[stream]);
        member.Crc = stream < streams.StreamCrcs.size() ? streams.StreamCrcs[stream] : std::nullopt;
        member.CompSize = inFolder == 0 ? folders[folder].PackedBytes : 0;
        member.OffsetInFolder = offset;
        member.IndexInFolder = static_cast<std::uint32_t>(inFolder);
        offset += streams.StreamSizes[stream];
        ++stream;
        ++inFolder;
      }
    }
    if (attributes[i] && (*attributes[i] & AttributeDirectory)) member.Directory = true;
    if (attributes[i] && (*attributes[i] & AttributeUnixMode))
      member.Type = EntryTypeOfMode(*attributes[i] >> 16);
    std::string_view name(reinterpret_cast<const char*>(loaded.Bytes.data()) + member.NameAt,
                          member.NameBytes);
    for (std::size_t unit = 0; unit + 1 < name.size(); unit += 2) {
      if ((name[unit] == '/' || name[unit] == '\\') && name[unit + 1] == 0) loaded.HasPaths = true;
    }
  }
}

// Reads the header that the signature header at start points to, decodes
// it where it is packed, and parses it.
void LoadHeader(std::int64_t start, const HeaderSource& source, LoadedHeader& loaded) {
  std::array<std::uint8_t, SignatureHeaderSize> signatureBytes{};
  if (source.ReadHeader(start, signatureBytes.data(), signatureBytes.size()) <
      signatureBytes.size())
    return;
  ByteReader signature(signatureBytes.data(), signatureBytes.size());
  std::uint64_t offset = std::uint64_t{signature.U32(NextOffsetAt)} |
                         std::uint64_t{signature.U32(NextOffsetAt + 4)} << 32;
  std::uint64_t size =
      std::uint64_t{signature.U32(NextSizeAt)} | std::uint64_t{signature.U32(NextSizeAt + 4)} << 32;
  if (size == 0) return;  // an archive of no members
  const std::int64_t fileSize = source.FileSize;
  const std::uint64_t headerAt = std::uint64_t(start) + SignatureHeaderSize;
  ArchiveTraits& traits = loaded.Traits;
  if (fileSize < 0 || offset > std::uint64_t(fileSize) || size > std::uint64_t(fileSize) ||
      headerAt + offset + size > std::uint64_t(fileSize)) {
    // The first volume of a split archive, or a cut one: the header is
    // written last.
    traits.MissingHeaders = true;
    return;
  }
  if (size > MaxHeaderBytes) {
    traits.OversizedHeaders = true;
    return;
  }
  loaded.Bytes.resize(static_cast<std::size_t>(size));
  if (source.ReadHeader(static_cast<std::int64_t>(headerAt + offset), loaded.Bytes.data(),
                        loaded.Bytes.size()) < loaded.Bytes.size())
    return;

  const auto base = static_cast<std::int64_t>(headerAt);
  for (int round = 0; round < MaxHeaderRounds; ++round) {
    ByteReader bytes(loaded.Bytes.data(), loaded.Bytes.size());
    ByteCursor cursor(bytes, 0, loaded.Bytes.size());
    std::uint64_t type = cursor.SevenZipNumber();
    if (type == IdHeader) return ParseHeader(loaded, cursor, base);
    if (type != IdEncodedHeader) return;
    // The header is itself packed (LZMA by default, AES too with encrypted
    // names). Where it cannot be decoded, the frame still tells where the
    // members' packed streams end and how many bytes hold the packed header.
    StreamsInfo packed;
    traits.CompressedHeaders = true;
    if (!ParseStreamsInfo(cursor, packed)) return;
    std::uint64_t headerBytes = 0;
    for (std::uint64_t bytesOf : packed.PackSizes)
      headerBytes += std::min<std::uint64_t>(bytesOf, MaxPackedBytes);
    for (const FolderInfo& folder : packed.Folders)
      if (DescribeFolder(folder, 0).Encrypted) traits.EncryptedHeaders = true;
    traits.PackedMemberBytes = AsSize(packed.PackPos);
    traits.PackedHeaderBytes = AsSize(headerBytes);
    if (traits.EncryptedHeaders) return;
    std::vector<std::uint8_t> decoded = DecodePackedHeader(packed, base, source, traits);
    if (decoded.empty()) {
      // Too large says more than packed.
      if (traits.OversizedHeaders) traits.CompressedHeaders = false;
      return;
    }
    // Decoded, the header lists its members as a plain one would: what
    // the frame told stays true and is still shown.
    traits.CompressedHeaders = false;
    loaded.Bytes = std::move(decoded);
  }
}

// Decodes the members of one archive, folder by folder in the walk's order.
// The decoding reads the archive's header again from the archive's bytes
// (where the reader put the archive's start in MethodFlags) for what the
// entry does not carry: the folder's coders and the member's place in the
// folder's output.
class SevenZipDecoding final : public MemberDecoding {
 public:
  static std::unique_ptr<MemberDecoding> Make() { return std::make_unique<SevenZipDecoding>(); }

  decode::Outcome Decode(const ArchiveEntry& entry, ArchiveBytes& bytes, decode::Sink& sink,
                         const decode::Limits& limits) override {
    if (entry.DataOffset < 0) {
      if (entry.OrigSize == 0) return {};
      return {decode::Result::Unsupported, "the member's data is not located", 0};
    }
    if (!loaded_ || start_ != entry.MethodFlags) Load(entry.MethodFlags, bytes);
    const SevenZipReader::Member* member = Find(entry);
    if (member == nullptr)
      return {decode::Result::Damaged, "the member is not in the archive's header", 0};
    const auto folderIndex = static_cast<std::size_t>(member->FolderIndex);
    const SevenZipReader::Folder& folder = header_.Folders[folderIndex];
    if (folder.Chain.empty() && folder.Graph.coders.empty()) {
      if (folder.Encrypted) return {decode::Result::Encrypted, "AES", 0};
      return {decode::Result::Unsupported, std::string(folder.NoChainBecause), 0};
    }
    // Within the folder only forward: an earlier member starts it again.
    if (!stream_ || folderIndex != folder_ || at_ > member->OffsetInFolder) {
      stream_.reset();
      Open(folder, bytes, limits);
      folder_ = folderIndex;
      at_ = 0;
    }
    if (!stream_) return refusal_;
    std::vector<std::uint8_t> block(kBlock);
    while (at_ < member->OffsetInFolder) {
      auto want = static_cast<std::size_t>(
          std::min<std::uint64_t>(block.size(), member->OffsetInFolder - at_));
      std::size_t got = stream_->Read(block.data(), want);
      if (got == 0) return Stopped(0);
      at_ += got;
    }
    decode::CrcSink crc(decode::CrcSink::Kind::Crc32, sink);
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(member->OrigSize, 0));
    decode::Output out(crc, size, std::uint64_t(folder.PackedBytes), limits);
    while (!out.Done()) {
      auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), out.Remaining()));
      std::size_t got = stream_->Read(block.data(), want);
      if (got == 0) return Stopped(out.Written());
      at_ += got;
      if (!out.Put(std::span<const std::uint8_t>(block.data(), got)) && !out.Done())
        return out.Stop();
    }
    decode::Outcome outcome = out.Stop();
    if (out.Written() == size && member->Crc && crc.Value() != *member->Crc) {
      outcome.result = decode::Result::BadCrc;
      outcome.detail = "the CRC-32 differs";
    }
    return outcome;
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;

  // The folder's stream over its packed streams, each a range of the file
  // of its own (a graph's follow one another from the folder's offset).
  void Open(const SevenZipReader::Folder& folder, ArchiveBytes& bytes,
            const decode::Limits& limits) {
    packs_.clear();
    if (!folder.Chain.empty()) {
      packs_.push_back(std::make_unique<RangeInput>(bytes, folder.DataOffset, folder.PackedBytes));
      stream_ = decode::sevenz::OpenFolder(folder.Chain, *packs_.back(), folder.UnpackSize,
                                           std::uint64_t(folder.PackedBytes), limits, refusal_);
      return;
    }
    std::vector<decode::PackedInput*> inputs;
    std::int64_t at = folder.DataOffset;
    for (std::uint64_t size : folder.PackSizes) {
      const auto length = static_cast<std::int64_t>(size);
      packs_.push_back(std::make_unique<RangeInput>(bytes, at, length));
      inputs.push_back(packs_.back().get());
      at = length > std::numeric_limits<std::int64_t>::max() - at
               ? std::numeric_limits<std::int64_t>::max()
               : at + length;
    }
    stream_ = decode::sevenz::OpenFolderGraph(folder.Graph, inputs,
                                              std::uint64_t(folder.PackedBytes), limits, refusal_);
  }

  void Load(std::uint32_t start, ArchiveBytes& bytes) {
    header_ = LoadedHeader{};
    stream_.reset();
    packs_.clear();
    next_ = 0;
    loaded_ = true;
    start_ = start;
    auto read = [&bytes](std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
      std::size_t got = bytes.ReadAt(offset, buffer, count);
      if (got < count) std::fill(buffer + got, buffer + count, std::uint8_t{0});
      return got;
    };
    LoadHeader(start, HeaderSource{read, read, bytes.Size()}, header_);
    paths_.assign(header_.Members.size(), std::string());
    for (std::size_t i = 0; i < header_.Members.size(); ++i)
      paths_[i] = MemberPath(header_.Bytes, header_.Members[i]);
  }

  // The entry's member: the first after the one decoded last (then from
  // the start) in the same folder with the same path and size, so that
  // members of one name are told apart by the walk's order.
  const SevenZipReader::Member* Find(const ArchiveEntry& entry) {
    const std::size_t count = header_.Members.size();
    for (std::size_t step = 0; step < count; ++step) {
      const std::size_t i = (next_ + step) % count;
      const SevenZipReader::Member& member = header_.Members[i];
      if (member.FolderIndex < 0 || member.OrigSize != entry.OrigSize ||
          paths_[i] != entry.StoredPath)
        continue;
      if (header_.Folders[static_cast<std::size_t>(member.FolderIndex)].DataOffset !=
          entry.DataOffset)
        continue;
      next_ = i + 1;
      return &member;
    }
    return nullptr;
  }

  decode::Outcome Stopped(std::uint64_t written) {
    decode::Outcome outcome = stream_->Fault();
    if (outcome.result == decode::Result::Ok) {
      outcome.result = decode::Result::Damaged;
      outcome.detail = "the folder's data ends before its unpacked size";
    }
    outcome.written = written;
    return outcome;
  }

  bool loaded_ = false;
  std::uint32_t start_ = 0;
  LoadedHeader header_;
  std::vector<std::string> paths_;
  std::size_t next_ = 0;
  std::vector<std::unique_ptr<RangeInput>> packs_;
  std::unique_ptr<decode::sevenz::FolderStream> stream_;
  decode::Outcome refusal_;
  std::size_t folder_ = 0;
  std::uint64_t at_ = 0;
};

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
    .Decoding = &SevenZipDecoding::Make,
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
  HeaderSource source{[this](std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
                        return ReadHeader(offset, buffer, count);
                      },
                      [this](std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
                        return ReadBytes(offset, buffer, count);
                      },
                      FileSize()};
  LoadedHeader loaded;
  LoadHeader(Position, source, loaded);
  const ArchiveTraits& found = loaded.Traits;
  Traits.Solid = Traits.Solid || found.Solid;
  Traits.EncryptedMembers = Traits.EncryptedMembers || found.EncryptedMembers;
  Traits.EncryptedHeaders = Traits.EncryptedHeaders || found.EncryptedHeaders;
  Traits.CompressedHeaders = Traits.CompressedHeaders || found.CompressedHeaders;
  Traits.MissingHeaders = Traits.MissingHeaders || found.MissingHeaders;
  Traits.OversizedHeaders = Traits.OversizedHeaders || found.OversizedHeaders;
  if (found.PackedMemberBytes >= 0) Traits.PackedMemberBytes = found.PackedMemberBytes;
  if (found.PackedHeaderBytes >= 0) Traits.PackedHeaderBytes = found.PackedHeaderBytes;
  if (loaded.HasPaths) HasPaths = true;
  header_ = std::move(loaded.Bytes);
  folders_ = std::move(loaded.Folders);
  members_ = std::move(loaded.Members);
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
  Entry.SetUtf8Path(MemberPath(header_, member));
  Entry.OrigSize = member.OrigSize;
  Entry.CompSize = member.CompSize;
  if (member.FolderIndex >= 0) {
    const Folder& folder = folders_[static_cast<std::size_t>(member.FolderIndex)];
    Entry.Method = folder.Method;
    Entry.MethodCode = folder.MethodCode;
    Entry.Encrypted = folder.Encrypted;
    Entry.DataOffset = folder.DataOffset;
    Entry.PackedBytes = folder.PackedBytes;
    Entry.Solid = member.IndexInFolder > 0;
  } else {
    Entry.DataOffset = -1;
    Entry.PackedBytes = 0;
    Entry.Solid = false;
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
  // Where the decoding finds the header again.
  Entry.MethodFlags = static_cast<std::uint32_t>(Position);
  Entry.Directory = member.Directory;
  Entry.Type = member.Type;
  Entry.ContinuedFrom = false;
  Entry.ContinuedInto = false;
}

void SevenZipReader::Summarize() {
  QuietWalk(WalkExtent::WholeArchive);
}

}  // namespace sb
