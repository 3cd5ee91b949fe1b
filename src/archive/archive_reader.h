// The archive reader object type: one reader per archive kind, reused for
// every file the program examines, and the member record it hands out.
//
// Writing a reader kind
// ---------------------
// Derive from ArchiveReader, one kind per file. The file also defines the
// kind's descriptor, the class's static Kind (reader_kind.h: its names, its
// unpacker, its head check and the sizes that bound a walk), and the kind
// takes its place in the table of kinds (reader_table.h) by one line. The
// constructor calls SetKind(Kind), which sets the defaults and
// MinHeaderSize from it.
//
// Recognize(head, count) answers from the detection buffer alone and sets
// Position (and SelfExtracting). It may read the file through ReadBytes; the
// framework closes the file after a refusal. A kind whose files show in
// their first bytes also declares static MayBe(head, count), which answers
// from the buffer alone and touches no reader: false only where Recognize
// would refuse. Detection then asks the reader only about the files it may
// be (the reader tests hold the two to each other).
//
// FirstEntry() begins with StartWalk(), which restarts the step count. Each
// header a step reads goes through ReadHeader(offset, ...): it counts the
// step, notes where the header starts, zero-fills what it could not read and
// returns the number of bytes read (0 when the walk has used its step bound,
// the offset lies outside the file or the file cannot be read); a kind ends
// the walk when that is fewer bytes than it needs. Other reads within a step
// (a name, a CRC word, a trailer field) go through ReadBytes, which is no
// step. A kind that knows where its next headers lie may hold them first
// with one read (HoldBytes); both then read from memory. Parse the bytes
// with sb::ByteReader.
//
// Every walk ends. A step moves Position only through MoveTo(next,
// headerLength), with next computed in 64 bits from the header's (signed)
// fields. MoveTo refuses a next that does not lie at least headerLength bytes
// (at least one) after the start of the header the step read, or that
// Position cannot hold: Position then stays, MoveTo answers false, and every
// later ReadHeader of the walk answers 0, so the next step ends the walk.
// The member whose header was read is still listed. A kind need not test
// what MoveTo answers: a step that reads on (a chain's first entry, the next
// block) finds ReadHeader answering 0 and ends the walk there. So the
// headers of a walk lie at strictly increasing offsets, none is read twice,
// and no walk reads more than FileSize / MinHeaderSize + 1 headers.
// A kind ends a walk with EndWalk() (which also closes the file), not by
// setting AtEnd itself.
//
// Every walk ends with a reason (WalkEnded), which the framework settles
// from the walk's last header read: a refused MoveTo makes it a damaged
// header, the step bound a step bound, a header read that the end of the
// file cuts below MinHeaderSize, or one that starts past the end (the
// member before ran on past it), cut short. A header read that starts
// exactly at the end of the file ends a kind without an end mark complete;
// a kind with one (HasEndMark) is cut short there. A kind whose end mark is
// shorter than MinHeaderSize, or that ends by its own count, ends with
// EndWalk(WalkEnd::Complete) where it meets the mark; one that knows better
// (a header that carries no signature) names its reason the same way, or
// with NoteDamage where its rules list that header all the same. A kind
// whose frame counts its members says so with PromiseMembers.
//
// Summarize() is written with QuietWalk(WalkExtent::...) or by hand; it must
// leave Position, Quiet and AtEnd as the kind's rules say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/short_string.h"
#include "host/file_head.h"
#include "host/walk_file.h"

