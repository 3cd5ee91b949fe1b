#include "ident/dcx.h"

#include <array>
#include <string>

#include "common/byte_reader.h"
#include "common/helpers.h"
#include "host/file.h"
#include "ident/images.h"

namespace sb {

namespace {
// The magic number, then the page offsets, ended by a zero or by the
// table's 1024th entry.
constexpr std::uint32_t DcxMagic = 0x3ADE68B1;
constexpr std::size_t Magic = 0;
constexpr std::size_t Table = 4;
constexpr unsigned MostPages = 1023;
constexpr std::size_t TableSize = (MostPages + 1) * 4;
constexpr std::size_t PcxHeaderSize = 128;
}  // namespace

bool DcxKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ByteReader header(Head);
  // A first page that starts after the magic number is the least a file of
  // pages has.
  return HeadCount >= Table + 4 && header.U32(Magic) == DcxMagic && header.U32(Table) >= Table + 4;
}

void DcxKind::Describe() {
  host::InputFile file;
  if (!OpenFile(file)) return;
  std::array<std::uint8_t, TableSize> table{};
  long got = file.ReadAt(Table, table.data(), table.size());
  ByteReader offsets(table.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
  unsigned pages = 0;
  while (pages < MostPages && offsets.Has(pages * 4u, 4) && offsets.U32(pages * 4u) != 0) ++pages;
  Lines[1] = "DCX multi-page PCX file, " + ZeroPadded(pages, 0) + (pages == 1 ? " page" : " pages");

  HeadBytes page{};
  std::uint32_t first = offsets.U32(0);
  long pageGot = file.ReadAt(first, page.data(), PcxHeaderSize);
  if (pageGot <= 0) {
    Lines[2] = "First page past the end of the file";
    Facts.Number("image_count", pages);
    return;
  }
  // The PCX row's own reading, on the first page's header.
  PcxKind pcx;
  pcx.Init(Path, Source);
  if (!pcx.Check(page, static_cast<std::uint16_t>(pageGot))) {
    Lines[2] = "First page is no PCX image";
    Facts.Number("image_count", pages);
    return;
  }
  pcx.Describe();
  Lines[2] = pcx.DescribedLines()[1];
  // The first page's image, then the pages.
  pcx.DescribedFacts().WriteTo(Facts);
  Facts.Number("image_count", pages);
}

}  // namespace sb
