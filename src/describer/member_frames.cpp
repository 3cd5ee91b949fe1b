#include "describer/member_frames.h"

#include "common/byte_reader.h"

namespace sb {

namespace {

// The header.
constexpr std::size_t HeaderType = 0;
constexpr std::size_t HeaderIndex = 1;
constexpr std::size_t HeaderLength = 5;

// A Member frame's payload: the fields, then the stored path and the name.
constexpr std::size_t MemberFlags = 0;
constexpr std::size_t MemberDosStamp = 1;
constexpr std::size_t MemberHostTime = 5;  // 64 bits
constexpr std::size_t MemberPathLength = 13;
constexpr std::size_t MemberNameLength = 15;
constexpr std::size_t MemberType = 16;  // EntryType
constexpr std::size_t MemberNames = 17;
constexpr std::size_t MaxName = 255;

constexpr std::uint8_t FlagDirectory = 0x01;
constexpr std::uint8_t FlagDeleted = 0x02;
constexpr std::uint8_t FlagEncrypted = 0x04;
constexpr std::uint8_t FlagNegativeSize = 0x08;
constexpr std::uint8_t FlagDosStamp = 0x10;
constexpr std::uint8_t FlagHostTime = 0x20;
constexpr std::uint8_t KnownFlags = 0x3F;

// A MemberEnd frame's.
constexpr std::size_t EndDecoded = 0;
constexpr std::size_t EndResult = 1;
constexpr std::size_t EndDetailLength = 2;
constexpr std::size_t EndDetail = 4;

// A WalkEnd frame's.
constexpr std::size_t WalkEndHow = 0;
constexpr std::size_t WalkEndHidden = 1;
constexpr std::size_t WalkEndBytes = 2;

void Put8(std::string& out, std::uint64_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
}
void Put16(std::string& out, std::uint64_t value) {
  Put8(out, value);
  Put8(out, value >> 8);
}
void Put32(std::string& out, std::uint64_t value) {
  Put16(out, value);
  Put16(out, value >> 16);
}

std::string Header(FrameType type, std::uint32_t index, std::size_t length) {
  std::string out;
  Put8(out, static_cast<std::uint8_t>(type));
  Put32(out, index);
  Put32(out, length);
  return out;
}

std::string Framed(FrameType type, std::uint32_t index, const std::string& payload) {
  return Header(type, index, payload.size()) + payload;
}

std::string_view Cut(std::string_view text, std::size_t most) {
  return text.size() > most ? text.substr(0, most) : text;
}

}  // namespace

std::string MemberFrame(std::uint32_t index, const ArchiveEntry& entry) {
  const std::string_view path = Cut(entry.StoredPath, MaxStoredPath);
  const std::string_view name = Cut(entry.Name.view(), MaxName);
  std::uint8_t flags = 0;
  if (entry.Directory) flags |= FlagDirectory;
  if (entry.Deleted) flags |= FlagDeleted;
  if (entry.Encrypted) flags |= FlagEncrypted;
  // A size that the header does not keep (a squeezed file's) is -1 and no
  // fault: the member is decoded to its end.
  if ((entry.OrigSize < 0 && !entry.OrigSizeUnknown) || entry.PackedBytes < 0)
    flags |= FlagNegativeSize;
  if (entry.DosStamp) flags |= FlagDosStamp;
  if (entry.HostTime) flags |= FlagHostTime;
  std::string payload;
  Put8(payload, flags);
  Put32(payload, entry.DosStamp.value_or(0));
  const auto time = static_cast<std::uint64_t>(entry.HostTime.value_or(0));
  Put32(payload, time);
  Put32(payload, time >> 32);
  Put16(payload, path.size());
  Put8(payload, name.size());
  Put8(payload, static_cast<std::uint8_t>(entry.Type));
  payload.append(path);
  payload.append(name);
  return Framed(FrameType::Member, index, payload);
}

std::string DataFrameHeader(std::uint32_t index, std::size_t length) {
  return Header(FrameType::Data, index, length);
}

std::string MemberEndFrame(std::uint32_t index, const MemberEndRecord& end) {
  const std::string_view detail = Cut(end.Detail, MaxDetail);
  std::string payload;
  Put8(payload, end.Decoded ? 1 : 0);
  Put8(payload, static_cast<std::uint8_t>(end.Result));
  Put16(payload, detail.size());
  payload.append(detail);
  return Framed(FrameType::MemberEnd, index, payload);
}

std::string WalkEndFrame(std::uint32_t index, const WalkEndRecord& end) {
  std::string payload;
  Put8(payload, static_cast<std::uint8_t>(end.End));
  Put8(payload, static_cast<std::uint8_t>(end.Hidden));
  return Framed(FrameType::WalkEnd, index, payload);
}

HiddenMembers HiddenMembersOf(const ArchiveTraits& traits) {
  if (traits.EncryptedHeaders) return HiddenMembers::EncryptedHeaders;
  if (traits.MissingHeaders) return HiddenMembers::MissingHeaders;
  if (traits.CompressedHeaders) return HiddenMembers::CompressedHeaders;
  if (traits.OversizedHeaders) return HiddenMembers::OversizedHeaders;
  return HiddenMembers::None;
}

FrameHeader ParseFrameHeader(std::span<const std::uint8_t, FrameHeaderBytes> bytes) {
  ByteReader read(bytes.data(), bytes.size());
  FrameHeader header;
  header.Type = static_cast<FrameType>(read.U8(HeaderType));
  header.Index = read.U32(HeaderIndex);
  header.Length = read.U32(HeaderLength);
  return header;
}

std::optional<MemberRecord> ParseMember(std::span<const std::uint8_t> payload) {
  ByteReader read(payload);
  if (!read.Has(0, MemberNames)) return std::nullopt;
  const std::uint8_t flags = read.U8(MemberFlags);
  const std::size_t pathLength = read.U16(MemberPathLength);
  const std::size_t nameLength = read.U8(MemberNameLength);
  const std::uint8_t type = read.U8(MemberType);
  if ((flags & ~KnownFlags) != 0 || type > static_cast<std::uint8_t>(EntryType::Special) ||
      pathLength > MaxStoredPath || payload.size() != MemberNames + pathLength + nameLength)
    return std::nullopt;
  MemberRecord member;
  member.Directory = (flags & FlagDirectory) != 0;
  member.Type = static_cast<EntryType>(type);
  member.Deleted = (flags & FlagDeleted) != 0;
  member.Encrypted = (flags & FlagEncrypted) != 0;
  member.NegativeSize = (flags & FlagNegativeSize) != 0;
  if ((flags & FlagDosStamp) != 0) member.DosStamp = read.U32(MemberDosStamp);
  if ((flags & FlagHostTime) != 0)
    member.HostTime = static_cast<std::int64_t>(
        read.U32(MemberHostTime) | (std::uint64_t{read.U32(MemberHostTime + 4)} << 32));
  member.StoredPath = read.Bytes(MemberNames, pathLength);
  member.Name = read.Bytes(MemberNames + pathLength, nameLength);
  return member;
}

std::optional<MemberEndRecord> ParseMemberEnd(std::span<const std::uint8_t> payload) {
  ByteReader read(payload);
  if (!read.Has(0, EndDetail)) return std::nullopt;
  const std::uint8_t decoded = read.U8(EndDecoded);
  const std::uint8_t result = read.U8(EndResult);
  const std::size_t detailLength = read.U16(EndDetailLength);
  if (decoded > 1 || result > static_cast<std::uint8_t>(decode::Result::OverLimit) ||
      detailLength > MaxDetail || payload.size() != EndDetail + detailLength)
    return std::nullopt;
  MemberEndRecord end;
  end.Decoded = decoded == 1;
  end.Result = static_cast<decode::Result>(result);
  end.Detail = read.Bytes(EndDetail, detailLength);
  return end;
}

std::optional<WalkEndRecord> ParseWalkEnd(std::span<const std::uint8_t> payload) {
  ByteReader read(payload);
  if (payload.size() != WalkEndBytes) return std::nullopt;
  const std::uint8_t how = read.U8(WalkEndHow);
  const std::uint8_t hidden = read.U8(WalkEndHidden);
  if (how > static_cast<std::uint8_t>(WalkEnd::StepBound) ||
      hidden > static_cast<std::uint8_t>(HiddenMembers::OversizedHeaders))
    return std::nullopt;
  return WalkEndRecord{static_cast<WalkEnd>(how), static_cast<HiddenMembers>(hidden)};
}

bool FrameOrder::Accept(const FrameHeader& header) {
  if (ended_ || header.Index != next_) return false;
  switch (header.Type) {
    case FrameType::Member:
      if (inMember_ || header.Length < MemberNames ||
          header.Length > MemberNames + MaxStoredPath + MaxName)
        return false;
      inMember_ = true;
      return true;
    case FrameType::Data:
      return inMember_ && header.Length >= 1 && header.Length <= MaxDataBytes;
    case FrameType::MemberEnd:
      if (!inMember_ || header.Length < EndDetail || header.Length > EndDetail + MaxDetail)
        return false;
      inMember_ = false;
      ++next_;
      return true;
    case FrameType::WalkEnd:
      if (inMember_ || header.Length != WalkEndBytes) return false;
      ended_ = true;
      return true;
  }
  return false;
}

}  // namespace sb
