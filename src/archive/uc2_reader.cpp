#include "archive/uc2_reader.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "archive/archive_routines.h"
#include "archive/reader_kind.h"
#include "common/byte_reader.h"
#include "common/helpers.h"
#include "decode/uc2_methods.h"

namespace sb {

namespace {

// The file header: "UC2" 1Ah, the length of the archive after it, that
// length again plus 01B2C3D4h (so that a header is told from chance bytes),
// and whether damage-recovery data follows the archive.
constexpr std::array<std::uint8_t, 4> Signature = {'U', 'C', '2', 0x1A};
constexpr std::size_t FileHeaderSize = 13;
constexpr std::size_t ArchiveLength = 4;
constexpr std::size_t ArchiveLengthCheck = 8;
constexpr std::uint32_t LengthCheckAdd = 0x01B2C3D4;
// The archive header after it: where the central directory lies (its
// volume and its offset in the file) and the check of its decoded bytes,
// then a busy flag, the versions that made and need it, a spare byte.
constexpr std::size_t DirectoryVolume = 13;
constexpr std::size_t DirectoryOffset = 17;
constexpr std::size_t DirectoryCheck = 21;
constexpr std::size_t HeadSize = 29;

// The packing of a stream (the directory, a file, a master): its packed
// length, its method (the level it was packed at) and its master.
constexpr std::size_t CompressSize = 10;
constexpr std::size_t CompressLength = 0;
constexpr std::size_t CompressMethod = 4;
constexpr std::size_t CompressMaster = 6;
// Where a stream lies: its volume (1 in a single file) and its offset.
constexpr std::size_t LocationSize = 8;
constexpr std::uint32_t OnlyVolume = 1;

// The master of a stream: none (a window of zeros), the built-in
// SuperMaster (0, or DEDEDEDEh as some archives mark it), or the index of
// a master that the directory lists.
constexpr std::uint32_t NoMaster = 1;
constexpr std::uint32_t SuperMaster = 0;
constexpr std::uint32_t SuperMasterMark = 0xDEDEDEDE;

// A directory record starts with its type. Directories and files go on
// with their place, attributes, DOS time, DOS name (eight and three
// characters, blank-filled), a byte of UC2's own and whether tags follow.
// A directory then keeps its own index (its tags before it); a file its
// size, its check, its packing and its place (its tags after them). A
// master keeps its index, a key and a count of what refers to it, its
// decoded size and check, its packing and its place.
constexpr std::uint8_t DirectoryRecord = 1;
constexpr std::uint8_t FileRecord = 2;
constexpr std::uint8_t MasterRecord = 3;
constexpr std::uint8_t EndRecord = 4;
constexpr std::size_t RecordParent = 1;
constexpr std::size_t RecordStamp = 6;
constexpr std::size_t RecordName = 10;
constexpr std::size_t DosNameSize = 11;
constexpr std::size_t RecordHasTags = 22;
constexpr std::size_t RecordMetaEnd = 23;
// The byte of UC2's own lies between the name and the tag flag.
static_assert(RecordHasTags == RecordName + DosNameSize + 1 && RecordMetaEnd == RecordHasTags + 1);
constexpr std::size_t FileSizeField = 23;
constexpr std::size_t FileCheck = 27;
constexpr std::size_t FileCompress = 29;
constexpr std::size_t FileLocation = FileCompress + CompressSize;
constexpr std::size_t FileFixedSize = FileLocation + LocationSize;
constexpr std::size_t FolderIndexSize = 4;
constexpr std::size_t MasterIndex = 1;
constexpr std::size_t MasterSizeField = 17;
constexpr std::size_t MasterCompress = 21;
constexpr std::size_t MasterLocation = MasterCompress + CompressSize;
constexpr std::size_t MasterFixedSize = MasterLocation + LocationSize;
// A tag: a name of 16 bytes, the length of its data, whether another
// follows, then the data. Windows 95's long name is one.
constexpr std::size_t TagNameSize = 16;
constexpr std::size_t TagHeaderSize = TagNameSize + 5;
constexpr std::string_view LongNameTag = "AIP:Win95 LongN";

// More directory than this is not decoded into memory: 350,000 files.
constexpr std::size_t MaxDirectoryBytes = std::size_t{16} << 20;
constexpr std::size_t MaxNameSize = 1024;
// Masters packed against masters, as deep as a sound archive goes and
// more.
constexpr int MaxMasterDepth = 16;

// The levels of UC2's one method, by number.
constexpr std::uint16_t FirstMethod = 2;
constexpr std::string_view MethodNames[] = {"Fast      ", "Normal    ", "Tight     ", "SuperTight"};

std::string_view MethodName(std::uint16_t method) {
  if (method < FirstMethod ||
      static_cast<std::size_t>(method - FirstMethod) >= std::size(MethodNames))
    return UnknownMethod;
  return MethodNames[method - FirstMethod];
}

bool KnownMethod(std::uint16_t method) {
  return MethodName(method) != UnknownMethod;
}

bool IsFileHeader(const ByteReader& bytes) {
  for (std::size_t i = 0; i < Signature.size(); ++i)
    if (bytes.U8(i) != Signature[i]) return false;
  return bytes.U32(ArchiveLength) + LengthCheckAdd == bytes.U32(ArchiveLengthCheck);
}

struct Compress {
  std::uint32_t Length = 0;
  std::uint16_t Method = 0;
  std::uint32_t Master = 0;
};

Compress CompressAt(const ByteReader& bytes, std::size_t at) {
  return {bytes.U32(at + CompressLength), bytes.U16(at + CompressMethod),
          bytes.U32(at + CompressMaster)};
}

// One record of the decoded directory.
struct Record {
  std::uint8_t Type = 0;
  std::size_t Length = 0;
  std::uint32_t Parent = 0;
  std::uint32_t Stamp = 0;
  std::string Name;
  std::uint32_t Index = 0;  // a directory's or a master's
  std::uint32_t Size = 0;
  std::uint16_t Check = 0;
  Compress Packing;
  std::uint32_t Volume = 0;
  std::uint32_t Offset = 0;
};

std::string DosName(const ByteReader& bytes, std::size_t at) {
  std::string base = TrimRight(bytes.Bytes(at, 8));
  std::string extension = TrimRight(bytes.Bytes(at + 8, 3));
  return extension.empty() ? base : base + "." + extension;
}

// The tags from at on: their end, or none where one runs past the
// directory; a long name among them replaces name.
std::optional<std::size_t> ReadTags(const ByteReader& bytes, std::size_t at, std::string& name) {
  while (true) {
    if (!bytes.Has(at, TagHeaderSize)) return std::nullopt;
    std::string tag = bytes.Bytes(at, TagNameSize);
    tag = tag.substr(0, tag.find('\0'));
    const std::uint32_t length = bytes.U32(at + TagNameSize);
    const bool more = bytes.U8(at + TagNameSize + 4) != 0;
    at += TagHeaderSize;
    if (!bytes.Has(at, length)) return std::nullopt;
    if (tag == LongNameTag) {
      std::string longName = bytes.Bytes(at, std::min<std::size_t>(length, MaxNameSize));
      longName = longName.substr(0, longName.find('\0'));
      if (!longName.empty()) name = std::move(longName);
    }
    at += length;
    if (!more) return at;
  }
}

// The record at at; none where it runs past the directory's bytes or its
// type is none of UC2's.
std::optional<Record> ReadRecord(const ByteReader& bytes, std::size_t at) {
  if (!bytes.Has(at, 1)) return std::nullopt;
  Record found;
  found.Type = bytes.U8(at);
  auto field32 = [&](std::size_t offset) { return bytes.U32(at + offset); };
  switch (found.Type) {
    case EndRecord:
      found.Length = 1;
      return found;
    case MasterRecord: {
      if (!bytes.Has(at, MasterFixedSize)) return std::nullopt;
      found.Index = field32(MasterIndex);
      found.Size = bytes.U16(at + MasterSizeField);
      found.Packing = CompressAt(bytes, at + MasterCompress);
      found.Volume = field32(MasterLocation);
      found.Offset = field32(MasterLocation + 4);
      found.Length = MasterFixedSize;
      return found;
    }
    case DirectoryRecord:
    case FileRecord: {
      const std::size_t fixed =
          found.Type == FileRecord ? FileFixedSize : RecordMetaEnd + FolderIndexSize;
      if (!bytes.Has(at, fixed)) return std::nullopt;
      found.Parent = field32(RecordParent);
      found.Stamp = field32(RecordStamp);
      found.Name = DosName(bytes, at + RecordName);
      const bool hasTags = bytes.U8(at + RecordHasTags) != 0;
      std::size_t end = at + fixed;
      if (found.Type == DirectoryRecord) {
        std::size_t indexAt = at + RecordMetaEnd;
        if (hasTags) {
          std::optional<std::size_t> tagsEnd = ReadTags(bytes, indexAt, found.Name);
          if (!tagsEnd || !bytes.Has(*tagsEnd, FolderIndexSize)) return std::nullopt;
          indexAt = *tagsEnd;
        }
        found.Index = bytes.U32(indexAt);
        end = indexAt + FolderIndexSize;
      } else {
        found.Size = field32(FileSizeField);
        found.Check = bytes.U16(at + FileCheck);
        found.Packing = CompressAt(bytes, at + FileCompress);
        found.Volume = field32(FileLocation);
        found.Offset = field32(FileLocation + 4);
        if (hasTags) {
          std::optional<std::size_t> tagsEnd = ReadTags(bytes, end, found.Name);
          if (!tagsEnd) return std::nullopt;
          end = *tagsEnd;
        }
      }
      found.Length = end - at;
      return found;
    }
    default:
      return std::nullopt;
  }
}

// Packed bytes read through a function of the file's offsets, up to an end.
class ReadInput final : public decode::PackedInput {
 public:
  using ReadAt = std::function<std::size_t(std::int64_t, std::uint8_t*, std::size_t)>;
  ReadInput(ReadAt read, std::int64_t offset, std::int64_t end)
      : read_(std::move(read)), at_(offset), end_(end) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    if (at_ >= end_) return 0;
    count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), end_ - at_));
    std::size_t got = read_(at_, buffer, count);
    at_ += static_cast<std::int64_t>(got);
    if (got < count) at_ = end_;
    return got;
  }

 private:
  ReadAt read_;
  std::int64_t at_;
  std::int64_t end_;
};

