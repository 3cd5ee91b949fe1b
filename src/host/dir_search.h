// The DOS directory search on the host: a directory listing with lstat.
//
//   host::DirSearch search;
//   for (bool found = search.First(dir, "*.*"); found; found = search.Next())
//     use(search.Entry());
//
// Entries come in the order the directory gives them, "." and ".." included
// when the mask matches them. Links are described as themselves and never
// followed. Attribute bits: 10h a directory, 20h a regular file, 01h when the
// user may not write the entry, 02h when the name starts with a dot ("." and
// ".." excepted); there are no volume labels or system files. Time is the
// modification time as a packed DOS date and time in local time, clamped to
// 1980-2107; sizes above 2^31 - 1 show as 2^31 - 1, directories as 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace host {

// The attribute bits a host entry can have: no file on the host is a system
// file or a volume label, so bits 04h and 08h are never set.
constexpr std::uint8_t AttrReadOnly = 0x01;
constexpr std::uint8_t AttrHidden = 0x02;
constexpr std::uint8_t AttrDirectory = 0x10;
constexpr std::uint8_t AttrArchive = 0x20;

struct FoundEntry {
  std::uint8_t Attr = 0;
  std::uint32_t Time = 0;  // packed DOS date (high 16 bits) and time
  std::int32_t Size = 0;
  std::string Name;  // as on disk, never cut
};

class DirSearch {
 public:
  DirSearch();
  ~DirSearch();
  DirSearch(const DirSearch&) = delete;
  DirSearch& operator=(const DirSearch&) = delete;

  // Starts a search of directory (empty: the current directory; a trailing
  // '/' is optional) for names matching mask. False when nothing matches or
  // the directory cannot be read.
  bool First(const std::string& directory, const std::string& mask);
  // The next match; false at the end.
  bool Next();
  const FoundEntry& Entry() const { return entry_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  FoundEntry entry_;
};

// True when the name part holds '*' or '?'.
bool HasWildcards(std::string_view name);

// A name against a mask as the DOS search matches them: name and extension
// (split at the last '.') are matched apart, '*' matches the rest of its
// part, '?' one character or the end of its part, and letters match without
// regard to case. A mask without wildcards matches only the same name, case
// included, since names on the host keep their case.
bool MatchesMask(std::string_view name, std::string_view mask);

// What a DOS Find First with attribute mask 3Fh says of a file spec: true when
// it names an existing entry of any kind (a directory too), or when its name
// part holds wildcards that match an entry of its directory.
bool SpecExists(const std::string& spec);

// A modification time (seconds since 1970) as a packed DOS date and time in
// local time, clamped to 1 Jan 1980 00:00:00 .. 31 Dec 2107 23:59:58.
std::uint32_t PackedDosTime(std::int64_t unixSeconds);

// Removes a directory entry that is not a directory (a link itself, never
// its target). False when the host refused.
bool EraseFile(const std::string& path);

}  // namespace host
