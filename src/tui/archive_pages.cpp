#include "tui/archive_pages.h"

#include <limits>
#include <utility>

#include "archive/archive_lines.h"
#include "archive/archive_registry.h"
#include "archive/comment_lines.h"

namespace sb {

ArchivePages::ArchivePages(std::string path, bool padNames, ArchiveReader& reader, InfoTest* test,
                           std::size_t nameColumns)
    : ArchivePages(host::ByteSource::File(std::move(path)), padNames, reader, test, nameColumns) {}

ArchivePages::ArchivePages(host::ByteSource source, bool padNames, ArchiveReader& reader,
                           InfoTest* test, std::size_t nameColumns)
    : source_(std::move(source)), padNames_(padNames), nameColumns_(nameColumns) {
  if (test == nullptr) {
    Walk(reader, 0);
    listed_ = count_;
    KeepComment(reader);
    return;
  }
  // The members' bytes are read through an open of the file's own.
  file_.Open(source_);
  FileHeadBytes bytes(file_);
  ArchiveTest tested(reader.ThisKind(), bytes, test->Limits);
  Walk(reader, 0, &tested);
  file_.Close();
  test->Verdict = tested.Verdict(reader.WalkEnded());
  listed_ = count_;
  tested.ForEachLine(LineText::Cp437, [this](std::string_view line) {
    if (count_ < std::numeric_limits<std::uint32_t>::max()) {
      tested_.emplace_back(line);
      ++count_;
    }
  });
  KeepComment(reader);
}

void ArchivePages::KeepComment(const ArchiveReader& reader) {
  if (!reader.Comment) return;
  for (std::string& line : CommentLines(*reader.Comment)) {
    if (count_ == std::numeric_limits<std::uint32_t>::max()) break;
    tested_.push_back(std::move(line));
    ++count_;
  }
}

void ArchivePages::Walk(ArchiveReader& reader, std::uint32_t first, ArchiveTest* test) {
  ++walks_;
  first_ = first;
  page_.clear();
  std::uint32_t index = 0;
  std::uint64_t members = 0;
  ForEachArchiveInfoLine(
      reader, padNames_,
      [&](std::string_view line) {
        if (index >= first && index - first < PageLines) page_.emplace_back(line);
        // The walk hands a member's line while it stands on the member;
        // the lines after the members come once it has ended.
        if (index >= FirstMemberLine && !reader.AtEnd) ++members;
        // A count that no list position could hold stops growing: the lines
        // beyond it are never shown.
        if (index < std::numeric_limits<std::uint32_t>::max()) ++index;
      },
      LineText::Cp437, test, nameColumns_);
  if (walks_ == 1) {
    count_ = index;
    members_ = members;
  }
}

void ArchivePages::SetNameColumns(std::size_t columns) {
  if (columns == nameColumns_) return;
  nameColumns_ = columns;
  if (walks_ > 0) page_.clear();
  first_ = std::numeric_limits<std::uint32_t>::max();
}

bool ArchivePages::MemberAt(std::uint32_t index, std::uint64_t& member) const {
  if (index < FirstMemberLine || index >= count_ || index - FirstMemberLine >= members_)
    return false;
  member = index - FirstMemberLine;
  return true;
}

std::string_view ArchivePages::Line(std::uint32_t index) {
  if (index >= count_) return {};
  if (index >= listed_) return tested_[index - listed_];
  if (index < first_ || index - first_ >= PageLines) {
    // The page around the line, so that moving on either way finds its
    // lines held. A file that is no archive now has no lines.
    std::uint32_t first = index > PageLines / 2 ? index - PageLines / 2 : 0;
    // Opened afresh, so that the page shows the file as it is now.
    file_.Open(source_);
    std::unique_ptr<ArchiveReader> reader = DetectArchive(file_);
    if (reader) {
      Walk(*reader, first);
    } else {
      ++walks_;
      first_ = first;
      page_.clear();
    }
    reader.reset();
    file_.Close();
  }
  std::uint32_t at = index - first_;
  return at < page_.size() ? std::string_view(page_[at]) : std::string_view();
}

}  // namespace sb
