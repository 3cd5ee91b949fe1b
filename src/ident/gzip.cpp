#include "ident/gzip.h"

#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/helpers.h"
#include "ident/document_lines.h"

namespace sb {

namespace {
// The member header: magic 1F 8B, method 8 (deflate), flags, the time,
// extra flags and the system; then the optional fields in the flags'
// order. The last four bytes of the file are the original size.
constexpr std::uint8_t Magic1 = 0x1F;
constexpr std::uint8_t Magic2 = 0x8B;
constexpr std::uint8_t Deflate = 8;
constexpr std::size_t Flags = 3;
constexpr std::size_t Time = 4;
constexpr std::size_t ExtraFlags = 8;
constexpr std::size_t System = 9;
constexpr std::size_t HeaderSize = 10;
constexpr std::uint8_t HasExtra = 0x04;
constexpr std::uint8_t HasName = 0x08;
constexpr std::uint8_t HasComment = 0x10;
constexpr std::uint8_t ReservedFlags = 0xE0;
constexpr std::uint8_t SlowestExtra = 2;
constexpr std::uint8_t FastestExtra = 4;
// The header, the trailer's crc and size.
constexpr std::int64_t SmallestFile = HeaderSize + 8;
// The header's fields are looked for in this much of the file's start.
constexpr std::size_t HeaderRead = 4096;
constexpr std::size_t NameKeep = 64;
// Deflate packs at most about 1032 to 1: a file smaller than 4 GB / 1032
// cannot have held 4 GB, so its size is no remainder.
constexpr std::int64_t WholeSizeBelow = (std::int64_t{1} << 32) / 1032;

const char* SystemName(std::uint8_t system) {
  static const char* const Names[] = {"FAT (DOS, OS/2, Windows)",
                                      "Amiga",
                                      "VMS",
                                      "Unix",
                                      "VM/CMS",
                                      "Atari TOS",
                                      "HPFS (OS/2)",
                                      "Macintosh",
                                      "Z-System",
                                      "CP/M",
                                      "TOPS-20",
                                      "NTFS",
                                      "QDOS",
                                      "Acorn RISC OS"};
  return system < std::size(Names) ? Names[system] : nullptr;
}

// The zero-ended text at position, moving past it; false when the read
// bytes end first.
bool ZeroEnded(const std::vector<std::uint8_t>& bytes, std::size_t& position, std::string& text) {
  std::size_t start = position;
  while (position < bytes.size() && bytes[position] != 0) ++position;
  if (position >= bytes.size()) return false;
  text = ShownText(
      std::string_view(reinterpret_cast<const char*>(bytes.data()) + start, position - start),
      NameKeep);
  ++position;
  return true;
}
}  // namespace

bool GzipKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ByteReader header(Head);
  return HeadCount >= HeaderSize && header.U8(0) == Magic1 && header.U8(1) == Magic2 &&
         header.U8(2) == Deflate && (header.U8(Flags) & ReservedFlags) == 0;
}

void GzipKind::Describe() {
  ByteReader header(Head);
  host::InputFile file;
  OpenFile(file);
  DocumentInput input{Head, HeadCount, file};
  std::uint8_t flags = header.U8(Flags);

  std::string name, comment;
  std::vector<std::uint8_t> start = input.Read(0, HeaderRead);
  std::size_t position = HeaderSize;
  bool whole = true;
  if ((flags & HasExtra) != 0) {
    position += 2 + std::size_t{ByteReader(start.data(), start.size()).U16(HeaderSize)};
  }
  if ((flags & HasName) != 0) whole = ZeroEnded(start, position, name);
  if (whole && (flags & HasComment) != 0) ZeroEnded(start, position, comment);

  std::size_t number = 1;
  Lines[number] = "GZIP compressed file";
  std::uint8_t extra = header.U8(ExtraFlags);
  if (extra == SlowestExtra) Lines[number] += ", best compression";
  if (extra == FastestExtra) Lines[number] += ", fastest compression";
  ++number;
  if (!name.empty()) {
    Facts.Text("original_name", name);
    Lines[number++] = "Original name: " + name;
  }
  std::int64_t size = input.Size();
  std::vector<std::uint8_t> trailer =
      size >= SmallestFile ? input.Read(size - 4, 4) : std::vector<std::uint8_t>{};
  if (trailer.size() == 4) {
    std::uint32_t original = ByteReader(trailer.data(), 4).U32(0);
    Facts.Number("original_size", original);
    Lines[number++] = (size < WholeSizeBelow ? "Original size: " : "Original size modulo 4 GB: ") +
                      Counted(original, "byte");
  }
  std::uint32_t time = header.U32(Time);
  const char* system = SystemName(header.U8(System));
  std::string made;
  if (time != 0) {
    Facts.Text("modified", IsoDateTime(time));
    made = "Last modified: " + DateTimeText(time);
  }
  if (system != nullptr) made += (made.empty() ? "Made on " : ", on ") + std::string(system);
  if (!made.empty()) Lines[number++] = made;
  if (!comment.empty()) {
    Facts.Text("comment", comment);
    Lines[number++] = "Comment: " + comment;
  }
}

}  // namespace sb
