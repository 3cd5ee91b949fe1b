#include "ident/windows_help.h"

#include <optional>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/helpers.h"
#include "ident/document_lines.h"

namespace sb {

namespace {
// The file header: magic, the directory's offset, the first free block
// (-1 for none) and the size of the whole file.
constexpr std::uint32_t HelpMagic = 0x00035F3F;
constexpr std::size_t DirectoryStart = 4;
constexpr std::size_t FirstFreeBlock = 8;
constexpr std::size_t EntireFileSize = 12;
constexpr std::size_t HeaderSize = 16;

// Every internal file starts with its reserved and used space and a flags
// byte.
constexpr std::size_t InternalHeaderSize = 9;
constexpr std::size_t InternalUsed = 4;

// The directory is a B-tree: its header, then its pages.
constexpr std::uint16_t BtreeMagic = 0x293B;
constexpr std::size_t BtreeHeaderSize = 38;
constexpr std::size_t BtreePageSize = 4;
constexpr std::size_t BtreeRootPage = 26;
constexpr std::size_t BtreeTotalPages = 30;
constexpr std::size_t BtreeLevels = 32;
// An index page: a word, the entry count, the page before the first entry,
// then names and page numbers. A leaf page: the same with the next leaf
// after it, then names and file offsets.
constexpr std::size_t PageEntries = 2;
constexpr std::size_t PagePrevious = 4;
constexpr std::size_t LeafNext = 6;
constexpr std::size_t LeafEntriesStart = 8;
constexpr std::uint16_t NoPage = 0xFFFF;
constexpr std::uint16_t PageSizeMin = 16;
constexpr std::uint16_t PageSizeMax = 16384;
constexpr unsigned LevelsMax = 8;
constexpr unsigned LeavesMax = 256;

// |SYSTEM: magic, the compiler's minor and major version, the date of the
// build, flags; then the title (before 3.1) or records of a type and a size.
constexpr std::uint16_t SystemMagic = 0x036C;
constexpr std::size_t SystemMinor = 2;
constexpr std::size_t SystemGenDate = 6;
constexpr std::size_t SystemHeaderSize = 12;
constexpr std::uint16_t Minor30 = 15;
constexpr std::uint16_t Minor31 = 21;
constexpr std::uint16_t Minor95 = 27;
constexpr std::uint16_t MinorMvb = 33;
constexpr std::uint16_t TitleRecord = 1;
constexpr std::uint16_t CopyrightRecord = 2;
constexpr std::size_t SystemRead = 4096;
constexpr unsigned RecordsMax = 128;
constexpr std::size_t TextKeep = 60;

const char* VersionName(std::uint16_t minor) {
  switch (minor) {
    case Minor30:
      return "3.0";
    case Minor31:
      return "3.1";
    case Minor95:
    case MinorMvb:
      return "95";
    default:
      return nullptr;
  }
}

struct Directory {
  std::int64_t pagesStart = 0;
  std::uint16_t pageSize = 0;
  std::uint16_t totalPages = 0;
};

std::vector<std::uint8_t> Page(const DocumentInput& input, const Directory& directory,
                               std::uint16_t page) {
  if (page >= directory.totalPages) return {};
  std::vector<std::uint8_t> bytes = input.Read(
      directory.pagesStart + std::int64_t{page} * directory.pageSize, directory.pageSize);
  if (bytes.size() < directory.pageSize) bytes.clear();
  return bytes;
}

// The zero-ended name at offset of a page; false when it runs off the page.
bool NameAt(const std::vector<std::uint8_t>& page, std::size_t& offset, std::string& name) {
  name.clear();
  while (offset < page.size() && page[offset] != 0) name += static_cast<char>(page[offset++]);
  if (offset >= page.size()) return false;
  ++offset;
  return true;
}

// The offset of the internal file called name: down the first entries of
// the index pages to the first leaf, then along the leaves. Each step is
// bounded, and a leaf chain that loops ends at the page count.
std::optional<std::uint32_t> FindFile(const DocumentInput& input, std::uint32_t directoryAt,
                                      const std::string& wanted) {
  std::vector<std::uint8_t> head = input.Read(directoryAt, InternalHeaderSize + BtreeHeaderSize);
  ByteReader btree(head.data(), head.size());
  constexpr std::size_t B = InternalHeaderSize;
  if (head.size() < InternalHeaderSize + BtreeHeaderSize || btree.U16(B) != BtreeMagic) {
    return std::nullopt;
  }
  Directory directory{directoryAt + std::int64_t{InternalHeaderSize + BtreeHeaderSize},
                      btree.U16(B + BtreePageSize), btree.U16(B + BtreeTotalPages)};
  if (directory.pageSize < PageSizeMin || directory.pageSize > PageSizeMax) return std::nullopt;
  std::uint16_t page = btree.U16(B + BtreeRootPage);
  unsigned levels = btree.U16(B + BtreeLevels);
  if (levels == 0 || levels > LevelsMax) return std::nullopt;
  for (unsigned level = 1; level < levels; ++level) {
    std::vector<std::uint8_t> index = Page(input, directory, page);
    if (index.empty()) return std::nullopt;
    page = ByteReader(index.data(), index.size()).U16(PagePrevious);
  }
  for (unsigned leaves = 0; leaves < LeavesMax && leaves < directory.totalPages; ++leaves) {
    std::vector<std::uint8_t> leaf = Page(input, directory, page);
    if (leaf.empty()) return std::nullopt;
    ByteReader fields(leaf.data(), leaf.size());
    std::size_t offset = LeafEntriesStart;
    std::string name;
    for (unsigned entry = 0; entry < fields.U16(PageEntries); ++entry) {
      if (!NameAt(leaf, offset, name) || !fields.Has(offset, 4)) break;
      if (name == wanted) return fields.U32(offset);
      offset += 4;
    }
    page = fields.U16(LeafNext);
    if (page == NoPage) break;
  }
  return std::nullopt;
}

struct SystemFacts {
  std::uint16_t minor = 0;
  std::uint32_t genDate = 0;
  std::string title;
  std::string copyright;
};

std::optional<SystemFacts> ReadSystem(const DocumentInput& input, std::uint32_t at) {
  std::vector<std::uint8_t> bytes = input.Read(at, InternalHeaderSize + SystemRead);
  ByteReader file(bytes.data(), bytes.size());
  constexpr std::size_t S = InternalHeaderSize;
  if (!file.Has(S, SystemHeaderSize) || file.U16(S) != SystemMagic) return std::nullopt;
  SystemFacts system;
  system.minor = file.U16(S + SystemMinor);
  system.genDate = file.U32(S + SystemGenDate);
  // The records end where the file's used space does, or where the read did.
  std::size_t end = std::min<std::size_t>(bytes.size(), S + std::size_t{file.U32(InternalUsed)});
  std::size_t position = S + SystemHeaderSize;
  auto text = [&bytes](std::size_t from, std::size_t size) {
    return ShownText(std::string_view(reinterpret_cast<const char*>(bytes.data()) + from, size),
                     TextKeep);
  };
  if (system.minor <= Minor30 + 1) {
    if (position < end) system.title = text(position, end - position);
    return system;
  }
  for (unsigned record = 0; record < RecordsMax && position + 4 <= end; ++record) {
    std::uint16_t type = file.U16(position);
    std::size_t size = file.U16(position + 2);
    position += 4;
    if (size > end - position) break;
    if (type == TitleRecord && system.title.empty()) system.title = text(position, size);
    if (type == CopyrightRecord && system.copyright.empty())
      system.copyright = text(position, size);
    position += size;
  }
  return system;
}
}  // namespace

bool HlpKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ByteReader header(Head);
  std::uint32_t freeBlock = header.U32(FirstFreeBlock);
  std::uint32_t size = header.U32(EntireFileSize);
  return HeadCount >= HeaderSize && header.U32(0) == HelpMagic &&
         header.U32(DirectoryStart) >= HeaderSize && header.U32(DirectoryStart) < size &&
         (freeBlock == 0xFFFFFFFF || (freeBlock >= HeaderSize && freeBlock < size));
}

void HlpKind::Describe() {
  ByteReader header(Head);
  host::InputFile file;
  OpenFile(file);
  DocumentInput input{Head, HeadCount, file};
  std::optional<SystemFacts> system;
  if (std::optional<std::uint32_t> at = FindFile(input, header.U32(DirectoryStart), "|SYSTEM")) {
    system = ReadSystem(input, *at);
  }
  std::size_t number = 1;
  Lines[number] = "Windows Help file";
  const char* version = system ? VersionName(system->minor) : nullptr;
  if (version != nullptr) Lines[number] += std::string(" for Windows ") + version;
  ++number;
  if (system && !system->title.empty()) {
    Facts.Text("title", system->title);
    Lines[number++] = "Title: " + system->title;
  }
  if (version != nullptr) Facts.Text("version", version);
  if (system && !system->copyright.empty()) Lines[number++] = system->copyright;
  if (system && system->genDate != 0) {
    Lines[number++] = "Compiled: " + DateTimeText(system->genDate).substr(0, 11);
  }
  std::uint32_t size = header.U32(EntireFileSize);
  if (input.Size() != size) {
    Lines[number++] = "The header gives " + Counted(size, "byte") + ", the file has " +
                      std::to_string(input.Size());
  }
}

}  // namespace sb
