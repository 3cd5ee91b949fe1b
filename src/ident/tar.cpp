#include "ident/tar.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_reader.h"
#include "common/helpers.h"
#include "ident/document_lines.h"

namespace sb {

namespace {
// A header block of 512 bytes: the name, the size in octal (or in base 256
// behind a set top bit), the checksum, the type flag, the magic and, in
// ustar, the prefix of a long name.
constexpr std::size_t BlockSize = 512;
constexpr std::size_t Name = 0;
constexpr std::size_t NameSize = 100;
constexpr std::size_t Size = 124;
constexpr std::size_t SizeField = 12;
constexpr std::size_t Checksum = 148;
constexpr std::size_t ChecksumField = 8;
constexpr std::size_t TypeFlag = 156;
constexpr std::size_t Magic = 257;
constexpr std::size_t Prefix = 345;
constexpr std::size_t PrefixSize = 155;
constexpr std::string_view UstarMagic(
    "ustar\0"
    "00",
    8);
constexpr std::string_view GnuMagic("ustar  \0", 8);
// The types of the headers that describe the next member rather than being
// one: GNU's long name and long link, pax's extended and global headers.
constexpr char GnuLongName = 'L';
constexpr char GnuLongLink = 'K';
constexpr char PaxHeader = 'x';
constexpr char PaxGlobal = 'g';
constexpr char GnuVolume = 'V';
// GNU's old sparse member: its header's map of four runs ends in a flag
// that extension headers follow, each of 21 runs and a flag of its own.
constexpr char GnuSparse = 'S';
constexpr std::size_t SparseExtended = 482;
constexpr std::size_t ExtensionExtended = 504;
// The walk reads at most this many headers; a larger archive is counted as
// "at least" so many.
constexpr unsigned HeadersMax = 1000;
constexpr std::size_t LongNameRead = 4096;
constexpr std::size_t NameKeep = 64;

enum class Layout { Ustar, Gnu, V7 };

// An octal field: leading blanks, digits, then a blank or a zero byte.
std::optional<std::uint64_t> Octal(const ByteReader& header, std::size_t at, std::size_t size) {
  std::size_t i = 0;
  while (i < size && header.U8(at + i) == ' ') ++i;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (; i < size; ++i) {
    std::uint8_t c = header.U8(at + i);
    if (c < '0' || c > '7') break;
    value = value * 8 + (c - '0');
    ++digits;
  }
  if (digits == 0 || digits > 21) return std::nullopt;
  for (; i < size; ++i) {
    std::uint8_t c = header.U8(at + i);
    if (c != ' ' && c != 0) return std::nullopt;
  }
  return value;
}

// The size field: octal, or GNU's base 256 behind the top bit (a size that
// does not fit in 63 bits is none).
std::optional<std::uint64_t> SizeOf(const ByteReader& header) {
  if ((header.U8(Size) & 0x80) == 0) return Octal(header, Size, SizeField);
  std::uint64_t value = header.U8(Size) & 0x7F;
  for (std::size_t i = 1; i < SizeField; ++i) {
    if (value >> 55 != 0) return std::nullopt;
    value = (value << 8) | header.U8(Size + i);
  }
  return value;
}

// True when the checksum field holds the sum of the header's bytes, the
// field counted as blanks; as unsigned bytes, or signed as some old tars
// summed them.
bool ChecksumHolds(const ByteReader& header) {
  std::optional<std::uint64_t> stored = Octal(header, Checksum, ChecksumField);
  if (!stored) return false;
  std::int64_t unsignedSum = 0;
  std::int64_t signedSum = 0;
  for (std::size_t i = 0; i < BlockSize; ++i) {
    std::uint8_t byte = i >= Checksum && i < Checksum + ChecksumField ? ' ' : header.U8(i);
    unsignedSum += byte;
    signedSum += static_cast<std::int8_t>(byte);
  }
  return static_cast<std::int64_t>(*stored) == unsignedSum ||
         static_cast<std::int64_t>(*stored) == signedSum;
}

std::optional<Layout> LayoutOf(const ByteReader& header) {
  std::string magic = header.Bytes(Magic, UstarMagic.size());
  if (magic == GnuMagic) return Layout::Gnu;
  if (magic.substr(0, 6) == UstarMagic.substr(0, 6)) return Layout::Ustar;
  if (header.U8(Name) != 0 && ChecksumHolds(header)) return Layout::V7;
  return std::nullopt;
}

std::string Text(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t size) {
  if (at >= bytes.size()) return {};
  size = std::min(size, bytes.size() - at);
  std::string_view view(reinterpret_cast<const char*>(bytes.data()) + at, size);
  return std::string(view.substr(0, view.find('\0')));
}

// The member name of a header: ustar's prefix, a slash, the name.
std::string HeaderName(const std::vector<std::uint8_t>& header, Layout layout) {
  std::string name = Text(header, Name, NameSize);
  std::string prefix = layout == Layout::Ustar ? Text(header, Prefix, PrefixSize) : std::string();
  return prefix.empty() ? name : prefix + "/" + name;
}

// The path of a pax extended header's records ("27 path=...\n"), each
// record's length taken from its own digits. GNU's sparse members of the
// pax formats keep their own name in GNU.sparse.name; their path is one
// that GNU tar makes up ("./GNUSparseFile.1234/name").
std::string PaxPath(const std::vector<std::uint8_t>& data) {
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  std::string path;
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t blank = text.find(' ', position);
    if (blank == std::string_view::npos || blank - position > 10) break;
    std::uint64_t length = 0;
    for (std::size_t i = position; i < blank; ++i) {
      if (text[i] < '0' || text[i] > '9') return {};
      length = length * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (length <= blank - position || length > text.size() - position) break;
    std::string_view record = text.substr(blank + 1, position + length - blank - 1);
    if (!record.empty() && record.back() == '\n') record.remove_suffix(1);
    if (record.starts_with("GNU.sparse.name=")) {
      record.remove_prefix(16);
      return std::string(record);
    }
    if (record.starts_with("path=") && path.empty()) {
      record.remove_prefix(5);
      path = std::string(record);
    }
    position += length;
  }
  return path;
}

struct Walk {
  std::string firstName;
  unsigned members = 0;
  bool reachedEnd = false;  // a zero block or the file's end after the last member
  bool bounded = false;     // the walk read as many headers as it may
};

Walk WalkHeaders(const DocumentInput& input, Layout layout) {
  Walk walk;
  std::int64_t fileSize = input.Size();
  std::int64_t offset = 0;
  std::string nextName;  // from a long-name or pax header before a member
  for (unsigned headers = 0; headers < HeadersMax; ++headers) {
    if (offset >= fileSize) {
      walk.reachedEnd = true;
      break;
    }
    std::vector<std::uint8_t> block = input.Read(offset, BlockSize);
    if (block.size() < BlockSize) break;
    ByteReader header(block.data(), block.size());
    bool empty = true;
    for (std::uint8_t byte : block) empty = empty && byte == 0;
    if (empty) {
      walk.reachedEnd = true;
      break;
    }
    std::optional<std::uint64_t> size = SizeOf(header);
    if (!ChecksumHolds(header) || !size) break;
    // The data blocks after the header; each step moves on by one header
    // at least, and a size past the file's end ends the walk.
    std::uint64_t blocks = (*size + BlockSize - 1) / BlockSize;
    if (blocks > static_cast<std::uint64_t>(fileSize) / BlockSize) break;
    std::int64_t next = offset + static_cast<std::int64_t>((blocks + 1) * BlockSize);
    char type = static_cast<char>(header.U8(TypeFlag));
    // The extension headers of an old sparse member stand between its
    // header and its data; each counts as a header read.
    if (type == GnuSparse && header.U8(SparseExtended) != 0) {
      bool extended = true;
      while (extended && headers + 1 < HeadersMax && next <= fileSize) {
        std::vector<std::uint8_t> extension =
            input.Read(next - static_cast<std::int64_t>(blocks * BlockSize), BlockSize);
        if (extension.size() < BlockSize) break;
        extended = extension[ExtensionExtended] != 0;
        next += BlockSize;
        ++headers;
      }
    }
    if (type == GnuLongName || type == PaxHeader) {
      if (walk.members == 0 && nextName.empty()) {
        std::vector<std::uint8_t> data =
            input.Read(offset + BlockSize, std::min<std::uint64_t>(*size, LongNameRead));
        nextName = type == PaxHeader ? PaxPath(data) : Text(data, 0, data.size());
      }
    } else if (type != GnuLongLink && type != PaxGlobal && type != GnuVolume) {
      if (walk.members == 0)
        walk.firstName = nextName.empty() ? HeaderName(block, layout) : nextName;
      ++walk.members;
    }
    if (next > fileSize) break;
    offset = next;
    walk.bounded = headers + 1 == HeadersMax;
  }
  return walk;
}
}  // namespace

bool TarKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  return HeadCount >= Magic + UstarMagic.size() && LayoutOf(ByteReader(Head)).has_value();
}

