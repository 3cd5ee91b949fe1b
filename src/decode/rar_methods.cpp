/*
 * Turns the file header fields of both RAR generations into one RarMethodFields, and decodes a
 * member by them. DecodeRarMember first refuses what it cannot unpack, then picks a decoder family
 * and runs it over the window held in the caller's RarSolidState. The decoded bytes pass from
 * Output through the CRC, and through the BLAKE2sp hash where one is kept, to the caller's sink,
 * so the checks are ready when decoding ends. RarBlake2Of50 fills in fields that already exist, so
 * it has to follow RarFieldsOf50, which starts from fresh ones.
 */
#include "decode/rar_methods.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/byte_cursor.h"
#include "decode/dos_member.h"
#include "decode/rar_blake2.h"
#include "decode/rar_lz.h"

namespace sb::decode {

namespace {

// RAR 1.5 to 4.x file header flags.
constexpr std::uint16_t SplitBefore15 = 0x0001;
constexpr std::uint16_t SplitAfter15 = 0x0002;
constexpr std::uint16_t Encrypted15 = 0x0004;
constexpr std::uint16_t Solid15 = 0x0010;
constexpr unsigned DictionaryShift15 = 5;
constexpr unsigned DictionaryMask15 = 7;
constexpr unsigned DirectoryDictionary15 = 7;
constexpr std::uint64_t SmallestDictionary15 = 64 * 1024;
constexpr unsigned Stored15 = 0x30;
constexpr unsigned Best15 = 0x35;

// RAR 5: the header flags of a split member, the file flag of a CRC, and
// the fields of the compression information.
constexpr std::uint64_t SplitBefore50 = 0x08;
constexpr std::uint64_t SplitAfter50 = 0x10;
constexpr std::uint64_t HasCrc50 = 0x04;
constexpr std::uint64_t VersionMask50 = 0x3F;
constexpr std::uint64_t Solid50 = 0x40;
constexpr unsigned MethodShift50 = 7;
constexpr std::uint64_t MethodMask50 = 7;
constexpr unsigned DictionaryShift50 = 10;
constexpr std::uint64_t DictionaryMask50 = 0x1F;
constexpr unsigned FractionShift70 = 15;
constexpr std::uint64_t FractionMask70 = 0x1F;
constexpr unsigned FractionParts70 = 32;
constexpr std::uint64_t SmallestDictionary50 = 128 * 1024;
constexpr unsigned Best50 = 5;
// A ceiling of 1 TiB on the window that holds even where the caller's limit is higher.
constexpr unsigned MaxDictionaryShift = 40;
constexpr std::uint64_t HashRecord50 = 2;
constexpr std::uint64_t Blake2Type50 = 0;
// Bounds the walk over an extra area made of many tiny records.
constexpr int MaxExtraRecords = 64;

// The window a version's matches may reach, whatever the header says: a
// member with a small dictionary gets it too where the limits allow, since
// RAR's own decoders keep it (and RAR 5's filters may cover 4 MiB).
constexpr std::size_t SmallestRing15 = std::size_t{4} << 20;
constexpr std::size_t SmallestRing50 = std::size_t{8} << 20;

// 5 MiB gives 8 MiB, and 0 gives 1. The stop at 2^62 keeps the shift from running over to 0, which
// would loop forever; a larger value gets 2^62 back, still far above what DecodeRarMember accepts.
std::uint64_t PowerOfTwoAtLeast(std::uint64_t value) {
  std::uint64_t power = 1;
  while (power < value && power < (std::uint64_t{1} << 62)) power <<= 1;
  return power;
}

}  // namespace

// Defined here and not in the header because the unique_ptr needs the whole of rar::Context to
// destroy it, and the header only declares that type.
RarSolidState::RarSolidState() = default;
RarSolidState::~RarSolidState() = default;
RarSolidState::RarSolidState(RarSolidState&&) noexcept = default;
RarSolidState& RarSolidState::operator=(RarSolidState&&) noexcept = default;

RarMethodFields RarFieldsOf15(std::uint16_t fileFlags, unsigned version, unsigned method) {
  RarMethodFields fields;
  fields.version = version;
  fields.method = method;
  const unsigned bits = (fileFlags >> DictionaryShift15) & DictionaryMask15;
  // The value 7 marks a directory and is read as 6, the largest size: 64 KiB << 6 is 4 MiB. Flags
  // of 0x0060 give 3, so 512 KiB.
  fields.dictionary = SmallestDictionary15 << (bits == DirectoryDictionary15 ? 6 : bits);
  fields.solid = (fileFlags & Solid15) != 0;
  fields.encrypted = (fileFlags & Encrypted15) != 0;
  fields.continuedFrom = (fileFlags & SplitBefore15) != 0;
  fields.continuedInto = (fileFlags & SplitAfter15) != 0;
  return fields;
}

RarMethodFields RarFieldsOf50(std::uint64_t compression, std::uint64_t headerFlags,
                              std::uint64_t fileFlags, bool encrypted) {
  RarMethodFields fields;
  const std::uint64_t version = compression & VersionMask50;
  // Other versions become 52 and up: they still count as RAR 5 in DecodeRarMember, which then
  // refuses them unless the member is stored.
  fields.version = version == 0 ? 50 : version == 1 ? 70 : 50 + static_cast<unsigned>(version);
  fields.method = static_cast<unsigned>((compression >> MethodShift50) & MethodMask50);
  const unsigned shift =
      static_cast<unsigned>((compression >> DictionaryShift50) & DictionaryMask50);
  // The shift is at most 31, so the size stays within 2^48 and cannot overflow.
  fields.dictionary = SmallestDictionary50 << shift;
  if (version == 1) {
    const std::uint64_t fraction = (compression >> FractionShift70) & FractionMask70;
    // Adds thirty-seconds of the base size: a shift of 3 gives 1 MiB, and a fraction of 8 makes it
    // 1.25 MiB. Dividing first loses nothing, as the base is a multiple of 128 KiB.
    fields.dictionary += fields.dictionary / FractionParts70 * fraction;
  }
  fields.solid = (compression & Solid50) != 0;
  fields.encrypted = encrypted;
  fields.continuedFrom = (headerFlags & SplitBefore50) != 0;
  fields.continuedInto = (headerFlags & SplitAfter50) != 0;
  fields.hasCrc = (fileFlags & HasCrc50) != 0;
  return fields;
}

bool RarBlake2Of50(std::span<const std::uint8_t> extraArea, RarMethodFields& fields) {
  // Records of a size, a type and their data, each size a RAR 5 number.
  ByteCursor area(extraArea);
  for (int count = 0; count < MaxExtraRecords && area.Left() > 0; ++count) {
    std::uint64_t size = area.RarNumber();
    if (!area.Ok() || size > area.Left()) return false;
    // The record is cut out whole and read by its own cursor, so a skipped record's unread data
    // cannot shift where the next one begins.
    ByteCursor record(area.Take(size));
    std::uint64_t type = record.RarNumber();
    if (!record.Ok() || type != HashRecord50) continue;
    std::uint64_t hashType = record.RarNumber();
    if (!record.Ok() || hashType != Blake2Type50) continue;
    // A hash record that is too short ends the search; longer data is accepted and its tail
    // ignored.
    if (record.Left() < fields.blake2.size()) return false;
    std::span<const std::uint8_t> hash = record.Take(fields.blake2.size());
    std::copy(hash.begin(), hash.end(), fields.blake2.begin());
    fields.hasBlake2 = true;
    return true;
  }
  return false;
}

Outcome DecodeRarMember(RarSolidState& state, const RarMethodFields& fields, PackedInput& in,
                        std::uint64_t storedSize, std::uint64_t packedSize, std::uint32_t crc32,
                        Sink& sink, const Limits& limits) {
  auto refuse = [&](Result result, std::string detail) {
    state.broken_ = true;
    return Outcome{result, std::move(detail), 0};
  };
  if (fields.encrypted) return refuse(Result::Encrypted, "encrypted");
  if ((fields.continuedFrom || fields.continuedInto) && !fields.partsChained)
    return refuse(Result::Unsupported, "continued in another volume");
  const bool rar5 = fields.version >= 50;
  // Brings the old method bytes to 0 to 5, so 0x33 becomes 3. Below 0x30 the subtraction wraps,
  // which is why the next test looks at the raw byte first.
  const unsigned method = rar5 ? fields.method : fields.method - Stored15;
  if ((!rar5 && fields.method < Stored15) || method > (rar5 ? Best50 : Best15 - Stored15))
    return refuse(Result::Unsupported, "RAR method " + std::to_string(fields.method));
  // Stays 0 for a stored member, whose version is therefore not looked at.
  unsigned family = 0;
  if (method != 0) {
    switch (fields.version) {
      case 20:
      case 26:
        family = 20;
        break;
      case 29:
      case 36:
        family = 29;
        break;
      case 50:
      case 70:
        family = 50;
        break;
      case 15:
        family = 15;
        break;
      default:
        return refuse(Result::Unsupported, "RAR unpack version " + std::to_string(fields.version));
    }
  }
  rar::Blake2spSink hash(sink);
  CrcSink crc(CrcSink::Kind::Crc32, fields.hasBlake2 ? static_cast<Sink&>(hash) : sink);
  Output out(crc, storedSize, packedSize, limits);
  Outcome outcome;
  if (method == 0) {
    // A stored member never enters the window: a solid one after it goes
    // on from the member before.
    outcome = CopyStoredBytes(in, out, "RAR");
  } else {
    // The window is the dictionary rounded up to a power of two (RAR 7's
    // need not be one), and that is what the limit bounds.
    std::uint64_t ring = PowerOfTwoAtLeast(fields.dictionary);
    // The rounded size is what counts: a 5 MiB dictionary under a 6 MiB limit needs 8 MiB and is
    // refused.
    if (ring > limits.maxDictionary || ring > (std::uint64_t{1} << MaxDictionaryShift))
      return refuse(Result::OverLimit, "a dictionary larger than the limit");
    const std::uint64_t smallest = rar5 ? SmallestRing50 : SmallestRing15;
    // A limit below the smallest window is no reason to refuse: the member then keeps its own
    // rounded size.
    if (ring < smallest && smallest <= limits.maxDictionary) ring = smallest;
    // An empty member leaves before Member is built, so the window and the solid state stay as
    // they were.
    if (storedSize == 0) return {Result::Ok, {}, 0};
    rar::Member member(state, out, static_cast<std::size_t>(ring), fields.solid, family);
    rar::Bits bits(in);
    if (family == 15) outcome = rar::DecodeRar15(member, bits);
    if (family == 20) outcome = rar::DecodeRar20(member, bits, packedSize);
    if (family == 29) outcome = rar::DecodeRar29(member, bits, limits.maxDictionary);
    if (family == 50) outcome = rar::DecodeRar50(member, bits, fields.version == 70);
  }
  if (outcome.result != Result::Ok) {
    state.broken_ = true;
    return outcome;
  }
  // Ok with too few bytes is not checked, since a CRC over part of the member would not match.
  if (out.Written() < storedSize) {
    state.broken_ = true;  // the sink wanted no more
    return outcome;
  }
  // Before RAR 5 the CRC is compared whatever hasCrc says. A mismatch here leaves broken_ alone,
  // because the member did decode to its full size.
  if ((!rar5 || fields.hasCrc) && crc.Value() != crc32) {
    outcome.result = Result::BadCrc;
    outcome.detail = "the CRC-32 of the decoded bytes differs from the header's";
  } else if (fields.hasBlake2 && hash.Digest() != fields.blake2) {
    outcome.result = Result::BadCrc;
    outcome.detail = "the BLAKE2sp hash of the decoded bytes differs from the header's";
  } else if (rar5 && !fields.hasCrc && !fields.hasBlake2) {
    outcome.detail = "checked by its size only: the header keeps neither CRC-32 nor hash";
  }
  return outcome;
}

}  // namespace sb::decode
