// The lines of an archive's "(Compressed file info)" window, a page at a
// time. The first walk over the members counts the window's lines and keeps
// the first page; a line outside the page held walks the archive again and
// keeps the page around it. So an archive of any number of members costs a
// page of lines, as its printed listing costs one line, and the window still
// shows every member and the property lines after them. A test of the
// members is made by the first walk alone: the lines it ends with are kept
// (ArchiveTest keeps few) and the later walks only list. The comment's lines
// (comment_lines.h) come last, kept from the first walk too.
//
//   ArchivePages pages(path, padNames, *reader);  // the reader DetectArchive gave
//
// The archive may also be bytes in memory (a member decoded out of another
// archive): the later walks then read those bytes again.
//   pages.Count();                                // every line of the window
//   pages.Line(i);                                // i < Count
//   pages.MemberAt(i, member);                    // the member line i lists
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_lines.h"
#include "archive/archive_reader.h"
#include "host/byte_source.h"
#include "host/file_head.h"
#include "tui/info_lines.h"

namespace sb {

class ArchivePages {
 public:
  static constexpr std::uint32_t PageLines = 1024;
  // The member lines follow the empty line and the two heading lines.
  static constexpr std::uint32_t FirstMemberLine = 3;

  // Walks the members of reader, freshly detected for path; padNames and
  // nameColumns as for ListingLine. With test, tests them too and sets its
  // verdict.
  ArchivePages(std::string path, bool padNames, ArchiveReader& reader, InfoTest* test = nullptr,
               std::size_t nameColumns = NameColumns);
  // The same for the archive that source holds.
  ArchivePages(host::ByteSource source, bool padNames, ArchiveReader& reader,
               InfoTest* test = nullptr, std::size_t nameColumns = NameColumns);

  std::uint32_t Count() const { return count_; }
  // The path of the archive, as the walks open it (the name of bytes in
  // memory).
  const std::string& Path() const { return source_.Name(); }
  // What the walks open.
  const host::ByteSource& Source() const { return source_; }
  // True when line index lists a member of the first walk; member is then
  // its place in the walk (the first member is 0).
  bool MemberAt(std::uint32_t index, std::uint64_t& member) const;

  // The line at index. An index at or past Count, or a line that a file
  // changed since the first walk no longer has, is an empty line.
  std::string_view Line(std::uint32_t index);

  // The Name column's width (NameColumns unless the window grew). A new
  // width drops the page held: the lines are walked again as they are shown.
  void SetNameColumns(std::size_t columns);

  // What is held now: never more than a page.
  std::size_t HeldLines() const { return page_.size(); }
  // How often the archive has been walked.
  unsigned Walks() const { return walks_; }

 private:
  // The lines of the archive's comment, after the test's (the first walk
  // read it): few, and kept.
  void KeepComment(const ArchiveReader& reader);
  // Walks reader and keeps the lines from first on, a page of them.
  void Walk(ArchiveReader& reader, std::uint32_t first, ArchiveTest* test = nullptr);

  host::ByteSource source_;
  host::FileHead file_;  // the file of a later walk, while it walks
  bool padNames_;
  std::size_t nameColumns_;
  std::uint32_t count_ = 0;
  std::uint64_t members_ = 0;  // the member lines of the first walk
  std::uint32_t first_ = 0;    // the index of page_[0]
  std::vector<std::string> page_;
  unsigned walks_ = 0;
  // The lines of the test and of the comment after the listing's, from
  // index listed_ on.
  std::uint32_t listed_ = 0;
  std::vector<std::string> tested_;
};

}  // namespace sb