class VectorSink final : public decode::Sink {
 public:
  explicit VectorSink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return true;
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

// What the decoding of the central directory gives: its bytes, as many as
// decoded, and how it ended.
struct LoadedDirectory {
  std::vector<std::uint8_t> Bytes;
  WalkEnd End = WalkEnd::Complete;
  bool Oversized = false;
  bool CheckDiffers = false;
};

// The directory whose packing header (CompressSize bytes) head holds and
// whose packed bytes lie from offset to end (the archive's end; the
// directory's own length, where it keeps one, ends it sooner).
LoadedDirectory DecodeDirectory(const ReadInput::ReadAt& read, const ByteReader& packing,
                                std::int64_t offset, std::int64_t end, std::uint16_t check) {
  LoadedDirectory loaded;
  const Compress compress = CompressAt(packing, 0);
  if (compress.Master != NoMaster) {
    loaded.End = WalkEnd::DamagedHeader;
    return loaded;
  }
  if (compress.Length != 0) end = std::min(end, offset + std::int64_t{compress.Length});
  ReadInput in(read, offset, end);
  VectorSink sink(loaded.Bytes);
  decode::Limits limits;
  decode::Output out(sink, MaxDirectoryBytes + 1,
                     static_cast<std::uint64_t>(std::max<std::int64_t>(end - offset, 0)), limits);
  decode::Outcome outcome = decode::DecodeUc2(in, {}, false, out);
  if (loaded.Bytes.size() > MaxDirectoryBytes) {
    loaded.Bytes.clear();
    loaded.Oversized = true;
    return loaded;
  }
  switch (outcome.result) {
    case decode::Result::Ok: {
      decode::Uc2Check sum;
      sum.Update(loaded.Bytes);
      loaded.CheckDiffers = sum.Value() != check;
      break;
    }
    case decode::Result::CutShort:
      loaded.End = WalkEnd::CutShort;
      break;
    case decode::Result::OverLimit:
      loaded.Bytes.clear();
      loaded.Oversized = true;
      break;
    default:
      loaded.End = WalkEnd::DamagedHeader;
      break;
  }
  return loaded;
}

// Where the file's archive body ends: after the file header and the length
// it gives, or at the file's end.
std::int64_t BodyEnd(const ByteReader& head, std::int64_t fileSize) {
  return std::min(std::int64_t{FileHeaderSize} + head.U32(ArchiveLength), fileSize);
}

// --- The decoding of the members -------------------------------------------

constexpr std::string_view SuperMasterText =
    "packed against UC2's SuperMaster, the dictionary built into UC2 itself";

// Decodes the members of one archive. It reads the central directory again
// from the archive's bytes for the masters (which the walk does not list)
// and keeps each master it has decoded for the members after.
class Uc2Decoding final : public MemberDecoding {
 public:
  static std::unique_ptr<MemberDecoding> Make() { return std::make_unique<Uc2Decoding>(); }