namespace sb {

struct ReaderKind;

constexpr std::size_t DetectBufferSize = 25600;

// How far into an "MZ" or ELF program the kinds that search one wholly look
// (ArchiveReader::FindInProgram): loaders that carry a cabinet among their
// own data, and self-extractors whose archive follows data that the
// program image does not count (a RAR DOS self-extractor's starts at
// 210432), lie well inside it. The search reads the file in pieces.
constexpr std::int64_t ProgramSearchLimit = std::int64_t{1} << 20;
constexpr std::size_t ProgramSearchPiece = 65536;
static_assert(DetectBufferSize <= host::FileHead::Capacity);

// The detection buffer: DetectBufferSize bytes, zeros after the file's head.
using DetectHead = std::span<const std::uint8_t, DetectBufferSize>;

// How a member's stored name is encoded.
enum class NameEncoding : std::uint8_t { Cp437, Utf8 };

// The per-member security mark: ZIP's authenticity verification, the
// security envelope of ARJ and SQZ.
enum class SecurityMark : std::uint8_t { None, Authenticity, Envelope };

// A member's CRC as stored, with its width in bits (16 or 32; 0: none).
// NoneKept marks a member of a kind that keeps no CRC for it (a CAB
// member, a 7z directory): the listing keeps its column blank.
struct MemberCrc {
  std::uint32_t Value = 0;
  std::uint8_t Width = 0;
  bool NoneKept = false;
  friend bool operator==(const MemberCrc&, const MemberCrc&) = default;
};

// What the archive marks a member as, beside a directory (Directory): a
// regular file, a symbolic link (or a Windows junction), a link to another
// member's bytes (a hard link, a file copy) or a device, FIFO or socket.
// Only the kinds that keep a Unix mode or a link record mark anything but
// File; a link's member holds the target's text, or nothing.
enum class EntryType : std::uint8_t { File, Link, HardLink, Special };

// The type that the file-type bits of a Unix st_mode (0170000) give. A
// directory's and a regular file's are File, and so is a mode without them
// (an older archiver's permissions alone) or with bits no Unix defines.
constexpr EntryType EntryTypeOfMode(std::uint32_t mode) {
  switch (mode & 0170000) {
    case 0120000:  // S_IFLNK
      return EntryType::Link;
    case 0010000:  // S_IFIFO
    case 0020000:  // S_IFCHR
    case 0060000:  // S_IFBLK
    case 0140000:  // S_IFSOCK
      return EntryType::Special;
    default:
      return EntryType::File;
  }
}

// One archive member as its headers give it. Nothing here is text made for
// a screen: the listing's formatter (archive_lines.h) makes every column.
struct ArchiveEntry {
  // The full stored path, the bytes as they are in the archive, and how
  // they are encoded.
  std::string StoredPath;
  NameEncoding Encoding = NameEncoding::Cp437;
  // The path as listed: its first 127 bytes, all that a DOS listing kept.
  ShortString<127> Name;
  // Where the archive marks the name as UTF-8, the name in UTF-8: the same
  // characters as Name, which holds each as its code page 437 byte, or
  // Cp437NoGlyph where code page 437 has no glyph for it. Empty otherwise.
  std::string Utf8Name;
  std::int64_t OrigSize = 0;
  // The header keeps no original size (a CP/M squeezed or crunched file):
  // OrigSize is -1, and the listing leaves its column blank.
  bool OrigSizeUnknown = false;
  std::int64_t CompSize = 0;
  // The kind's method code and the kind's name for it (10 wide, as the
  // listing shows it). A kind that names its methods by bytes (LHA's
  // "-lh5-") keeps those as the name and 0 as the code.
  std::uint16_t MethodCode = 0;
  ShortString<20> Method;
  // The packed DOS date (high word) and time as stored; or, where a later
  // archiver stored a host time (Unix seconds) instead, that time. Neither:
  // the kind keeps no time (DWC's directory).
  std::optional<std::uint32_t> DosStamp;
  std::optional<std::int64_t> HostTime;
  MemberCrc Crc;
  SecurityMark Security = SecurityMark::None;
  bool Encrypted = false;
  bool Deleted = false;  // ZOO keeps deleted members in the archive

