#include "archive/zip_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "archive/archive_routines.h"
#include "archive/reader_kind.h"
#include "common/byte_pairs.h"
#include "common/cp437.h"
#include "common/helpers.h"
#include "decode/zip_decode.h"

namespace sb {

namespace {

// Every step reads a signature and the 42 bytes after it.
constexpr std::size_t RecordSize = 46;
constexpr std::size_t LocalHeaderSize = 30;
constexpr std::size_t EndRecordSize = 22;
constexpr std::size_t NameArea = 256;

// The fields of a local header (30 bytes, then the name and the extra
// field). The date follows the time: the two read as one DOS stamp.
constexpr std::size_t LocalVersionAt = 4;
constexpr std::size_t LocalFlagsAt = 6;
constexpr std::size_t LocalMethodAt = 8;
constexpr std::size_t LocalStampAt = 10;
constexpr std::size_t LocalCrcAt = 14;
constexpr std::size_t LocalCompSizeAt = 18;
constexpr std::size_t LocalOrigSizeAt = 22;
constexpr std::size_t LocalNameLengthAt = 26;
constexpr std::size_t LocalExtraLengthAt = 28;
// The fields of a central directory record (46 bytes, then the name, the
// extra field and the comment).
constexpr std::size_t CentralMadeByAt = 4;   // "version made by": its high byte the host
constexpr std::size_t CentralVersionAt = 6;  // "version needed"
constexpr std::size_t CentralFlagsAt = 8;
constexpr std::size_t CentralMethodAt = 10;
constexpr std::size_t CentralStampAt = 12;
constexpr std::size_t CentralCrcAt = 16;
constexpr std::size_t CentralCompSizeAt = 20;
constexpr std::size_t CentralOrigSizeAt = 24;
constexpr std::size_t CentralNameLengthAt = 28;
constexpr std::size_t CentralExtraLengthAt = 30;
constexpr std::size_t CentralCommentLengthAt = 32;
constexpr std::size_t CentralExternalAttributesAt = 38;
constexpr std::size_t CentralLocalOffsetAt = 42;
// The fields of the end record (22 bytes, then the comment) and of the
// ZIP64 end record (56 bytes) that overflowing ones stand in.
constexpr std::size_t EndCountAt = 10;  // the records of the whole directory
constexpr std::size_t EndDirectorySizeAt = 12;
constexpr std::size_t EndDirectoryOffsetAt = 16;
constexpr std::size_t Zip64EndCountAt = 32;
constexpr std::size_t Zip64EndDirectorySizeAt = 40;
constexpr std::size_t Zip64EndDirectoryOffsetAt = 48;
// An extra field is a run of blocks: an ID, the size of the data after it.
constexpr std::size_t ExtraIdAt = 0;
constexpr std::size_t ExtraSizeAt = 2;
constexpr std::size_t ExtraBlockHeader = 4;
// A Unicode path block's data: its version, the CRC-32 of the name field
// it stands for, then the name.
constexpr std::size_t UnicodePathVersionAt = 0;
constexpr std::size_t UnicodePathCrcAt = 1;
constexpr std::size_t UnicodePathNameAt = 5;
// A data descriptor is read with the header signature that may follow it:
// a signature, the CRC and two 64-bit sizes, then the next four bytes.
constexpr std::size_t DescriptorReadSize = 28;
constexpr std::size_t DescriptorCrcAndNarrowSizes = 12;
constexpr std::size_t DescriptorCrcAndWideSizes = 20;
constexpr std::int64_t DescriptorSignatureSize = 4;

// The directory is read in blocks of this size; the local headers that it
// names close together, with one read as far as HeldSpan, as long as no
// more than HeldGap bytes lie between one header's fields and the next
// header. A read that copies a few KiB more costs less than a call more,
// and a span of 16 KiB holds some 350 headers of empty members already.
// A local header's name and extra field are taken to be the directory's,
// with HeaderSlack bytes more for the extra blocks that only the local
// header carries (Info-ZIP's times hold more there).
constexpr std::size_t DirectoryBlockSize = 64 * 1024;
constexpr std::size_t HeldSpan = 16 * 1024;
constexpr std::int64_t HeldGap = 2048;
constexpr std::int64_t HeaderSlack = 64;

struct LaterMethod {
  std::uint16_t code;
  std::string_view text;
};
constexpr LaterMethod LaterMethods[] = {{9, "Deflate64 "},  {12, "BZip2     "}, {14, "LZMA      "},
                                        {93, "Zstandard "}, {95, "XZ        "}, {98, "PPMd      "},
                                        {99, "AES       "}};

constexpr std::uint32_t LocalSignature = 0x04034B50;
constexpr std::string_view LocalMark("PK\x03\x04", 4);  // the same, as it starts the header
constexpr std::uint32_t CentralSignature = 0x02014B50;
constexpr std::uint32_t EndSignature = 0x06054B50;
constexpr std::uint32_t DescriptorSignature = 0x08074B50;
constexpr std::uint32_t Zip64EndSignature = 0x06064B50;
constexpr std::uint32_t Zip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t DirectorySignatureSignature = 0x05054B50;  // closes a signed directory
constexpr std::size_t Zip64EndSize = 56;
constexpr std::size_t Zip64LocatorSize = 20;
constexpr std::int64_t Zip64Mark = 0xFFFFFFFF;
constexpr std::uint16_t Zip64ExtraId = 0x0001;
constexpr std::uint16_t AuthenticityId = 7;
constexpr std::uint16_t EncryptedFlag = 0x0001;   // general-purpose bit 0
constexpr std::uint16_t DescriptorFlag = 0x0008;  // bit 3: sizes and CRC after the data
constexpr std::uint16_t Utf8NameFlag = 0x0800;    // bit 11
constexpr std::uint16_t UnicodePathId = 0x7075;

std::uint64_t U64(const ByteReader& bytes, std::size_t offset) {
  return std::uint64_t{bytes.U32(offset)} | (std::uint64_t{bytes.U32(offset + 4)} << 32);
}

// A 64-bit size as the listing holds it: beyond what a signed 64-bit number
// holds, it is damage.
std::int64_t Size64(std::uint64_t value) {
  return static_cast<std::int64_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
}

// The offset length bytes after at. A hostile 64-bit size leaves it beyond
// every file instead of wrapping round to an offset before at.
std::int64_t OffsetAfter(std::int64_t at, std::int64_t length) {
  std::int64_t sum = 0;
  return __builtin_add_overflow(at, length, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

// The ZIP64 extra block (ID 1) of an extra field holds, in this order, the
// uncompressed size, the compressed size and the local header's offset, each
// in 64 bits and each only where the record's 32-bit field is FFFFFFFFh.
bool ReadZip64Sizes(const ByteReader& extra, std::int64_t& origSize, std::int64_t& compSize,
                    std::int64_t* localOffset) {
  for (std::size_t at = 0; extra.Has(at, ExtraBlockHeader);) {
    std::uint16_t id = extra.U16(at + ExtraIdAt);
    std::size_t size = extra.U16(at + ExtraSizeAt);
    std::size_t data = at + ExtraBlockHeader;
    at = data + size;
    if (id != Zip64ExtraId) continue;
    std::size_t field = data;
    auto take = [&](std::int64_t& value) {
      if (value != Zip64Mark || field + 8 > data + size || !extra.Has(field, 8)) return;
      value = Size64(U64(extra, field));
      field += 8;
    };
    take(origSize);
    take(compSize);
    if (localOffset) take(*localOffset);
    return true;
  }
  return false;
}

// The name in a Unicode path block (7075h) of an extra field. It counts only
// in version 1 and when its CRC-32 is that of the header's name field, which
// it stands for: a program that renamed the member without knowing the block
// left a CRC of the old name.
std::optional<std::string> UnicodePath(const ByteReader& extra,
                                       std::span<const std::uint8_t> nameField) {
  for (std::size_t at = 0; extra.Has(at, ExtraBlockHeader);) {
    std::uint16_t id = extra.U16(at + ExtraIdAt);
    std::size_t size = extra.U16(at + ExtraSizeAt);
    std::size_t data = at + ExtraBlockHeader;
    at = data + size;
    if (id != UnicodePathId || size < UnicodePathNameAt || !extra.Has(data, size)) continue;
    if (extra.U8(data + UnicodePathVersionAt) != 1 ||
        extra.U32(data + UnicodePathCrcAt) != Crc32(nameField))
      return std::nullopt;
    return extra.Bytes(data + UnicodePathNameAt, size - UnicodePathNameAt);
  }
  return std::nullopt;
}

// The characters of a UTF-8 name up to its first zero byte, as many as Name
// holds; nothing when the name is no valid UTF-8.
std::optional<std::u32string> Utf8NameCharacters(std::string_view bytes) {
  std::optional<std::u32string> characters = DecodeUtf8(bytes.substr(0, bytes.find('\0')));
  constexpr std::size_t MaxName = decltype(ArchiveEntry::Name)::MaxLength;
  if (characters && characters->size() > MaxName) characters->resize(MaxName);
  return characters;
}

// A member's name from its header's name field, general-purpose flags and
// extra field. The name is UTF-8 when a Unicode path block counts (its name
// then stands in place of the name field) or when bit 11 is set; else it is
// the name field in code page 437 as ever. A UTF-8 name that is no valid
// UTF-8 does not count either: the name field is then shown in code page 437,
// as without the mark, so that no invalid UTF-8 reaches a terminal.
void ReadName(std::span<const std::uint8_t> nameField, std::uint16_t flags, const ByteReader& extra,
              std::string& text, std::string& utf8) {
  // The name field's first NameArea bytes as ZeroTerminatedText reads them:
  // up to the first zero byte, at most 254.
  std::size_t length = std::min<std::size_t>(nameField.size(), NameArea - 2);
  const void* zero = length > 0 ? std::memchr(nameField.data(), 0, length) : nullptr;
  if (zero != nullptr)
    length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - nameField.data());
  text.assign(reinterpret_cast<const char*>(nameField.data()), length);
  utf8.clear();
  std::optional<std::u32string> characters;
  if (std::optional<std::string> path = UnicodePath(extra, nameField))
    characters = Utf8NameCharacters(*path);
  if (!characters && (flags & Utf8NameFlag)) {
    characters = Utf8NameCharacters(
        std::string_view(reinterpret_cast<const char*>(nameField.data()), nameField.size()));
  }
  if (!characters || characters->empty()) return;
  text.clear();
  for (char32_t c : *characters) {
    text += Cp437Byte(c);
    AppendUtf8(utf8, c);
  }
}

// The version text of a central directory record's "version needed".
std::string VersionText(std::uint16_t word);

// The "version needed" word holds the version in its low byte and the host
// system that wrote the member (3 for Unix) in its high byte.
std::uint16_t VersionNeeded(std::uint16_t word) {
  return word & 0xFF;
}

std::string VersionText(std::uint16_t word) {
  std::string version = "PK(un)zip " + ZeroPadded(VersionNeeded(word), 2);
  version.insert(version.size() - 1, ".");
  return version;
}

// A central record's "version made by" names the writer's host in its
// high byte; a Unix host (3) keeps the file's st_mode in the high 16 bits
// of the external attributes, where a link or a device shows.
EntryType CentralEntryType(const ByteReader& record) {
  constexpr std::uint8_t UnixHost = 3;
  if ((record.U16(CentralMadeByAt) >> 8) != UnixHost) return EntryType::File;
  return EntryTypeOfMode(record.U32(CentralExternalAttributesAt) >> 16);
}

}  // namespace

std::string_view ZipMethodText(std::uint16_t code) {
  if (auto entry = ZipMethods.Find(code)) return *entry;
  for (const LaterMethod& later : LaterMethods)
    if (later.code == code) return later.text;
  return UnknownMethod;
}

namespace {

// Where the last end record's signature starts that an end record could
// start at (22 bytes before the end at the latest). Every file that is no
// ZIP is searched so, to its last 64 KiB: the search goes by the
// signature's last two bytes, 05h 06h, which text never holds and programs
// and images seldom hold together, and only a candidate is read as a word.
std::optional<std::size_t> LastEndSignature(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < EndRecordSize) return std::nullopt;
  constexpr std::size_t Probe = 2;
  constexpr BytePair Pair{(EndSignature >> (8 * Probe)) & 0xFF,
                          (EndSignature >> (8 * (Probe + 1))) & 0xFF, 1};
  ByteReader words(bytes.data(), bytes.size());
  // The candidates start before room; their third bytes lie Probe further.
  std::size_t room = bytes.size() - EndRecordSize + 1;
  while (room > 0) {
    std::optional<std::size_t> found = FindLastPair(bytes, Probe, room + Probe, Pair);
    if (!found) return std::nullopt;
    std::size_t at = *found - Probe;
    if (words.U32(at) == EndSignature) return at;
    room = at;
  }
  return std::nullopt;
}

// Whether an end record's signature starts anywhere an end record could.
bool HasEndSignature(std::span<const std::uint8_t> file) {
  return LastEndSignature(file).has_value();
}

// A member's decoding. Where the walk listed it from the central directory,
// its data lies after the local header's name and extra field, whose
// lengths may differ from the directory's: they are read here, for the
// member being tested only.
class ZipDecoding final : public MemberDecoding {
 public:
  decode::Outcome Decode(const ArchiveEntry& entry, ArchiveBytes& bytes, decode::Sink& sink,
                         const decode::Limits& limits) override {
    std::int64_t offset = entry.DataOffset;
    if (offset < 0) return {decode::Result::Unsupported, "the member's data is not located", 0};
    if (entry.MethodFlags & ZipReader::AtLocalHeader) {
      std::array<std::uint8_t, LocalHeaderSize> header{};
      ByteReader local(header.data(), header.size());
      if (bytes.ReadAt(offset, header.data(), header.size()) < header.size() ||
          local.U32(0) != LocalSignature)
        return {decode::Result::Damaged, "no local header where the central directory puts it", 0};
      offset = OffsetAfter(offset, LocalHeaderSize + std::int64_t{local.U16(LocalNameLengthAt)} +
                                       local.U16(LocalExtraLengthAt));
    }
    RangeInput packed(bytes, offset, entry.PackedBytes);
    return decode::DecodeZipMember(
        entry.MethodCode, static_cast<std::uint16_t>(entry.MethodFlags & 0xFFFF), packed,
        static_cast<std::uint64_t>(entry.OrigSize), static_cast<std::uint64_t>(entry.PackedBytes),
        entry.Crc.Value, sink, limits);
  }
  static std::unique_ptr<MemberDecoding> Make() { return std::make_unique<ZipDecoding>(); }
};

}  // namespace

constexpr ReaderKind ZipReader::Kind{
    .Name = "zip",
    .Words = "ZIP archive",
    .Title = "ZIP",
    .ShortName = "ZIP2",
    .LongName = "PK(un)zip",
    .UnpackerRow = 7,
    .MinHeaderSize = LocalHeaderSize,
    .SmallestMember = LocalHeaderSize,
    .Extensions = {"ZIP"},
    .Make = MakeReader<ZipReader>,
    .MayBe = &ZipReader::MayBe,
    .Decoding = &ZipDecoding::Make,
};

ZipReader::ZipReader() {
  SetKind(Kind);
  HasEndMark = true;
}

bool ZipReader::MayBe(DetectHead head, std::uint16_t count) {
  // A file that ended inside the buffer and is none of the self-extractors,
  // with no end record's signature in it, is no ZIP: most files are told so
  // without the reader.
  return count >= DetectBufferSize || StartsWithMZ(head) || StartsWithSignature(head, LocalMark) ||
         HasEndSignature(head.first(count));
}

bool ZipReader::Recognize(DetectHead head, std::uint16_t count) {
  if (StartsWithMZ(head)) {
    if (auto found = FindSignature(head, LocalMark, 14000, 16000)) {
      SelfExtracting = true;
      Position = static_cast<std::int32_t>(*found);
      return true;
    }
  }
  Position = 0;
  if (StartsWithSignature(head, LocalMark)) return true;
  // Self-extractors with stubs of other sizes, archives with data in front
  // and empty archives end in a central directory all the same. A file that
  // the head holds whole and that has no end record's signature in it has
  // none: most files that are no ZIP are told so without a copy of them.
  if (FileSize() == count && !HasEndSignature(head.first(count))) return false;
  const std::optional<Directory>& directory = DirectoryOfFile();
  if (!directory || directory->Start > std::numeric_limits<std::int32_t>::max()) return false;
  SelfExtracting = StartsWithMZ(head);
  Position = static_cast<std::int32_t>(directory->Start);
  // Where the first record's local header is found, the walk starts there.
  if (directory->Count > 0) {
    if (auto record = ReadCentral(directory->Start, directory->Shift)) {
      std::array<std::uint8_t, 4> mark{};
      ReadBytes(record->LocalOffset, mark.data(), mark.size());
      if (record->LocalOffset >= 0 && record->LocalOffset < directory->Start &&
          ByteReader(mark.data(), mark.size()).U32(0) == LocalSignature)
        Position = static_cast<std::int32_t>(record->LocalOffset);
    }
  }
  return true;
}

void ZipReader::FirstEntry() {
  StartWalk();
  highestVersion_ = 0;
  centralLoaded_ = false;
  centralFactsRead_ = false;
  fromDirectory_ = false;
  directory_.reset();
  directorySought_ = false;
  central_.clear();
  firstCentral_.reset();
  listed_.clear();
  centralUse_ = CentralUse::Undecided;
  alongside_ = {};
  walkStart_ = Position;
  localMembers_ = 0;
  if (!Quiet) ReadEndComment();
  ReadRecord(true);
}

void ZipReader::ReadEndComment() {
  std::int64_t size = FileSize();
  if (size < static_cast<std::int64_t>(EndRecordSize)) return;
  std::int64_t tailStart = std::max<std::int64_t>(0, size - EndRecordSize - 0xFFFF);
  auto tailLength = static_cast<std::size_t>(size - tailStart);
  std::span<const std::uint8_t> tail = ViewBytes(tailStart, tailLength);
  std::vector<std::uint8_t> copy;
  if (tail.empty()) {
    copy.resize(tailLength);
    tail =
        std::span<const std::uint8_t>(copy.data(), ReadBytes(tailStart, copy.data(), tailLength));
  }
  // The end record is the one whose comment ends the file; a signature
  // inside a comment (or a later one that does not fit) is passed over,
  // and without such a record the last signature's comment is taken as
  // far as the file holds it.
  ByteReader bytes(tail.data(), tail.size());
  std::optional<std::size_t> last;
  for (std::span<const std::uint8_t> search = tail;;) {
    std::optional<std::size_t> at = LastEndSignature(search);
    if (!at) break;
    if (!last) last = at;
    if (*at + EndRecordSize + bytes.U16(*at + 20) == tail.size()) {
      last = at;
      break;
    }
    search = tail.first(*at + EndRecordSize - 1);
  }
  if (!last) return;
  std::size_t from = *last + EndRecordSize;
  std::size_t length = bytes.U16(*last + 20);
  std::size_t held = std::min(length, tail.size() - from);
  KeepComment(std::string_view(reinterpret_cast<const char*>(tail.data()) + from, held), length);
}

void ZipReader::NextEntry() {
  if (fromDirectory_) return ListCentral();
  ReadRecord(false);
}

void ZipReader::Summarize() {
  QuietWalk(WalkExtent::WholeArchive);
  ShortName = highestVersion_ == 20 ? "ZIP2" : "ZIP1";
}

void ZipReader::ReadRecord(bool first) {
  if (centralUse_ == CentralUse::Alongside && !Holds(Position, RecordSize)) HoldLocalHeaders();
  std::array<std::uint8_t, RecordSize> bytes{};
  std::size_t got = ReadHeader(Position, bytes.data(), bytes.size());
  ByteReader header(bytes.data(), got);
  if (got < RecordSize) {
    // An archive without members is its end record alone.
    bool endRecord = first && got >= EndRecordSize && header.U32(0) == EndSignature;
    return endRecord ? EndWalk(WalkEnd::Complete) : EndWalk();
  }
  // Only the last two signature bytes tell the records apart.
  std::uint8_t kind3 = header.U8(2);
  std::uint8_t kind4 = header.U8(3);
  if (kind3 == 3 && kind4 == 4) return ReadMember(header);
  if (kind3 == 1 && kind4 == 2) {
    if (!first) ReadCentralRecord(header);
    // A directory that names members the local headers did not lead to
    // lists them.
    if (first || HasUnlistedMembers()) {
      fromDirectory_ = true;
      return ListCentral();
    }
    // A directory without its end record was cut short.
    return directory_ ? EndWalk() : EndWalk(WalkEnd::CutShort);
  }
  if (first && kind3 == 5 && kind4 == 6) return EndWalk();
  ContinueFromDirectory();
}

bool ZipReader::HasUnlistedMembers() {
  if (centralUse_ == CentralUse::Undecided) DecideCentralUse();
  if (centralUse_ == CentralUse::Alongside) {
    FollowDirectoryTo(std::numeric_limits<std::int64_t>::max());
    return alongside_.Unlisted;
  }
  if (!centralLoaded_) LoadCentralDirectory();
  for (const auto& [offset, record] : central_)
    if (!listed_.contains(offset)) return true;
  return false;
}

void ZipReader::ContinueFromDirectory() {
  if (!fromDirectory_ && HasUnlistedMembers() && MoveTo(directory_->Start, 1)) {
    fromDirectory_ = true;
    return ListCentral();
  }
  // What the local walk met is no header; only a directory that names no
  // further member makes that the archive's end.
  EndWalk(directory_ ? WalkEnd::Complete : WalkEnd::DamagedHeader);
}

void ZipReader::ListCentral() {
  if (centralUse_ != CentralUse::Loaded) LoadInstead();
  if (!centralLoaded_) LoadCentralDirectory();
  for (;;) {
    std::array<std::uint8_t, RecordSize> bytes{};
    std::size_t got = ReadHeader(Position, bytes.data(), bytes.size());
    std::uint32_t signature = ByteReader(bytes.data(), got).U32(0);
    if (got < RecordSize || signature != CentralSignature) {
      // The directory ends in its end record (a ZIP64 one, or a signature
      // record, in front of it).
      bool closed = signature == EndSignature || signature == Zip64EndSignature ||
                    signature == DirectorySignatureSignature;
      return EndWithCentralFacts(closed             ? WalkEnd::Complete
                                 : got < RecordSize ? std::optional<WalkEnd>()
                                                    : WalkEnd::DamagedHeader);
    }
    std::optional<CentralRecord> record = ReadCentral(Position, directory_ ? directory_->Shift : 0);
    if (!record) return EndWithCentralFacts();
    bool listed = !listed_.insert(record->LocalOffset).second;
    MoveTo(std::int64_t{Position} + record->Length, RecordSize);
    if (listed) continue;
    if (!Quiet) {
      FillEntry(record->Name, record->Utf8Name, record->Flags, record->OrigSize, record->CompSize,
                record->Method, record->Crc, record->Stamp);
      // The data starts after the local header's name and extra field, which
      // only a test reads: the listing reads no local header.
      Entry.DataOffset = record->LocalOffset;
      Entry.MethodFlags |= AtLocalHeader;
      Entry.Type = record->Type;
    }
    highestVersion_ = std::max(highestVersion_, VersionNeeded(record->VersionNeeded));
    return;
  }
}

void ZipReader::EndWithCentralFacts(std::optional<WalkEnd> reason) {
  if (!centralFactsRead_ && firstCentral_) {
    centralFactsRead_ = true;
    LongName = VersionText(firstCentral_->VersionNeeded);
    if (firstCentral_->FirstExtraId == AuthenticityId) Secured = true;
  }
  if (reason) {
    EndWalk(*reason);
  } else {
    EndWalk();
  }
}

void ZipReader::FillEntry(const std::string& name, const std::string& utf8Name, std::uint16_t flags,
                          std::int64_t origSize, std::int64_t compSize, std::uint16_t method,
                          std::uint32_t crc, std::uint32_t stamp) {
  // A name marked as UTF-8 (bit 11, or the Unicode path field) is stored as
  // such; the listing shows it in code page 437. Bit 0: encrypted.
  if (utf8Name.empty()) {
    Entry.SetPath(name);
  } else {
    Entry.SetPath(utf8Name, NameEncoding::Utf8);
    Entry.Name = name;
  }
  Entry.Utf8Name = utf8Name;
  Entry.Encrypted = (flags & EncryptedFlag) != 0;
  Entry.OrigSize = origSize;
  Entry.CompSize = compSize;
  Entry.MethodCode = method;
  Entry.Method = ZipMethodText(method);
  Entry.SetCrc32(crc);
  Entry.SetDosStamp(stamp);
  Entry.Security = Secured ? SecurityMark::Authenticity : SecurityMark::None;
  if (Entry.Name.view().find('/') != std::string_view::npos) HasPaths = true;
  // Where the data lies is the caller's to say. A name that ends in a slash
  // is a directory, whatever the host's attributes say.
  Entry.DataOffset = -1;
  Entry.PackedBytes = compSize;
  Entry.MethodFlags = flags;
  Entry.Directory = !name.empty() && name.back() == '/' && origSize == 0;
  Entry.ContinuedFrom = false;
  Entry.ContinuedInto = false;
  Entry.Solid = false;
}

void ZipReader::ReadMember(const ByteReader& header) {
  if (centralUse_ == CentralUse::Undecided) DecideCentralUse();
  if (centralUse_ == CentralUse::Alongside) {
    FollowDirectoryTo(Position);
    alongside_.LastListed = Position;
    alongside_.Record.reset();
    alongside_.RecordRead = false;
  }
  LocalMember member = ReadLocalMember(header, Position);
  if (!Quiet) {
    nameField_.resize(member.NameLength);
    if (!nameField_.empty()) ReadBytes(member.NameAt, nameField_.data(), nameField_.size());
    ReadName(nameField_, member.Flags, ByteReader(member.Extra.data(), member.Extra.size()),
             nameText_, nameUtf8_);
    FillEntry(nameText_, nameUtf8_, member.Flags, member.OrigSize, member.CompSize,
              header.U16(LocalMethodAt), member.Crc, header.U32(LocalStampAt));
    Entry.DataOffset = member.DataEnd;
    Entry.Type = CentralType(Position);
  }
  if (centralUse_ == CentralUse::Loaded) listed_.insert(Position);
  ++localMembers_;
  highestVersion_ = std::max(highestVersion_, VersionNeeded(header.U16(LocalVersionAt)));
  MoveTo(member.Next, member.DataEnd - Position);
}

ZipReader::LocalMember ZipReader::ReadLocalMember(const ByteReader& header, std::int64_t at) {
  LocalMember member;
  member.Flags = header.U16(LocalFlagsAt);
  member.Crc = header.U32(LocalCrcAt);
  member.CompSize = header.U32(LocalCompSizeAt);
  member.OrigSize = header.U32(LocalOrigSizeAt);
  member.NameLength = header.U16(LocalNameLengthAt);
  std::uint16_t extraLength = header.U16(LocalExtraLengthAt);
  member.NameAt = at + LocalHeaderSize;
  member.DataEnd = member.NameAt + member.NameLength + extraLength;

  // Sizes of FFFFFFFFh stand in the ZIP64 extra block.
  bool zip64 = false;
  extra_.resize(extraLength);
  member.Extra = extra_;
  if (extraLength > 0) ReadBytes(member.NameAt + member.NameLength, extra_.data(), extra_.size());
  if (member.CompSize == Zip64Mark || member.OrigSize == Zip64Mark) {
    zip64 = ReadZip64Sizes(ByteReader(member.Extra.data(), member.Extra.size()), member.OrigSize,
                           member.CompSize, nullptr);
    if (!zip64) {
      if (const CentralRecord* record = FindCentral(at)) {
        member.OrigSize = record->OrigSize;
        member.CompSize = record->CompSize;
        zip64 = true;
      }
    }
  }

  // Bit 3: the sizes and CRC follow the data, in a descriptor. Today's
  // streaming archivers write these; the central directory has the values.
  std::int64_t descriptorLength = 0;
  if (member.Flags & DescriptorFlag) {
    if (const CentralRecord* record = FindCentral(at)) {
      member.Crc = record->Crc;
      member.CompSize = record->CompSize;
      member.OrigSize = record->OrigSize;
      descriptorLength = DescriptorLength(OffsetAfter(member.DataEnd, member.CompSize), zip64);
    }
  }
  member.Next = OffsetAfter(OffsetAfter(member.DataEnd, member.CompSize), descriptorLength);
  return member;
}

void ZipReader::DecideCentralUse() {
  SeekDirectory();
  if (directory_ && directory_->Ordered) {
    centralUse_ = CentralUse::Alongside;
    alongside_ = {};
    alongside_.At = directory_->Start;
    ReadAlongsideOffset();
  } else {
    centralUse_ = CentralUse::Loaded;
  }
}

bool ZipReader::ReadAlongsideOffset() {
  Alongside& along = alongside_;
  if (along.Index >= directory_->Count) return false;
  // The directory was read whole when it was found; a record that no
  // longer reads ends it here all the same.
  std::span<const std::uint8_t> bytes =
      BlockBytes(directoryBlock_, along.At, RecordSize, directory_->End);
  if (bytes.size() < RecordSize) {
    along.Index = directory_->Count;
    return false;
  }
  ByteReader record(bytes);
  along.Offset = std::int64_t{record.U32(CentralLocalOffsetAt)} + directory_->Shift;
  along.Length = static_cast<std::int64_t>(RecordSize) + record.U16(CentralNameLengthAt) +
                 record.U16(CentralExtraLengthAt) + record.U16(CentralCommentLengthAt);
  along.Type = CentralEntryType(record);
  return true;
}

void ZipReader::FollowDirectoryTo(std::int64_t localOffset) {
  Alongside& along = alongside_;
  while (along.Index < directory_->Count && along.Offset < localOffset) {
    if (along.Offset != along.LastListed) along.Unlisted = true;
    along.At += along.Length;
    ++along.Index;
    ReadAlongsideOffset();
  }
}

void ZipReader::LoadInstead() {
  centralUse_ = CentralUse::Loaded;
  if (!centralLoaded_) LoadCentralDirectory();
  // The offsets the walk listed, walked again: the same headers and the
  // same directory give the same steps.
  std::int64_t at = walkStart_;
  for (std::uint64_t i = 0; i < localMembers_; ++i) {
    listed_.insert(at);
    std::array<std::uint8_t, RecordSize> bytes{};
    if (ReadBytes(at, bytes.data(), bytes.size()) < RecordSize) break;
    at = ReadLocalMember(ByteReader(bytes.data(), bytes.size()), at).Next;
  }
}

std::int64_t ZipReader::DescriptorLength(std::int64_t at, bool zip64) {
  // A signature (most writers), the CRC and the two sizes in 32 or, for a
  // ZIP64 member, 64 bits. What follows the descriptor tells the sizes'
  // width where both are possible.
  std::array<std::uint8_t, DescriptorReadSize> bytes{};
  ReadBytes(at, bytes.data(), bytes.size());
  ByteReader descriptor(bytes.data(), bytes.size());
  std::int64_t signature = descriptor.U32(0) == DescriptorSignature ? DescriptorSignatureSize : 0;
  std::int64_t narrow = signature + DescriptorCrcAndNarrowSizes;
  std::int64_t wide = signature + DescriptorCrcAndWideSizes;
  auto headerAt = [&](std::int64_t offset) {
    std::uint32_t mark = descriptor.U32(static_cast<std::size_t>(offset));
    return mark == LocalSignature || mark == CentralSignature;
  };
  if (zip64) return headerAt(narrow) && !headerAt(wide) ? narrow : wide;
  return !headerAt(narrow) && headerAt(wide) ? wide : narrow;
}

void ZipReader::ReadCentralRecord(const ByteReader& header) {
  centralFactsRead_ = true;
  LongName = VersionText(header.U16(CentralVersionAt));
  std::uint16_t nameLength = header.U16(CentralNameLengthAt);
  if (header.U16(CentralExtraLengthAt) > 0) {
    std::array<std::uint8_t, 2> id{};
    ReadBytes(std::int64_t{Position} + RecordSize + nameLength, id.data(), id.size());
    if (ByteReader(id.data(), id.size()).U16(0) == AuthenticityId) Secured = true;
  }
}

std::optional<ZipReader::CentralRecord> ZipReader::ReadCentral(std::int64_t at,
                                                               std::int64_t shift) {
  std::int64_t until = directory_ ? directory_->End : FileSize();
  std::span<const std::uint8_t> bytes = BlockBytes(directoryBlock_, at, RecordSize, until);
  if (bytes.size() < RecordSize) return std::nullopt;
  ByteReader fixed(bytes);
  if (fixed.U32(0) != CentralSignature) return std::nullopt;
  std::uint16_t nameLength = fixed.U16(CentralNameLengthAt);
  std::uint16_t extraLength = fixed.U16(CentralExtraLengthAt);
  CentralRecord record;
  record.Length = RecordSize + nameLength + extraLength + fixed.U16(CentralCommentLengthAt);
  record.VersionNeeded = fixed.U16(CentralVersionAt);
  record.Flags = fixed.U16(CentralFlagsAt);
  record.Method = fixed.U16(CentralMethodAt);
  record.Stamp = fixed.U32(CentralStampAt);
  record.Crc = fixed.U32(CentralCrcAt);
  record.CompSize = fixed.U32(CentralCompSizeAt);
  record.OrigSize = fixed.U32(CentralOrigSizeAt);
  record.Type = CentralEntryType(fixed);
  std::int64_t localOffset = fixed.U32(CentralLocalOffsetAt);
  // The name and the extra field, with zeros for what the file cuts off.
  std::size_t fieldsLength = std::size_t{nameLength} + extraLength;
  std::span<const std::uint8_t> fields;
  if (fieldsLength > 0) {
    fields = BlockBytes(directoryBlock_, at + static_cast<std::int64_t>(RecordSize), fieldsLength,
                        until);
  }
  std::vector<std::uint8_t> cut;
  if (fields.size() < fieldsLength) {
    cut.assign(fieldsLength, 0);
    if (!fields.empty()) std::memcpy(cut.data(), fields.data(), fields.size());
    fields = cut;
  }
  std::span<const std::uint8_t> nameField = fields.first(nameLength);
  ByteReader extra(fields.subspan(nameLength));
  if (extraLength > 0) {
    record.FirstExtraId = extra.U16(ExtraIdAt);
    ReadZip64Sizes(extra, record.OrigSize, record.CompSize, &localOffset);
  }
  ReadName(nameField, record.Flags, extra, record.Name, record.Utf8Name);
  record.LocalOffset = localOffset + shift;
  return record;
}

const ZipReader::CentralRecord* ZipReader::FindCentral(std::int64_t localOffset) {
  if (centralUse_ == CentralUse::Alongside) {
    // Asked only for the member being listed, which the directory has just
    // been followed to: its first record with that offset, if any.
    Alongside& along = alongside_;
    if (!along.RecordRead) {
      along.RecordRead = true;
      if (along.Index < directory_->Count && along.Offset == localOffset)
        along.Record = ReadCentral(along.At, directory_->Shift);
    }
    return along.Record ? &*along.Record : nullptr;
  }
  if (!centralLoaded_) LoadCentralDirectory();
  auto found = central_.find(localOffset);
  return found == central_.end() ? nullptr : &found->second;
}

EntryType ZipReader::CentralType(std::int64_t localOffset) {
  if (centralUse_ == CentralUse::Alongside) {
    // The directory has just been followed to the member being listed.
    const Alongside& along = alongside_;
    return along.Index < directory_->Count && along.Offset == localOffset ? along.Type
                                                                          : EntryType::File;
  }
  const CentralRecord* record = FindCentral(localOffset);
  return record != nullptr ? record->Type : EntryType::File;
}

std::optional<ZipReader::Directory> ZipReader::FindDirectory() {
  std::int64_t size = FileSize();
  if (size < static_cast<std::int64_t>(EndRecordSize)) return std::nullopt;
  // The end record lies within the last 22 + 65535 bytes (its comment).
  std::int64_t tailStart = std::max<std::int64_t>(0, size - EndRecordSize - 0xFFFF);
  auto tailLength = static_cast<std::size_t>(size - tailStart);
  // Mostly the examination's own tail, read once for every kind that looks
  // there; a copy only where it is not.
  std::span<const std::uint8_t> tail = ViewBytes(tailStart, tailLength);
  std::vector<std::uint8_t> copy;
  if (tail.empty()) {
    copy.resize(tailLength);
    tail =
        std::span<const std::uint8_t>(copy.data(), ReadBytes(tailStart, copy.data(), tailLength));
  }
  std::size_t got = tail.size();
  ByteReader end(tail.data(), got);
  // The last signature wins.
  std::optional<std::size_t> found = LastEndSignature(tail.first(got));
  std::int64_t at = found ? static_cast<std::int64_t>(*found) : -1;
  if (at < 0) return std::nullopt;
  std::size_t endAt = static_cast<std::size_t>(at);
  Directory directory;
  directory.End = tailStart + at;
  directory.Count = end.U16(endAt + EndCountAt);
  std::int64_t directorySize = end.U32(endAt + EndDirectorySizeAt);
  std::int64_t directoryOffset = end.U32(endAt + EndDirectoryOffsetAt);
  // A ZIP64 archive keeps the fields that overflow in the ZIP64 end record,
  // which lies in front of its locator, right before the end record.
  if (directory.Count == 0xFFFF || directorySize == Zip64Mark || directoryOffset == Zip64Mark) {
    std::int64_t recordAt = directory.End - Zip64LocatorSize - Zip64EndSize;
    std::array<std::uint8_t, Zip64EndSize + Zip64LocatorSize> bytes{};
    if (recordAt >= 0 && ReadBytes(recordAt, bytes.data(), bytes.size()) == bytes.size()) {
      ByteReader zip64(bytes.data(), bytes.size());
      if (zip64.U32(0) == Zip64EndSignature && zip64.U32(Zip64EndSize) == Zip64LocatorSignature) {
        directory.End = recordAt;
        directory.Count = U64(zip64, Zip64EndCountAt);
        directorySize = static_cast<std::int64_t>(std::min<std::uint64_t>(
            U64(zip64, Zip64EndDirectorySizeAt), static_cast<std::uint64_t>(size)));
        directoryOffset = static_cast<std::int64_t>(std::min<std::uint64_t>(
            U64(zip64, Zip64EndDirectoryOffsetAt), static_cast<std::uint64_t>(size)));
      }
    }
  }
  // A self-extractor's offsets may count from the archive's start rather
  // than the file's: where the directory really lies tells the difference.
  directory.Start = directory.End - directorySize;
  if (directory.Start < 0) return std::nullopt;
  directory.Shift = directory.Start - directoryOffset;
  // Every record the end record counts must be there.
  if (directory.Count > static_cast<std::uint64_t>(directorySize) / RecordSize) return std::nullopt;
  std::int64_t position = directory.Start;
  directory.Ordered = true;
  std::int64_t previous = std::numeric_limits<std::int64_t>::min();
  for (std::uint64_t i = 0; i < directory.Count; ++i) {
    std::span<const std::uint8_t> bytes =
        BlockBytes(directoryBlock_, position, RecordSize, directory.End);
    if (bytes.size() < RecordSize) return std::nullopt;
    ByteReader record(bytes);
    if (record.U32(0) != CentralSignature) return std::nullopt;
    position += RecordSize + record.U16(CentralNameLengthAt) + record.U16(CentralExtraLengthAt) +
                record.U16(CentralCommentLengthAt);
    if (position > directory.End) return std::nullopt;
    std::int64_t offset = record.U32(CentralLocalOffsetAt);
    if (offset == Zip64Mark || offset + directory.Shift < previous) directory.Ordered = false;
    previous = offset + directory.Shift;
  }
  return directory;
}

void ZipReader::SeekDirectory() {
  if (directorySought_) return;
  directorySought_ = true;
  directory_ = DirectoryOfFile();
  if (directory_)
    PromiseMembers(static_cast<std::int64_t>(
        std::min<std::uint64_t>(directory_->Count, std::numeric_limits<std::int64_t>::max())));
}

void ZipReader::LoadCentralDirectory() {
  centralLoaded_ = true;
  SeekDirectory();
  if (!directory_) return;
  std::int64_t position = directory_->Start;
  for (std::uint64_t i = 0; i < directory_->Count; ++i) {
    std::optional<CentralRecord> record = ReadCentral(position, directory_->Shift);
    if (!record) return;
    if (!firstCentral_) firstCentral_ = record;
    position += record->Length;
    central_.emplace(record->LocalOffset, std::move(*record));
  }
}

void ZipReader::ForgetFile() {
  directory_.reset();
  fileDirectory_.reset();
  fileDirectoryFound_ = false;
  directoryBlock_.Forget();
}

const std::optional<ZipReader::Directory>& ZipReader::DirectoryOfFile() {
  if (!fileDirectoryFound_) {
    fileDirectoryFound_ = true;
    fileDirectory_ = FindDirectory();
  }
  return fileDirectory_;
}

std::span<const std::uint8_t> ZipReader::BlockBytes(Block& block, std::int64_t at,
                                                    std::size_t count, std::int64_t until) {
  if (at < 0) return {};
  if (block.length > 0 && at >= block.start &&
      at - block.start <= static_cast<std::int64_t>(block.length)) {
    auto from = static_cast<std::size_t>(at - block.start);
    std::size_t held = block.length - from;
    if (held >= count || block.atEnd) return {block.bytes + from, std::min(held, count)};
  }
  std::int64_t before = until > at ? until - at : 0;
  std::size_t want = std::max(count, static_cast<std::size_t>(std::min<std::int64_t>(
                                         before, static_cast<std::int64_t>(DirectoryBlockSize))));
  block.Forget();
  if (want == 0) return {};
  // Where the examination holds the bytes (a small archive's directory in
  // its tail), the block is a view of them.
  std::span<const std::uint8_t> view = ViewBytes(at, want);
  if (!view.empty()) {
    block.bytes = view.data();
    block.length = view.size();
  } else {
    if (block.storage.size() < want) block.storage.resize(want);
    block.bytes = block.storage.data();
    block.length = ReadBlock(at, block.storage.data(), want);
  }
  block.start = at;
  block.atEnd = block.length < want;
  return {block.bytes, std::min(block.length, count)};
}

void ZipReader::HoldLocalHeaders() {
  // The records from the first one the walk has not passed: those of the
  // members from Position on, as far as they lie close.
  std::int64_t start = Position;
  std::int64_t end = start + static_cast<std::int64_t>(RecordSize);
  // They are read through the alongside reading's own block, asked for
  // from that reading's record on, so that a refill serves both.
  const std::int64_t from = alongside_.At;
  std::int64_t at = from;
  for (std::uint64_t index = alongside_.Index; index < directory_->Count; ++index) {
    auto ahead = static_cast<std::size_t>(at - from);
    if (ahead > DirectoryBlockSize / 2) break;
    std::span<const std::uint8_t> bytes =
        BlockBytes(directoryBlock_, from, ahead + RecordSize, directory_->End);
    if (bytes.size() < ahead + RecordSize) break;
    ByteReader record(bytes.subspan(ahead));
    std::int64_t offset = std::int64_t{record.U32(CentralLocalOffsetAt)} + directory_->Shift;
    std::int64_t fields =
        std::int64_t{record.U16(CentralNameLengthAt)} + record.U16(CentralExtraLengthAt);
    at += static_cast<std::int64_t>(RecordSize) + fields + record.U16(CentralCommentLengthAt);
    if (offset < start) continue;
    if (offset > end + HeldGap) break;
    std::int64_t need = offset + static_cast<std::int64_t>(LocalHeaderSize) + fields + HeaderSlack;
    // A data descriptor after a short member's data is read too.
    std::int64_t compSize = record.U32(CentralCompSizeAt);
    if ((record.U16(CentralFlagsAt) & DescriptorFlag) && compSize <= HeldGap)
      need += compSize + static_cast<std::int64_t>(DescriptorReadSize);
    if (need - start > static_cast<std::int64_t>(HeldSpan)) break;
    end = std::max(end, need);
  }
  HoldBytes(start, static_cast<std::size_t>(end - start));
}

}  // namespace sb
