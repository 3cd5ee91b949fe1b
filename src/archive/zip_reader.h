// ZIP archives, plain or self-extracting, listed from their local headers
// and, where those fail, from the central directory. The directory is read
// in large blocks, and where it is in order it tells where the next local
// headers lie: the close ones are read with one call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/archive_reader.h"
#include "common/byte_reader.h"

namespace sb {

class ZipReader : public ArchiveReader {
 public:
  static const ReaderKind Kind;
  ZipReader();
  void FirstEntry() override;
  void NextEntry() override;
  void Summarize() override;
  bool Recognize(DetectHead head, std::uint16_t count) override;
  static bool MayBe(DetectHead head, std::uint16_t count);
  // Set in a member's MethodFlags above the general-purpose flags: its
  // DataOffset is where its local header starts (a member listed from the
  // central directory), and the data follows that header's fields.
  static constexpr std::uint32_t AtLocalHeader = 0x10000;

 private:
  void ForgetFile() override;
  // What a central directory record says of its member.
  struct CentralRecord {
    std::int64_t LocalOffset = 0;  // in the file, the archive's shift applied
    std::int64_t Length = 0;       // of the record: 46 bytes, name, extra field, comment
    std::uint16_t VersionNeeded = 0;
    std::uint16_t Flags = 0;
    std::uint16_t Method = 0;
    std::uint32_t Stamp = 0;
    std::uint32_t Crc = 0;
    std::int64_t CompSize = 0;
    std::int64_t OrigSize = 0;
    std::uint16_t FirstExtraId = 0;  // 0 without an extra field
    EntryType Type = EntryType::File;  // as a Unix host's attributes mark it
    std::string Name;
    std::string Utf8Name;  // as ArchiveEntry holds them
  };
  // Where the central directory lies, once its end record has been found
  // and every record it counts has been read.
  struct Directory {
    std::int64_t Start = 0;
    std::int64_t End = 0;    // the end record (or the ZIP64 end record)
    std::int64_t Shift = 0;  // from the offsets in the records to the file's
    std::uint64_t Count = 0;
    // The records' local header offsets never fall from one record to the
    // next, and none stands in a ZIP64 extra block: the walk can then read
    // the directory alongside the local headers, in step with them, and
    // needs to keep neither.
    bool Ordered = false;
  };
  // How the walk learns what the directory says of the members it lists:
  // alongside them (an ordered directory: no memory per member), or from
  // the directory loaded whole and the offsets listed kept (any other).
  enum class CentralUse : std::uint8_t { Undecided, Alongside, Loaded };
  // The directory read alongside: its first record that the walk has not
  // passed. Every local offset listed is higher than the last one, so a
  // record passed with an offset other than the last one listed names a
  // member that the local walk does not list.
  struct Alongside {
    std::uint64_t Index = 0;
    std::int64_t At = 0;
    std::int64_t Offset = 0;  // of the record at Index, while Index < Count
    std::int64_t Length = 0;  // of that record
    EntryType Type = EntryType::File;  // what that record marks its member as
    std::int64_t LastListed = -1;
    bool Unlisted = false;
    // FindCentral's answer for the member at LastListed, read once.
    std::optional<CentralRecord> Record;
    bool RecordRead = false;
  };
  // A piece of the file that the reader keeps of its own: the central
  // directory is read through one in large pieces, not a call per record.
  // Its bytes lie in the examination's memory where it holds them (a small
  // archive's directory is in the tail it read), else in storage.
  struct Block {
    std::vector<std::uint8_t> storage;
    const std::uint8_t* bytes = nullptr;
    std::int64_t start = 0;
    std::size_t length = 0;
    bool atEnd = false;  // ends where the file does
    void Forget() { length = 0; }
  };
  // What a local header and the directory say of a member's place.
  struct LocalMember {
    std::uint16_t Flags = 0;
    std::uint32_t Crc = 0;
    std::int64_t CompSize = 0;
    std::int64_t OrigSize = 0;
    std::uint16_t NameLength = 0;
    std::int64_t NameAt = 0;
    std::int64_t DataEnd = 0;
    std::int64_t Next = 0;                // where the next header is looked for
    std::span<const std::uint8_t> Extra;  // in extra_, until the next header's
  };

