/*
 * Wraps the system's file calls so that callers get a bool or a name instead of an error number.
 * The tests differ in how they treat links: the two IsExisting functions use stat and judge a
 * link's target, while PathExists and IsRealDirectory use lstat and judge the link itself.
 * FindNameIgnoringCase tries PathExists first and reads the directory only when that fails.
 */
#include "host/file_ops.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace host {

namespace {
// Folds ASCII letters only, whatever the locale, so other bytes of a name must match exactly.
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

std::string FindNameIgnoringCase(const std::string& dir, std::string_view name) {
  if (name.empty()) return "";
  if (PathExists(dir + std::string(name))) return std::string(name);
  DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return "";
  std::vector<std::string> names;
  while (dirent* item = ::readdir(listing)) {
    std::string_view candidate = item->d_name;
    if (candidate.size() == name.size() &&
        std::equal(candidate.begin(), candidate.end(), name.begin(),
                   [](char a, char b) { return Upper(a) == Upper(b); }))
      names.emplace_back(candidate);
  }
  ::closedir(listing);
  if (names.empty()) return "";
  // readdir promises no order, so the smallest name is taken to keep the choice stable: "README"
  // wins over "readme", since 'R' is 82 and 'r' is 114.
  return *std::min_element(names.begin(), names.end());
}

bool IsExistingNonDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsExistingRegularFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool IsRealDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectory(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0;
}

bool RemoveDirectory(const std::string& path) {
  return ::rmdir(path.c_str()) == 0;
}

bool RemoveSubdirectories(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::directory_iterator it(dir, error);
  if (error) return error == std::errc::no_such_file_or_directory;
  bool allGone = true;
  for (fs::directory_iterator end; it != end; it.increment(error)) {
    // is_directory follows links, so a link to a directory passes it and is skipped by the second
    // test.
    if (!it->is_directory(error) || it->is_symlink(error)) continue;
    std::error_code removeError;
    fs::remove_all(it->path(), removeError);  // does not follow links
    if (removeError) allGone = false;
  }
  return allGone && !error;
}

bool MakeSymbolicLink(const std::string& target, const std::string& path) {
  return ::symlink(target.c_str(), path.c_str()) == 0;
}

}  // namespace host
