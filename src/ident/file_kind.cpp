#include "ident/file_kind.h"

#include <algorithm>

#include "ident/ext_table.h"

namespace sb {

DescriptionBlock DescriptionLines;

void FileKind::Init(std::string_view path, const host::FileHead* source) {
  Path = path;
  Source = source;
  Lines.Clear();
  // The facts need no emptying: a kind is made afresh for every file, and
  // a fresh FactList is empty.
}

bool FileKind::OpenFile(host::InputFile& file) const {
  return Source != nullptr && Source->Share(file);
}

namespace {
const std::array<std::uint8_t, HeadSize> NoHead{};
}  // namespace

FileKind::FileKind() : Head(NoHead) {}

void FileKind::TakeHead(const HeadBytes& head, std::uint16_t count) {
  Head = HeadView(head);
  HeadCount = count;
}

bool FileKind::Check(const HeadBytes& head, std::uint16_t count) {
  TakeHead(head, count);
  ExtIndex = FindExt(ExtensionKey(Path));
  return true;
}

void FileKind::Describe() {
  if (ExtIndex == 0) return;
  Lines[1] = ExtTable.Entry(ExtIndex).Text.view();
  Lines[1] += " (?)";
}

}  // namespace sb
