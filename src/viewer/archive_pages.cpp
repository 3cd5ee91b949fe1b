#include "viewer/archive_pages.h"

#include <limits>
#include <utility>

#include "archive/archive_lines.h"
#include "archive/archive_registry.h"

namespace sb {

ArchivePages::ArchivePages(std::string path, bool padNames, ArchiveReader& reader)
    : path_(std::move(path)), padNames_(padNames) {
  Walk(reader, 0);
}

void ArchivePages::Walk(ArchiveReader& reader, std::uint32_t first) {
  ++walks_;
  first_ = first;
  page_.clear();
  std::uint32_t index = 0;
  ForEachArchiveInfoLine(reader, padNames_, [&](std::string_view line) {
    if (index >= first && index - first < PageLines) page_.emplace_back(line);
    // A count that no list position could hold stops growing: the lines
    // beyond it are never shown.
    if (index < std::numeric_limits<std::uint32_t>::max()) ++index;
  });
  if (walks_ == 1) count_ = index;
}

std::string_view ArchivePages::Line(std::uint32_t index) {
  if (index >= count_) return {};
  if (index < first_ || index - first_ >= PageLines) {
    // The page around the line, so that moving on either way finds its
    // lines held. A file that is no archive now has no lines.
    std::uint32_t first = index > PageLines / 2 ? index - PageLines / 2 : 0;
    // Opened afresh, so that the page shows the file as it is now.
    file_.Open(path_);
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
