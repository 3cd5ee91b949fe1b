#include "host/tree_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "host/private_dir.h"

namespace host {

namespace {

constexpr mode_t FileKeep = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

// Calls visit with each name of the directory, "." and ".." left out, until
// it returns false; reads through a descriptor of its own, so the caller's
// stays where it is. False when the directory cannot be read.
template <typename Visit>
bool ForEachName(int dirFd, Visit visit) {
  int copy = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return false;
  DIR* listing = ::fdopendir(copy);
  if (listing == nullptr) {
    ::close(copy);
    return false;
  }
  while (dirent* item = ::readdir(listing)) {
    std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    if (!visit(std::string(name))) break;
  }
  ::closedir(listing);
  return true;
}

int OpenSubdirectory(int dirFd, const std::string& name) {
  return ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Every level is counted, however deep: what lies below MaxTreeDepth fills
// the disk as well until MakeTreeSafe removes it. A directory that cannot be
// read counts as over, since what it holds is not known.
bool CountBelow(int dirFd, std::uint64_t maxEntries, std::uint64_t maxBytes, TreeCount& count) {
  bool within = true;
  bool listed = ForEachName(dirFd, [&](const std::string& name) {
    ++count.entries;
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISREG(st.st_mode)) count.bytes += static_cast<std::uint64_t>(st.st_size);
      if (S_ISDIR(st.st_mode)) {
        int sub = OpenSubdirectory(dirFd, name);
        if (sub >= 0) {
          within = CountBelow(sub, maxEntries, maxBytes, count);
          ::close(sub);
        } else if (errno != ENOENT) {
          within = false;  // an unpacker may still rename what it writes
        }
      }
    }
    if (count.entries > maxEntries || count.bytes > maxBytes) within = false;
    return within;
  });
  return listed && within;
}

void RepairBelow(int dirFd, int depth, TreeRepairs& repairs) {
  // The names are taken first: the loop removes some of them.
  std::vector<std::string> names;
  if (!ForEachName(dirFd, [&](const std::string& name) {
        names.push_back(name);
        return true;
      }))
    repairs.complete = false;
  for (const std::string& name : names) {
    const char* entry = name.c_str();
    struct stat st;
    if (::fstatat(dirFd, entry, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      repairs.complete = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if ((st.st_mode & 07777) != ((st.st_mode & 0777) | S_IRWXU) &&
          ::fchmodat(dirFd, entry, (st.st_mode & 0777) | S_IRWXU, 0) != 0)
        repairs.complete = false;
      int sub = OpenSubdirectory(dirFd, name);
      if (sub < 0) {
        repairs.complete = false;
        continue;
      }
      if (depth >= MaxTreeDepth) {
        ++repairs.tooDeep;
        bool emptied = RemoveTreeContents(sub);
        if (!emptied || ::unlinkat(dirFd, entry, AT_REMOVEDIR) != 0) repairs.complete = false;
      } else {
        RepairBelow(sub, depth + 1, repairs);
      }
      ::close(sub);
      continue;
    }
    bool remove = false;
    if (S_ISLNK(st.st_mode)) {
      ++repairs.links;
      remove = true;
    } else if (!S_ISREG(st.st_mode)) {
      ++repairs.specials;
      remove = true;
    } else if (st.st_nlink > 1) {
      ++repairs.hardLinked;
      remove = true;
    }
    if (remove) {
      // Only the name here goes; a link's target and a hard-linked file's
      // other names stay as they are.
      if (::unlinkat(dirFd, entry, 0) != 0) repairs.complete = false;
      continue;
    }
    mode_t wanted = (st.st_mode & FileKeep) | S_IRUSR | S_IWUSR;
    if ((st.st_mode & 07777) == wanted) continue;
    if (st.st_mode & (S_ISUID | S_ISGID | S_IXUSR | S_IXGRP | S_IXOTH)) ++repairs.modes;
    // A plain file with one link, in a directory that nothing else writes
    // to any more: the name still leads to the file just looked at.
    if (::fchmodat(dirFd, entry, wanted, 0) != 0) repairs.complete = false;
  }
}

}  // namespace

bool CountTree(int dirFd, std::uint64_t maxEntries, std::uint64_t maxBytes, TreeCount& count) {
  count = TreeCount{};
  return CountBelow(dirFd, maxEntries, maxBytes, count);
}

TreeRepairs MakeTreeSafe(int dirFd) {
  TreeRepairs repairs;
  RepairBelow(dirFd, 0, repairs);
  return repairs;
}

}  // namespace host