  // Where the member's packed bytes lie in the file and how they are packed,
  // for the decoders; DataOffset -1: the kind does not tell (yet), and the
  // member cannot be tested. A directory or an empty member has none.
  std::int64_t DataOffset = -1;
  std::int64_t PackedBytes = 0;
  // The kind's own flag and method fields that its decoder needs beside
  // MethodCode (ZIP's general-purpose flags, LHA's method bytes in Method).
  std::uint32_t MethodFlags = 0;
  bool Directory = false;
  EntryType Type = EntryType::File;
  bool ContinuedFrom = false;  // begins in an earlier volume
  bool ContinuedInto = false;  // goes on in a later volume
  bool Solid = false;          // decoded only after the members before it

  // Also forgets the UTF-8 form of the member before, which a reader that
  // has one sets after this; a reader is reused for the next archive.
  void SetPath(std::string_view path, NameEncoding encoding = NameEncoding::Cp437) {
    StoredPath.assign(path);
    Encoding = encoding;
    Name = path;
    Utf8Name.clear();
    OrigSizeUnknown = false;
  }
  void SetDosStamp(std::uint32_t packed) {
    DosStamp = packed;
    HostTime.reset();
  }
  void SetHostTime(std::int64_t unixTime) {
    HostTime = unixTime;
    DosStamp.reset();
  }
  // A name stored as UTF-8: Name shows it in code page 437. Bytes that are
  // no valid UTF-8 are kept as code page 437 text, as an unmarked name is.
  void SetUtf8Path(std::string_view utf8);
  void SetCrc16(std::uint16_t crc) { Crc = {crc, 16, false}; }
  void SetCrc32(std::uint32_t crc) { Crc = {crc, 32, false}; }
  void SetNoCrc() { Crc = {0, 0, true}; }
  friend bool operator==(const ArchiveEntry&, const ArchiveEntry&) = default;
};

// What the later kinds (RAR, 7z, ACE, ...) say of a whole archive besides
// the four properties. None of the nine older kinds sets any of them.
struct ArchiveTraits {
  bool Solid = false;
  bool MultiVolume = false;
  bool HasComment = false;
  bool EncryptedMembers = false;
  // The member headers are encrypted or packed, or not in the file at all
  // (the first volume of a split archive): the walk lists nothing.
  bool EncryptedHeaders = false;
  bool CompressedHeaders = false;
  bool MissingHeaders = false;
  bool OversizedHeaders = false;  // more than the reader reads into memory
  // The volume's number in its set (0: the first), where the archive's
  // main header keeps one (RAR 5, ACE; RAR 3's flag of a first volume);
  // -1 where it keeps none.
  std::int32_t VolumeNumber = -1;
  // What the archive's frame still tells where the headers cannot be
  // read: the bytes of the members' packed streams and of the packed
  // headers; -1 where it tells nothing.
  std::int64_t PackedMemberBytes = -1;
  std::int64_t PackedHeaderBytes = -1;
  friend bool operator==(const ArchiveTraits&, const ArchiveTraits&) = default;
};

// The archive's own comment, where its kind keeps one (ZIP's end record,
// ARJ's main header, RAR's comment block, ZOO's): the bytes as the archive
// holds them (unpacked where they are packed), at most MaxBytes of them.
// Nothing here is text made for a screen: an uploaded comment is as hostile
// as a name (comment_lines.h makes its lines).
struct ArchiveComment {
  static constexpr std::size_t MaxBytes = 65536;
  std::string Bytes;
  bool Cut = false;  // the archive's comment goes on past MaxBytes
  // The archive keeps a comment that could not be read (packed by a method
  // that did not decode, or damaged): why, for the user; Bytes is empty.
  std::string Unread;
  friend bool operator==(const ArchiveComment&, const ArchiveComment&) = default;
};

// How far QuietWalk goes.
enum class WalkExtent { FirstEntryOnly, WholeArchive };

// Why a walk ended: at the archive's end, where the file ends inside a
// header or a member's data, at a header that cannot be stepped past, or
// at the step bound.
enum class WalkEnd : std::uint8_t { Complete, CutShort, DamagedHeader, StepBound };

class ArchiveReader {
 public:
  ArchiveReader();
  virtual ~ArchiveReader() = default;
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // The walk over the members, the quiet walk for the properties, and
  // recognition from the detection buffer.
  virtual void FirstEntry();
  virtual void NextEntry();
  virtual void Summarize();
  virtual bool Recognize(DetectHead head, std::uint16_t count);
  virtual void CopyEntry(ArchiveEntry& entry) const;

