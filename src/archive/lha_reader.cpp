#include "archive/lha_reader.h"

#include <algorithm>
#include <array>
#include <string>

#include "archive/archive_routines.h"
#include "common/helpers.h"
#include "host/local_time.h"

namespace sb {

namespace {

constexpr std::size_t FixedSize = 22;
// A level 2 header: a 16-bit header size, the fields up to the header level
// at 20, its CRC, an OS byte and the size of the first extended header.
constexpr std::size_t Level2FixedSize = 26;

bool HasSeparator(std::string_view name) {
  return name.find_first_of("\\/") != std::string_view::npos;
}

}  // namespace

LhaReader::LhaReader() {
  SetKind("LHA", "LHArc/LA", 5);
  MinHeaderSize = FixedSize;
}

bool LhaReader::Recognize(DetectHead head, std::uint16_t) {
  if (StartsWithMZ(head) || FindSignature(head, "LARC V", 0, 1000)) {
    SelfExtracting = true;
    auto found = FindSignature(head, "-lz", 0, 1000);
    if (!found) found = FindSignature(head, "-lh", 0, 2000);
    if (found) {
      Position = static_cast<std::int32_t>(*found) - 2;
      return true;
    }
  }
  Position = 0;
  return head[2] == '-' && head[3] == 'l' && head[6] == '-';
}

void LhaReader::FirstEntry() {
  StartWalk();
  NextEntry();
}

void LhaReader::NextEntry() {
  std::array<std::uint8_t, Level2FixedSize> bytes{};
  std::size_t got = ReadHeader(Position, bytes.data(), bytes.size());
  if (got < FixedSize) return EndWalk();
  ByteReader fixed(bytes.data(), bytes.size());
  std::uint8_t level = fixed.U8(20);
  // A level 2 header's size is 16 bits, so its first byte may be 0; the
  // method identifier around it tells it from the end mark.
  if (level == 2 && fixed.U8(2) == '-' && fixed.U8(6) == '-') return ReadLevel2(fixed);
  if (fixed.U8(0) == 0) return EndWalk();

  std::uint8_t nameLength = fixed.U8(21);
  std::array<std::uint8_t, 255 + 2> nameAndCrc{};
  ReadBytes(std::int64_t{Position} + FixedSize, nameAndCrc.data(), nameLength + 2u);
  ByteReader tail(nameAndCrc.data(), nameAndCrc.size());
  if (!Quiet) {
    Entry.Name = BytesText(nameAndCrc.data(), nameLength);
    Entry.CompSize = fixed.S32(7);
    Entry.OrigSize = fixed.S32(11);
    Entry.Stamp = FormatStamp(fixed.U32(15));
    Entry.Method = fixed.Bytes(2, 5);
    Entry.Crc = CrcText16(tail.U16(nameLength));
    Entry.Security.Clear();
    Entry.Remark.Clear();
    Secured = false;
    if (HasSeparator(Entry.Name)) HasPaths = true;
  }
  // Above level 0: the OS byte and the size of the first extended header,
  // whose extended headers the compressed size counts.
  std::int64_t headerLength = 24 + nameLength;
  if (level > 0) {
    LongName = "LHA";
    headerLength += 3;
  }
  MoveTo(std::int64_t{Position} + headerLength + fixed.S32(7), headerLength);
}

void LhaReader::ReadLevel2(const ByteReader& fixed) {
  std::uint16_t headerSize = fixed.U16(0);
  LongName = "LHA";
  if (!Quiet) {
    // The name and its directory are extended headers: a type byte, the
    // data and the next header's size. A directory separates its parts
    // with FFh.
    std::string name;
    std::string directory;
    std::int64_t at = std::int64_t{Position} + Level2FixedSize;
    std::int64_t end = std::int64_t{Position} + headerSize;
    std::uint16_t size = fixed.U16(24);
    while (size >= 3 && at + size <= end) {
      std::string data(size, '\0');
      ReadBytes(at, reinterpret_cast<std::uint8_t*>(data.data()), size);
      char type = data[0];
      std::string text = data.substr(1, size - 3);
      if (type == 1) name = text;
      if (type == 2) {
        std::replace(text.begin(), text.end(), '\xFF', '/');
        if (!text.empty() && text.back() != '/') text += '/';
        directory = text;
      }
      at += size;
      size = ByteReader(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())
                 .U16(data.size() - 2);
    }
    Entry.Name = directory + name;
    Entry.CompSize = fixed.S32(7);
    Entry.OrigSize = fixed.S32(11);
    // Level 2 holds a Unix time.
    Entry.Stamp = FormatStamp(host::LocalDosStamp(fixed.U32(15)));
    Entry.Method = fixed.Bytes(2, 5);
    Entry.Crc = CrcText16(fixed.U16(21));
    Entry.Security.Clear();
    Entry.Remark.Clear();
    Secured = false;
    if (HasSeparator(Entry.Name)) HasPaths = true;
  }
  std::int64_t headerLength = std::max<std::int64_t>(headerSize, Level2FixedSize);
  MoveTo(std::int64_t{Position} + headerLength + fixed.S32(7), headerLength);
}

void LhaReader::Summarize() {
  QuietWalk(WalkExtent::WholeArchive);
}

}  // namespace sb
