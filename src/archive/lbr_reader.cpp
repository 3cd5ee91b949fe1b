#include "archive/lbr_reader.h"

#include <algorithm>
#include <array>
#include <vector>

#include "archive/cpm_headers.h"
#include "archive/reader_kind.h"
#include "common/byte_reader.h"
#include "decode/cpm_methods.h"
#include "decode/dos_member.h"
#include "decode/mdcd_methods.h"

namespace sb {

namespace {

constexpr std::int64_t SectorSize = 128;
constexpr std::size_t EntrySize = 32;
constexpr std::size_t EntriesInSector = 4;

// An entry: status, 8 + 3 name bytes (their high bits CP/M's attributes),
// index and length in sectors, CRC-16, the creation and change dates (CP/M
// day numbers), their times (DOS time words) and the pad count of the last
// sector.
constexpr std::size_t EntryStatus = 0;
constexpr std::size_t EntryName = 1;
constexpr std::size_t NameSize = 8;
constexpr std::size_t ExtensionSize = 3;
constexpr std::size_t EntryIndex = 12;
constexpr std::size_t EntryLength = 14;
constexpr std::size_t EntryCrc = 16;
constexpr std::size_t EntryCreated = 18;
constexpr std::size_t EntryChanged = 20;
constexpr std::size_t EntryCreatedTime = 22;
constexpr std::size_t EntryChangedTime = 24;
constexpr std::size_t EntryPad = 26;

constexpr std::uint8_t Active = 0x00;
constexpr std::uint8_t Deleted = 0xFE;
constexpr std::uint8_t Unused = 0xFF;

// CP/M counts days from 1 January 1978, day 1; DOS stamps start in 1980.
constexpr int CpmFirstYear = 1978;
constexpr int DosFirstYear = 1980;
constexpr int DosLastYear = 2107;

bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The packed DOS date of a CP/M day number; none for day 0 (no date) or a
// day outside the years that DOS stamps hold.
std::optional<std::uint16_t> DosDateOfDay(unsigned day) {
  if (day == 0) return std::nullopt;
  int year = CpmFirstYear;
  unsigned left = day - 1;
  for (;;) {
    unsigned length = IsLeap(year) ? 366 : 365;
    if (left < length) break;
    left -= length;
    ++year;
  }
  static constexpr std::array<unsigned, 12> MonthDays = {31, 28, 31, 30, 31, 30,
                                                         31, 31, 30, 31, 30, 31};
  unsigned month = 0;
  for (; month < 11; ++month) {
    unsigned length = MonthDays[month] + (month == 1 && IsLeap(year) ? 1 : 0);
    if (left < length) break;
    left -= length;
  }
  if (year < DosFirstYear || year > DosLastYear) return std::nullopt;
  return static_cast<std::uint16_t>((year - DosFirstYear) << 9 | (month + 1) << 5 | (left + 1));
}

// The 8 + 3 bytes as "NAME.EXT", without the attribute bits and the blanks.
std::string EntryNameText(const ByteReader& entry) {
  auto part = [&entry](std::size_t at, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char>(entry.U8(at + i) & 0x7F);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  std::string name = part(EntryName, NameSize);
  std::string extension = part(EntryName + NameSize, ExtensionSize);
  return extension.empty() ? name : name + "." + extension;
}

bool IsStatus(std::uint8_t status) {
  return status == Active || status == Deleted || status == Unused;
}

// "stored 1A2B, got 3C4D", as a test shows any other kind's bad CRC.
std::string CrcDifference(std::uint16_t stored, std::uint16_t got) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text = "stored ";
  for (int shift = 12; shift >= 0; shift -= 4) text += Digits[(stored >> shift) & 0xF];
  text += ", got ";
  for (int shift = 12; shift >= 0; shift -= 4) text += Digits[(got >> shift) & 0xF];
  return text;
}

// The CRC of what passes on its way to the next sink.
class XmodemSink final : public decode::Sink {
 public:
  explicit XmodemSink(decode::Sink& next) : next_(next) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    value = decode::XmodemCrc16(value, bytes);
    return next_.Write(bytes);
  }
  std::uint16_t value = 0;

 private:
  decode::Sink& next_;
};

}  // namespace

constexpr ReaderKind LbrReader::Kind{
    .Name = "lbr",
    .Words = "CP/M LBR library",
    .Title = "LBR",
    .ShortName = "LBR",
    .LongName = "LBR",
    .UnpackerRow = 16,
    .MinHeaderSize = EntrySize,
    .SmallestMember = EntrySize,
    .Extensions = {"LBR"},
    .Make = MakeReader<LbrReader>,
    .MayBe = &LbrReader::MayBe,
    .Decoding = &StatelessDecoding<&LbrReader::DecodeMember>::Make,
    // A stored member's CRC is XMODEM's, not ARC's: the decoding compares
    // it itself and says both values.
    .CrcOfDecodedBytes = false,
};

LbrReader::LbrReader() {
  SetKind(Kind);
}

// The directory's own entry first: active, a blank name, index 0 and a
// length of at least its own sector; the other entries of that sector carry
// a status of the three there are.
bool LbrReader::MayBe(DetectHead head, std::uint16_t count) {
  return count >= SectorSize && head[EntryStatus] == Active;
}

bool LbrReader::Recognize(DetectHead head, std::uint16_t count) {
  Position = 0;
  ByteReader bytes(head.data(), std::min<std::size_t>(count, head.size()));
  if (!bytes.Has(0, SectorSize)) return false;
  if (bytes.U8(EntryStatus) != Active || bytes.Bytes(EntryName, NameSize + ExtensionSize) !=
                                             std::string(NameSize + ExtensionSize, ' '))
    return false;
  if (bytes.U16(EntryIndex) != 0 || bytes.U16(EntryLength) == 0) return false;
  for (std::size_t i = 1; i < EntriesInSector; ++i)
    if (!IsStatus(bytes.U8(i * EntrySize + EntryStatus))) return false;
  return true;
}

