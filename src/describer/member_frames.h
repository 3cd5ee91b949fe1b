// What the child that decodes an upload's members tells the describer,
// through a pipe, one frame after another:
//
//   Member    index n      the member the walk is at: its names, kind, type, stamp
//   Data      index n      1 to MaxDataBytes of its decoded bytes
//   MemberEnd index n      how its decoding ended (the result, a detail)
//   ...                    the next member, index n + 1
//   WalkEnd   index count  how the walk ended; nothing follows
//
// Each frame is a header of FrameHeaderBytes (the type, the index and the
// payload's length, 32 bits each little-endian after the type's byte) and
// its payload. The child is a decoder run on hostile bytes, so everything
// it says is checked before it is used (FrameOrder, the Parse functions):
// a frame out of order, of a length its type cannot have, or of a payload
// that does not parse ends the unpacking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "archive/archive_reader.h"
#include "decode/decoder.h"

namespace sb {

enum class FrameType : std::uint8_t { Member = 1, Data = 2, MemberEnd = 3, WalkEnd = 4 };

inline constexpr std::size_t FrameHeaderBytes = 9;
inline constexpr std::size_t MaxDataBytes = 65536;
// A stored path longer than this is cut: no name of a file is longer.
inline constexpr std::size_t MaxStoredPath = 4096;
inline constexpr std::size_t MaxDetail = 512;

struct FrameHeader {
  FrameType Type = FrameType::Member;
  std::uint32_t Index = 0;
  std::uint32_t Length = 0;
};

// What of a member the describer acts on.
struct MemberRecord {
  std::string StoredPath;
  std::string Name;  // as listed, at most 127 bytes
  bool Directory = false;
  EntryType Type = EntryType::File;  // a link or a special file is not written
  bool Deleted = false;
  bool Encrypted = false;
  bool NegativeSize = false;
  std::optional<std::uint32_t> DosStamp;
  std::optional<std::int64_t> HostTime;
};

// How the child ended a member: decoded with this result, or not decoded
// at all (a directory's record, a deleted or encrypted member, one that
// names no file).
struct MemberEndRecord {
  bool Decoded = true;
  decode::Result Result = decode::Result::Ok;
  std::string Detail;
};

// What keeps a walk's members from being listed at all.
enum class HiddenMembers : std::uint8_t {
  None,
  EncryptedHeaders,
  MissingHeaders,
  CompressedHeaders,
  OversizedHeaders
};

struct WalkEndRecord {
  WalkEnd End = WalkEnd::Complete;
  HiddenMembers Hidden = HiddenMembers::None;
};

// The child's side: the frame's bytes, header and payload.
std::string MemberFrame(std::uint32_t index, const ArchiveEntry& entry);
std::string DataFrameHeader(std::uint32_t index, std::size_t length);
std::string MemberEndFrame(std::uint32_t index, const MemberEndRecord& end);
std::string WalkEndFrame(std::uint32_t index, const WalkEndRecord& end);
HiddenMembers HiddenMembersOf(const ArchiveTraits& traits);

// The describer's side.
FrameHeader ParseFrameHeader(std::span<const std::uint8_t, FrameHeaderBytes> bytes);
std::optional<MemberRecord> ParseMember(std::span<const std::uint8_t> payload);
std::optional<MemberEndRecord> ParseMemberEnd(std::span<const std::uint8_t> payload);
std::optional<WalkEndRecord> ParseWalkEnd(std::span<const std::uint8_t> payload);

// The order the frames must come in: Accept says whether a header may come
// next (its type where it stands, its index, its payload's length within
// its type's bound), and takes it when it may.
class FrameOrder {
 public:
  bool Accept(const FrameHeader& header);
  bool Ended() const { return ended_; }

 private:
  std::uint32_t next_ = 0;  // the index of the next member
  bool inMember_ = false;
  bool ended_ = false;
};

}  // namespace sb