  decode::Outcome Decode(const ArchiveEntry& entry, ArchiveBytes& bytes, decode::Sink& sink,
                         const decode::Limits& limits) override {
    if (entry.Directory) return {};
    if (entry.DataOffset < 0)
      return {decode::Result::Unsupported, "the member lies in another volume", 0};
    if (!KnownMethod(entry.MethodCode))
      return {decode::Result::Unsupported, "UC2 method " + std::to_string(entry.MethodCode), 0};
    if (!loaded_) Load(bytes);
    std::vector<std::uint8_t> none;
    const std::vector<std::uint8_t>* master = &none;
    decode::Outcome refusal = Master(entry.MethodFlags, bytes, limits, 0, master);
    if (refusal.result != decode::Result::Ok) return refusal;
    RangeInput packed(bytes, entry.DataOffset, entry.PackedBytes);
    return decode::DecodeUc2Member(packed, *master, static_cast<std::uint64_t>(entry.OrigSize),
                                   static_cast<std::uint64_t>(entry.PackedBytes),
                                   static_cast<std::uint16_t>(entry.Crc.Value), sink, limits);
  }

 private:
  struct Known {
    Record Info;
    bool Decoded = false;
    std::vector<std::uint8_t> Bytes;
  };

  void Load(ArchiveBytes& bytes) {
    loaded_ = true;
    masters_.clear();
    auto read = [&bytes](std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
      return bytes.ReadAt(offset, buffer, count);
    };
    std::array<std::uint8_t, HeadSize> headBytes{};
    read(0, headBytes.data(), headBytes.size());
    ByteReader head(headBytes.data(), headBytes.size());
    if (!IsFileHeader(head) || head.U32(DirectoryVolume) != OnlyVolume) return;
    const std::int64_t at = head.U32(DirectoryOffset);
    std::array<std::uint8_t, CompressSize> packing{};
    if (read(at, packing.data(), packing.size()) < packing.size()) return;
    LoadedDirectory directory = DecodeDirectory(
        read, ByteReader(packing.data(), packing.size()), at + std::int64_t{CompressSize},
        BodyEnd(head, bytes.Size()), head.U16(DirectoryCheck));
    ByteReader records(directory.Bytes.data(), directory.Bytes.size());
    for (std::size_t next = 0;;) {
      std::optional<Record> record = ReadRecord(records, next);
      if (!record || record->Type == EndRecord) break;
      next += record->Length;
      if (record->Type == MasterRecord) masters_[record->Index].Info = *record;
    }
  }

