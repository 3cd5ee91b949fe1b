/*
 * Finds directory entries by DOS masks on a host file system. First opens the directory and hands
 * over to Next, which reads on until a name passes MatchesMask and can be looked at, then fills
 * the one entry_ that Entry returns. SpecExists runs the same search for a spec with wildcards and
 * does a plain lstat for one without.
 */
#include "host/dir_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <climits>

#include "host/local_time.h"

namespace host {

namespace {

std::pair<std::string_view, std::string_view> SplitExtension(std::string_view name) {
  // The dot entries stay whole with an empty extension; any other name splits at its last dot, so
  // ".profile" has an empty base and the extension "profile".
  if (name == "." || name == "..") return {name, {}};
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

bool SameLetter(char a, char b) {
  return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}

// One part (name or extension) against its mask part, as the DOS file
// control block compares its blank-padded fields.
bool PartMatches(std::string_view part, std::string_view mask) {
  // i counts the characters of part used up so far. Mask "A?" takes "A" as well as "AB", but not
  // "ABC", where i stops at 2 of 3. Whatever follows a '*' in the mask is ignored.
  std::size_t i = 0;
  for (char m : mask) {
    if (m == '*') return true;
    if (m == '?') {
      if (i < part.size()) ++i;
      continue;
    }
    if (i >= part.size() || !SameLetter(part[i], m)) return false;
    ++i;
  }
  return i == part.size();
}

std::uint8_t AttributesOf(int dirFd, const std::string& name, const struct stat& st) {
  std::uint8_t attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= AttrDirectory;
  if (S_ISREG(st.st_mode)) attr |= AttrArchive;
  if (name.size() > 0 && name[0] == '.' && name != "." && name != "..") attr |= AttrHidden;
  // faccessat would follow a link and judge its target, so links never get the read-only bit. The
  // effective user's rights count.
  if (!S_ISLNK(st.st_mode) && ::faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) != 0)
    attr |= AttrReadOnly;
  return attr;
}

}  // namespace

struct DirSearch::Impl {
  DIR* dir = nullptr;
  std::string mask;
  // Since the stream closes with its Impl, a second First on the same object also ends the search
  // before it.
  ~Impl() {
    if (dir) ::closedir(dir);
  }
};

DirSearch::DirSearch() = default;
DirSearch::~DirSearch() = default;

bool DirSearch::First(const std::string& directory, const std::string& mask) {
  impl_ = std::make_unique<Impl>();
  impl_->mask = mask;
  impl_->dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!impl_->dir) return false;
  return Next();
}

bool DirSearch::Next() {
  if (!impl_ || !impl_->dir) return false;
  int dirFd = ::dirfd(impl_->dir);
  while (struct dirent* found = ::readdir(impl_->dir)) {
    std::string name = found->d_name;
    if (!MatchesMask(name, impl_->mask)) continue;
    struct stat st;
    // An entry that vanished since it was listed is passed over.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entry_.Name = name;
    entry_.Attr = AttributesOf(dirFd, name, st);
    entry_.Time = PackedDosTime(st.st_mtime);
    if (S_ISDIR(st.st_mode))
      entry_.Size = 0;
    else
      entry_.Size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(st.st_size);
    return true;
  }
  ::closedir(impl_->dir);
  // Cleared so that further calls answer false and ~Impl does not close the stream again.
  impl_->dir = nullptr;
  return false;
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != name.npos;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (!HasWildcards(mask)) return name == mask;
  auto [base, ext] = SplitExtension(name);
  auto [baseMask, extMask] = SplitExtension(mask);
  return PartMatches(base, baseMask) && PartMatches(ext, extMask);
}

bool SpecExists(const std::string& spec) {
  std::size_t slash = spec.rfind('/');
  std::string name = slash == std::string::npos ? spec : spec.substr(slash + 1);
  if (!HasWildcards(name)) {
    struct stat st;
    return !spec.empty() && ::lstat(spec.c_str(), &st) == 0;
  }
  std::string dir = slash == std::string::npos ? "" : spec.substr(0, slash + 1);
  DirSearch search;
  return search.First(dir, name);
}

std::uint32_t PackedDosTime(std::int64_t unixSeconds) {
  return LocalDosStamp(unixSeconds);
}

bool EraseFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

}  // namespace host