  // Detection's first step with every reader it asks: the file that the
  // examination holds open (on disk or in memory) and the per-file state of
  // a freshly created reader. Closes any file still open. Every read of the
  // reader goes to source, which must outlive the reader's work on it.
  void BeginFile(const host::FileHead& source);
  // Closes the walk's file, if one is open.
  void CloseFile() {
    walkFile_.Close();
  }
  bool FileIsOpen() const { return walkFile_.IsOpen(); }

  // The host path (or the name of bytes in memory) is kept whole: the
  // 127-character limit belonged to DOS. Set by a detection for the file it
  // accepted; no read goes by it.
  std::string FileName;
  ShortString<4> ShortName;
  ShortString<20> LongName;
  std::uint16_t UnpackerRow = 0;
  std::int32_t Position = 0;
  bool Secured = false;
  bool SelfExtracting = false;
  bool HasPaths = false;
  // The volume label that an SQZ archive may carry; the property lines
  // show it after "Vol. Label: ", within 132 characters.
  bool HasVolumeLabel = false;
  ShortString<120> VolumeLabel;
  ArchiveTraits Traits;
  // The archive's comment, which a walk that is not quiet reads where the
  // kind keeps one; none otherwise.
  std::optional<ArchiveComment> Comment;
  ArchiveEntry Entry;
  bool AtEnd = false;
  bool Quiet = false;

  // The kind's descriptor; the unknown kind's for the base reader.
  const ReaderKind& ThisKind() const { return *kind_; }
  // The base reader's kind, which is never in the table of kinds.
  static const ReaderKind UnknownKind;

  // How the last walk ended, once AtEnd is set.
  WalkEnd WalkEnded() const { return walkEnd_; }
  // The members the archive's own frame counts; -1 where it counts none.
  std::int64_t PromisedMembers() const { return promised_; }

 protected:
  // Called by BeginFile: a kind that keeps something of the file it read
  // last (a block of its bytes, a structure found once) lets go of it.
  virtual void ForgetFile() {}

  // The kind's constant fields from its descriptor, also the defaults each
  // detection restores. The descriptor outlives the reader.
  void SetKind(const ReaderKind& kind);

  void StartWalk();
  std::size_t ReadHeader(std::int64_t offset, std::uint8_t* buffer, std::size_t count);
  std::size_t ReadBytes(std::int64_t offset, std::uint8_t* buffer, std::size_t count);
  // The count bytes at offset without a copy, where the examination holds
  // them in memory already (the head, the tail); empty otherwise, when the
  // caller reads them with ReadBytes instead.
  std::span<const std::uint8_t> ViewBytes(std::int64_t offset, std::size_t count);
  // Reads the count bytes at offset with one call (fewer at the file's end)
  // and holds them, so that the headers and fields that a walk reads there
  // next (ReadHeader, ReadBytes) come from memory: a kind that knows where
  // its next headers lie (ZIP's central directory names them) reads many
  // close ones with one call. What was held before is let go.
  void HoldBytes(std::int64_t offset, std::size_t count);
  // The held bytes hold the count bytes at offset.
  bool Holds(std::int64_t offset, std::size_t count) const;
  // One read of up to count bytes at offset straight into buffer, for a
  // kind's own large blocks: no zeros, no block of small reads. The bytes
  // read; 0 past the end or when the file cannot be read.
  std::size_t ReadBlock(std::int64_t offset, std::uint8_t* buffer, std::size_t count);
  // The size of the file being walked, -1 when it cannot be opened.
  std::int64_t FileSize();
  bool MoveTo(std::int64_t next, std::int64_t headerLength);
  void EndWalk();
  // Ends the walk for the reason given; a refused MoveTo or NoteDamage
  // before it stays the reason.
  void EndWalk(WalkEnd reason);
  void PromiseMembers(std::int64_t count) { promised_ = count; }
  // Keeps the first MaxBytes of a comment of length bytes in all, read
  // from offset on through ReadBytes (cut where the file ends); a length
  // of 0 keeps none.
  void KeepComment(std::int64_t offset, std::uint64_t length);
  // Keeps bytes (of length bytes in all) as the comment.
  void KeepComment(std::string_view bytes, std::uint64_t length);
  // The header just read is no sound one, though the kind lists it as its
  // rules say: however the walk goes on, it ends at a damaged header.
  void NoteDamage() { damaged_ = true; }
  // Save Position, walk quietly, restore Position, clear Quiet and AtEnd.
  void QuietWalk(WalkExtent extent);