  // The decoded master of that number into master; Ok, or why the member
  // that needs it is not decoded.
  decode::Outcome Master(std::uint32_t number, ArchiveBytes& bytes, const decode::Limits& limits,
                         int depth, const std::vector<std::uint8_t>*& master) {
    if (number == NoMaster) return {};
    if (number == SuperMaster || number == SuperMasterMark)
      return {decode::Result::Unsupported, std::string(SuperMasterText), 0};
    auto found = masters_.find(number);
    if (found == masters_.end())
      return {decode::Result::Damaged, "its master is not in the archive's directory", 0};
    if (depth >= MaxMasterDepth)
      return {decode::Result::Damaged, "its masters lead back to one another", 0};
    Known& known = found->second;
    if (!known.Decoded) {
      const Record& info = known.Info;
      if (info.Volume != OnlyVolume)
        return {decode::Result::Unsupported, "its master lies in another volume", 0};
      const std::vector<std::uint8_t>* parent = nullptr;
      decode::Outcome refusal = Master(info.Packing.Master, bytes, limits, depth + 1, parent);
      std::vector<std::uint8_t> none;
      if (refusal.result != decode::Result::Ok) {
        if (refusal.result == decode::Result::Unsupported)
          refusal.detail = "its master is " + refusal.detail;
        return refusal;
      }
      std::vector<std::uint8_t> made;
      VectorSink sink(made);
      decode::Output out(sink, info.Size, info.Packing.Length, limits);
      RangeInput packed(bytes, info.Offset, info.Packing.Length);
      decode::Outcome outcome =
          decode::DecodeUc2(packed, parent != nullptr ? *parent : none, true, out);
      if (outcome.result != decode::Result::Ok) {
        outcome.detail = "its master: " + outcome.detail;
        outcome.written = 0;
        return outcome;
      }
      // The map's nodes stay where they are as it grows.
      known.Bytes = std::move(made);
      known.Decoded = true;
    }
    master = &known.Bytes;
    return {};
  }