void TarKind::Describe() {
  std::vector<std::uint8_t> first(Head.begin(), Head.end());
  Layout layout = *LayoutOf(ByteReader(Head));
  host::InputFile file;
  OpenFile(file);
  DocumentInput input{Head, HeadCount, file};
  Walk walk = WalkHeaders(input, layout);
  bool pax = Head[TypeFlag] == PaxHeader || Head[TypeFlag] == PaxGlobal;
  switch (layout) {
    case Layout::Ustar:
      Lines[1] = pax ? "TAR archive, POSIX pax format" : "TAR archive, POSIX ustar format";
      break;
    case Layout::Gnu:
      Lines[1] = "TAR archive, GNU format";
      break;
    case Layout::V7:
      Lines[1] = "TAR archive, old Unix format";
      break;
  }
  std::string name = walk.members > 0 ? walk.firstName : HeaderName(first, layout);
  name = ShownText(name, NameKeep);
  std::size_t number = 2;
  if (walk.reachedEnd) Facts.Number("member_count", walk.members);
  Facts.Text("first_member", name);
  if (!name.empty()) Lines[number++] = "First member: " + name;
  if (walk.reachedEnd) {
    Lines[number] = Counted(walk.members, "member");
  } else if (walk.bounded) {
    Lines[number] = "At least " + Counted(walk.members, "member");
  } else if (walk.members > 0) {
    Lines[number] = "Damaged or cut short after " + Counted(walk.members, "member");
  }
}

}  // namespace sb
