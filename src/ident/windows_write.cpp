#include "ident/windows_write.h"

#include <string>

#include "common/byte_reader.h"
#include "common/helpers.h"
#include "ident/document_lines.h"

namespace sb {

namespace {
// The header: the identifier (0BE32h where the document may hold OLE
// objects), a zero word, the tool word, four zero words, then the end of
// the text as a byte offset (the text starts at 128) and the page numbers
// of the tables, in pages of 128 bytes.
constexpr std::uint16_t WriteIdentifier = 0xBE31;
constexpr std::uint16_t WriteOleIdentifier = 0xBE32;
constexpr std::size_t Type = 2;
constexpr std::size_t Tool = 4;
constexpr std::uint16_t WriteTool = 0xAB00;
constexpr std::size_t Reserved = 6;
constexpr std::size_t ReservedWords = 4;
constexpr std::size_t TextEnd = 14;
constexpr std::size_t PageTablePage = 26;
constexpr std::size_t FontTablePage = 28;
constexpr std::size_t FilePages = 96;
constexpr std::uint32_t HeaderSize = 128;
constexpr std::uint32_t WritePage = 128;
// A page table starts with its count of printed pages; more than this is
// no count of a real document.
constexpr std::uint16_t PrintedPagesMax = 0x7FFF;
}  // namespace

bool WriKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ByteReader header(Head);
  std::uint16_t identifier = header.U16(0);
  if (HeadCount < HeaderSize ||
      (identifier != WriteIdentifier && identifier != WriteOleIdentifier) ||
      header.U16(Type) != 0 || header.U16(Tool) != WriteTool) {
    return false;
  }
  for (std::size_t word = 0; word < ReservedWords; ++word) {
    if (header.U16(Reserved + 2 * word) != 0) return false;
  }
  return true;
}

void WriKind::Describe() {
  ByteReader header(Head);
  Lines[1] = header.U16(0) == WriteOleIdentifier ? "Windows Write document with OLE objects"
                                                 : "Windows Write document";
  std::uint32_t textEnd = header.U32(TextEnd);
  std::uint32_t text = textEnd >= HeaderSize ? textEnd - HeaderSize : 0;
  Lines[2] = "Text of " + Counted(text, "character");

  host::InputFile file;
  OpenFile(file);
  DocumentInput input{Head, HeadCount, file};
  std::optional<std::uint16_t> printed;
  std::uint16_t pageTable = header.U16(PageTablePage);
  // An empty page table has the font table's page number: the document
  // was never paginated.
  if (pageTable != header.U16(FontTablePage) && pageTable < header.U16(FilePages)) {
    std::vector<std::uint8_t> count = input.Read(std::int64_t{pageTable} * WritePage, 2);
    std::uint16_t pages = count.size() == 2 ? ByteReader(count.data(), 2).U16(0) : 0;
    if (pages > 0 && pages <= PrintedPagesMax) {
      printed = pages;
      Lines[3] = Counted(pages, "page");
    }
  }
  std::int64_t needed = std::int64_t{header.U16(FilePages)} * WritePage;
  if (input.Size() < needed || input.Size() < textEnd)
    Lines[printed ? 4 : 3] = "The file is cut short";
  Facts.Number("pages", printed);
  Facts.Number("text_length", text);
}

}  // namespace sb