  // The descriptor's, set by SetKind.
  std::uint32_t MinHeaderSize = 1;
  // The kind's archives end in a mark of their own, not with the file.
  bool HasEndMark = false;

  // Keeps the highest version needed to unpack (in tenths) that the walk
  // has met since StartWalk and names the compressor after it: "RAR 2.9"
  // for kind "RAR" and 29.
  void NoteVersion(std::string_view kind, unsigned tenths);

  // How far after a self-extractor's program image its archive is looked
  // for.
  static constexpr std::size_t ImageEndWindow = 4096;
  // The offset in bytes of an archive that starts below limit; the bytes
  // after limit are there for its headers. What it searches for starts with
  // a byte other than zero.
  using ArchiveSearch = std::function<std::optional<std::size_t>(
      std::span<const std::uint8_t> bytes, std::size_t limit)>;
  // The archive of an "MZ" self-extractor: a DOS program is small enough to
  // carry it in the head (searched up to its last slack bytes, or to the
  // end of a file of count bytes that ended inside it: the zeros after that
  // start nothing), a Windows one carries it after its program image. Where
  // search finds it the file is self-extracting and Position is where the
  // archive starts.
  bool FindInSelfExtractor(DetectHead head, std::uint16_t count, std::size_t slack,
                           const ArchiveSearch& search);
  // The same within the ImageEndWindow bytes from imageEnd on, read with
  // slack bytes more.
  bool FindAfterImage(std::int64_t imageEnd, std::size_t slack, const ArchiveSearch& search);

  // The archive of an "MZ" or ELF file that starts from offset from on and
  // below ProgramSearchLimit, searched in pieces of ProgramSearchPiece
  // bytes, each read with slack bytes more. Other files are not searched.
  // Where search finds it the file is self-extracting and Position is
  // where the archive starts.
  bool FindInProgram(DetectHead head, std::int64_t from, std::size_t slack,
                     const ArchiveSearch& search);

 private:
  // The per-file state of a fresh reader.
  void Reset();
  const ReaderKind* kind_ = nullptr;
  ShortString<4> defaultShortName_;
  ShortString<20> defaultLongName_;
  host::WalkFile walkFile_;
  // HoldBytes: its bytes, kept from one file to the next, and where they
  // lie (heldAtEnd_: up to the file's end).
  std::vector<std::uint8_t> held_;
  std::int64_t heldStart_ = 0;
  std::size_t heldLength_ = 0;
  bool heldAtEnd_ = false;
  std::int64_t steps_ = 0;
  std::int64_t headerStart_ = 0;
  bool blocked_ = false;  // MoveTo refused: the walk reads no further header
  WalkEnd blockedBy_ = WalkEnd::DamagedHeader;
  WalkEnd pendingEnd_ = WalkEnd::Complete;  // what the last header read tells
  WalkEnd walkEnd_ = WalkEnd::Complete;
  std::int64_t promised_ = -1;
  bool damaged_ = false;        // NoteDamage
  unsigned versionNeeded_ = 0;  // what NoteVersion has kept
};

}  // namespace sb