  bool loaded_ = false;
  std::unordered_map<std::uint32_t, Known> masters_;
};

}  // namespace

constexpr ReaderKind Uc2Reader::Kind{
    .Name = "uc2",
    .Words = "UltraCompressor II archive",
    .Title = "UC2",
    .ShortName = "UC2",
    .LongName = "UltraCompressor II",
    .UnpackerRow = 0,
    .MinHeaderSize = CompressSize,
    .SmallestMember = 1,
    .Extensions = {"UC2"},
    .Make = MakeReader<Uc2Reader>,
    .MayBe = &Uc2Reader::MayBe,
    .Decoding = &Uc2Decoding::Make,
    .CrcOfDecodedBytes = false,
};

Uc2Reader::Uc2Reader() {
  SetKind(Kind);
  // The directory at the end is the archive's end.
  HasEndMark = true;
}

bool Uc2Reader::MayBe(DetectHead head, std::uint16_t) {
  return std::equal(Signature.begin(), Signature.end(), head.begin());
}

bool Uc2Reader::Recognize(DetectHead head, std::uint16_t count) {
  Position = 0;
  return count >= ArchiveLengthCheck + 4 && IsFileHeader(ByteReader(head));
}

void Uc2Reader::FirstEntry() {
  StartWalk();
  directory_.clear();
  folders_.clear();
  next_ = 0;
  listed_ = 0;
  directoryEnd_.reset();
  // A directory record packs into a byte or more.
  mostMembers_ = std::max<std::int64_t>(FileSize(), 0);
  ReadDirectory();
  NextEntry();
}

void Uc2Reader::ReadDirectory() {
  std::array<std::uint8_t, HeadSize> headBytes{};
  std::size_t got = ReadHeader(Position, headBytes.data(), headBytes.size());
  if (got < HeadSize) {
    // Fewer bytes than a step's least the walk's own rules call cut short.
    if (got >= MinHeaderSize) directoryEnd_ = WalkEnd::CutShort;
    return;
  }
  ByteReader head(headBytes.data(), headBytes.size());
  if (head.U32(DirectoryVolume) != OnlyVolume) {
    // The directory is in the set's last volume.
    Traits.MultiVolume = true;
    Traits.MissingHeaders = true;
    directoryEnd_ = WalkEnd::Complete;
    return;
  }
  const std::int64_t at = head.U32(DirectoryOffset);
  if (!MoveTo(at, HeadSize)) return;
  std::array<std::uint8_t, CompressSize> packing{};
  if (ReadHeader(at, packing.data(), packing.size()) < packing.size()) return;
  LoadedDirectory loaded =
      DecodeDirectory([this](std::int64_t offset, std::uint8_t* buffer,
                             std::size_t count) { return ReadBytes(offset, buffer, count); },
                      ByteReader(packing.data(), packing.size()), at + std::int64_t{CompressSize},
                      BodyEnd(head, FileSize()), head.U16(DirectoryCheck));
  directory_ = std::move(loaded.Bytes);
  directoryEnd_ = loaded.End;
  Traits.OversizedHeaders = loaded.Oversized;
  if (loaded.CheckDiffers) NoteDamage();
}