  // The archive's comment, from the end record's last field.
  void ReadEndComment();
  void ReadRecord(bool first);
  void ReadMember(const ByteReader& header);
  LocalMember ReadLocalMember(const ByteReader& header, std::int64_t at);
  void DecideCentralUse();
  // Passes the records below localOffset, the offset of the member listed next.
  void FollowDirectoryTo(std::int64_t localOffset);
  // The offset of the alongside record at Index; false past the last one.
  bool ReadAlongsideOffset();
  // Leaves the alongside reading for the loaded directory, with the offsets
  // that the walk listed so far walked again.
  void LoadInstead();
  void ReadCentralRecord(const ByteReader& header);
  // A step of the listing from the central directory: the record at
  // Position, unless the local walk has listed its member already.
  void ListCentral();
  // Ends the walk for reason, or for what the last header read tells.
  void EndWithCentralFacts(std::optional<WalkEnd> reason = std::nullopt);
  bool HasUnlistedMembers();
  // The length of the data descriptor at at.
  std::int64_t DescriptorLength(std::int64_t at, bool zip64);
  // When the local walk meets what is no header, the central directory
  // lists the members it has not reached.
  void ContinueFromDirectory();
  std::optional<CentralRecord> ReadCentral(std::int64_t at, std::int64_t shift);
  std::optional<Directory> FindDirectory();
  // FindDirectory's answer, found once for the file.
  const std::optional<Directory>& DirectoryOfFile();
  // Up to count bytes at at (fewer only at the file's end; none where it
  // cannot be read), through block: a read refills it from at on with what
  // lies before until (the directory's end), DirectoryBlockSize at most,
  // and never less than count.
  std::span<const std::uint8_t> BlockBytes(Block& block, std::int64_t at, std::size_t count,
                                           std::int64_t until);
  // Before the local header at Position is read: unless it is held already,
  // the headers that the directory puts at Position and close after it are
  // held with one read (HoldBytes), as far as HeldSpan.
  void HoldLocalHeaders();
  const CentralRecord* FindCentral(std::int64_t localOffset);
  // What the directory's record of the member at localOffset marks it as.
  EntryType CentralType(std::int64_t localOffset);
  void LoadCentralDirectory();
  // Finds the directory once in a walk (directory_).
  void SeekDirectory();
  void FillEntry(const std::string& name, const std::string& utf8Name, std::uint16_t flags,
                 std::int64_t origSize, std::int64_t compSize, std::uint16_t method,
                 std::uint32_t crc, std::uint32_t stamp);

  std::uint16_t highestVersion_ = 0;
  bool centralLoaded_ = false;
  bool fromDirectory_ = false;     // the walk lists central records
  bool centralFactsRead_ = false;  // version text and authenticity record read
  std::optional<Directory> directory_;
  bool directorySought_ = false;
  std::optional<Directory> fileDirectory_;  // DirectoryOfFile
  bool fileDirectoryFound_ = false;
  Block directoryBlock_;                                     // the directory, read in turn
  std::unordered_map<std::int64_t, CentralRecord> central_;  // by local header offset
  std::optional<CentralRecord> firstCentral_;
  std::unordered_set<std::int64_t> listed_;  // local header offsets listed (Loaded)
  CentralUse centralUse_ = CentralUse::Undecided;
  Alongside alongside_;
  std::int64_t walkStart_ = 0;      // where the local walk began
  std::uint64_t localMembers_ = 0;  // the members it listed
  // A member's fields as they are read, kept from one member to the next
  // so that a walk allocates nothing per member.
  std::vector<std::uint8_t> extra_;
  std::vector<std::uint8_t> nameField_;
  std::string nameText_;
  std::string nameUtf8_;
};

// The method text of a ZIP method code: the table, then the later methods by
// name, else "Unknown   ".
std::string_view ZipMethodText(std::uint16_t code);

}  // namespace sb