void LbrReader::FirstEntry() {
  StartWalk();
  std::array<std::uint8_t, EntrySize> entry{};
  if (ReadHeader(Position, entry.data(), entry.size()) < EntrySize) return EndWalk();
  ByteReader bytes(entry.data(), entry.size());
  std::int64_t size = FileSize();
  directoryEnd_ =
      std::min<std::int64_t>(std::int64_t{Position} + bytes.U16(EntryLength) * SectorSize, size);
  if (!MoveTo(std::int64_t{Position} + static_cast<std::int64_t>(EntrySize), EntrySize))
    return EndWalk();
  NextEntry();
}

void LbrReader::NextEntry() {
  // Deleted and unused entries are passed; each is a step of the walk.
  for (;;) {
    if (std::int64_t{Position} + static_cast<std::int64_t>(EntrySize) > directoryEnd_)
      return EndWalk();
    std::array<std::uint8_t, EntrySize> entry{};
    if (ReadHeader(Position, entry.data(), entry.size()) < EntrySize) return EndWalk();
    bool active = entry[EntryStatus] == Active;
    if (active && !Quiet) FillMember(entry.data());
    bool moved = MoveTo(std::int64_t{Position} + static_cast<std::int64_t>(EntrySize), EntrySize);
    if (active) return;
    if (!moved) return EndWalk();
  }
}

decode::Outcome LbrReader::DecodeMember(const ArchiveEntry& entry, decode::PackedInput& packed,
                                        decode::Sink& sink, const decode::Limits& limits) {
  const auto packedBytes = static_cast<std::uint64_t>(entry.PackedBytes);
  if (entry.MethodCode != 0) return decode::DecodeCpmFile(packed, packedBytes, sink, limits);
  // LU and NULU take the CRC over the member's whole sectors, pad and all;
  // some writers (and unar's check) leave the pad out. A member that
  // matches either is sound.
  const auto size = static_cast<std::uint64_t>(entry.OrigSize);
  XmodemSink checked(sink);
  decode::Output out(checked, size, packedBytes, limits);
  decode::Outcome outcome = decode::CopyStoredBytes(packed, out, "LBR stored");
  if (outcome.result != decode::Result::Ok || out.Written() != size) return outcome;
  const auto stored = static_cast<std::uint16_t>(entry.Crc.Value);
  if (stored == 0) return outcome;
  const std::uint16_t withoutPad = checked.value;
  std::uint16_t whole = withoutPad;
  std::array<std::uint8_t, SectorSize> pad{};
  const std::size_t padSize = static_cast<std::size_t>(
      std::min<std::uint64_t>(packedBytes > size ? packedBytes - size : 0, pad.size()));
  const std::size_t got = packed.Read(pad.data(), padSize);
  whole = decode::XmodemCrc16(whole, std::span<const std::uint8_t>(pad.data(), got));
  if (stored != whole && stored != withoutPad) {
    outcome.result = decode::Result::BadCrc;
    outcome.detail = CrcDifference(stored, whole);
  }
  return outcome;
}

void LbrReader::FillMember(const std::uint8_t* data) {
  ByteReader entry(data, EntrySize);
  std::int64_t sectors = entry.U16(EntryLength);
  std::int64_t pad = entry.U8(EntryPad);
  std::int64_t stored = sectors * SectorSize;
  std::string name = EntryNameText(entry);
  Entry.SetPath(name);
  Entry.CompSize = stored;
  // A pad count that does not fit in the last sector is no pad count.
  std::int64_t length = pad < SectorSize && pad <= stored ? stored - pad : stored;
  Entry.OrigSize = length;
  Entry.MethodCode = 0;
  Entry.Method = "Stored    ";
  Entry.SetCrc16(entry.U16(EntryCrc));
  Entry.Security = SecurityMark::None;
  Entry.Encrypted = false;
  Entry.Deleted = false;
  // The change date when the library keeps one, else the creation date.
  unsigned day = entry.U16(EntryChanged);
  unsigned time = entry.U16(EntryChangedTime);
  if (day == 0) {
    day = entry.U16(EntryCreated);
    time = entry.U16(EntryCreatedTime);
  }
  if (std::optional<std::uint16_t> date = DosDateOfDay(day)) {
    Entry.SetDosStamp(static_cast<std::uint32_t>(*date) << 16 | time);
  } else {
    Entry.DosStamp.reset();
    Entry.HostTime.reset();
  }
  // A member whose name and own header both say it is packed is listed by
  // its original name.
  std::int64_t at = entry.U16(EntryIndex) * SectorSize;
  Entry.DataOffset = at;
  Entry.PackedBytes = stored;
  std::vector<std::uint8_t> head(
      static_cast<std::size_t>(std::min<std::int64_t>(stored, CpmHeaderReadSize)));
  std::size_t got = ReadBytes(at, head.data(), head.size());
  std::optional<CpmPackedHeader> packed = ReadCpmPackedHeader(ByteReader(head.data(), got));
  if (packed && CpmNameMarksPacking(name, packed->Packing)) {
    Entry.SetPath(packed->Name);
    Entry.StoredPath = name;
    Entry.OrigSize = -1;
    Entry.OrigSizeUnknown = true;
    Entry.MethodCode = CpmMethodCode(packed->Packing);
    Entry.Method = CpmMethodText(packed->Packing);
    // The packed file is the member's bytes without the pad.
    Entry.PackedBytes = length;
  }
}

}  // namespace sb