std::string Uc2Reader::PathIn(std::uint32_t parent, std::string_view name) {
  std::string path(name);
  // Each directory is listed before what it holds: a parent the walk has
  // not met, or a chain deeper than a path holds, is damage.
  for (int depth = 0; parent != 0; ++depth) {
    auto found = folders_.find(parent);
    if (found == folders_.end() || depth > static_cast<int>(MaxNameSize) ||
        path.size() > MaxNameSize) {
      NoteDamage();
      break;
    }
    path = found->second.Name + "\\" + path;
    parent = found->second.Parent;
  }
  return path;
}

void Uc2Reader::NextEntry() {
  ByteReader records(directory_.data(), directory_.size());
  while (true) {
    std::optional<Record> record = ReadRecord(records, next_);
    if (!record) {
      // Where the directory decoded whole, a record that runs past it (or
      // of no type of UC2's) is damage; else the decoding's end is the
      // walk's.
      std::vector<std::uint8_t>().swap(directory_);
      // The head or the directory's packing not read: the walk's own rules
      // tell why.
      if (!directoryEnd_) return EndWalk();
      if (*directoryEnd_ == WalkEnd::Complete && !Traits.OversizedHeaders && !Traits.MissingHeaders)
        return EndWalk(WalkEnd::DamagedHeader);
      return EndWalk(*directoryEnd_);
    }
    next_ += record->Length;
    if (record->Type == EndRecord) {
      std::vector<std::uint8_t>().swap(directory_);
      return EndWalk(directoryEnd_.value_or(WalkEnd::Complete));
    }
    if (record->Type == MasterRecord) continue;
    if (listed_ >= mostMembers_) return EndWalk(WalkEnd::StepBound);
    ++listed_;
    const bool isFolder = record->Type == DirectoryRecord;
    std::string path = PathIn(record->Parent, record->Name);
    if (isFolder) folders_[record->Index] = {record->Parent, record->Name};
    if (record->Parent != 0) HasPaths = true;
    if (Quiet) return;
    if (isFolder) path += '\\';
    Entry.SetPath(path);
    Entry.SetDosStamp(record->Stamp);
    Entry.Encrypted = false;
    Entry.Security = SecurityMark::None;
    Entry.Deleted = false;
    Entry.Directory = isFolder;
    Entry.ContinuedFrom = false;
    Entry.ContinuedInto = false;
    Entry.Solid = false;
    if (isFolder) {
      Entry.OrigSize = 0;
      Entry.CompSize = 0;
      Entry.MethodCode = 0;
      Entry.Method = "Directory ";
      Entry.SetNoCrc();
      Entry.DataOffset = -1;
      Entry.PackedBytes = 0;
      Entry.MethodFlags = 0;
    } else {
      Entry.OrigSize = record->Size;
      Entry.CompSize = record->Packing.Length;
      Entry.MethodCode = record->Packing.Method;
      Entry.Method = MethodName(record->Packing.Method);
      Entry.SetCrc16(record->Check);
      Entry.PackedBytes = record->Packing.Length;
      Entry.MethodFlags = record->Packing.Master;
      if (record->Volume == OnlyVolume) {
        Entry.DataOffset = record->Offset;
      } else {
        Traits.MultiVolume = true;
        Entry.DataOffset = -1;
      }
    }
    return;
  }
}

void Uc2Reader::Summarize() {
  QuietWalk(WalkExtent::WholeArchive);
}

}  // namespace sb
