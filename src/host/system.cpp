/*
 * Works out directories and files from the environment, the kernel and the file system, asking
 * again at each call. The only state kept here is two override strings, which hold until they are
 * set again and are read and written without a lock. ProgramDataDir builds on ProgramDir, and
 * FindSettingsFile on SettingsDirs, so an override set first reaches both levels. File names are
 * appended straight to these directories, so an override must end in '/'.
 */
#include "host/system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "host/file_ops.h"

namespace host {

namespace {
std::string& ProgramDirOverride() {
  static std::string dir;
  return dir;
}

std::string& SystemSettingsOverride() {
  static std::string dir;
  return dir;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::string GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

void OverrideProgramDir(const std::string& dir) {
  ProgramDirOverride() = dir;
}

void OverrideSystemSettingsDir(const std::string& dir) {
  SystemSettingsOverride() = dir;
}

std::string ProgramDir() {
  if (!ProgramDirOverride().empty()) return ProgramDirOverride();
  // The kernel's link names the executable itself, its links resolved: one
  // call, where resolving the path component by component takes one each.
  std::string exe(PATH_MAX, '\0');
  // readlink adds no terminator and cuts a long target without an error. A result that fills the
  // buffer may be cut, so it counts as a failure, and the answer is then "./".
  ssize_t length = ::readlink("/proc/self/exe", exe.data(), exe.size());
  exe.resize(length > 0 && static_cast<std::size_t>(length) < exe.size()
                 ? static_cast<std::size_t>(length)
                 : 0);
  std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return "./";
  // The slash is kept: for "/opt/bin/sb" it is at 8, and the first 9 characters give "/opt/bin/".
  return exe.substr(0, slash + 1);
}

std::string ProgramDataDir() {
  std::string own = ProgramDir();
  if (IsRegularFile(own + "SORBEL.DAT")) return own;
#ifdef SB_DATA_INSTALL_DIR
  std::string installed = own + "../" SB_DATA_INSTALL_DIR "/";
  if (IsRegularFile(installed + "SORBEL.DAT")) return installed;
#endif
  // Neither place holds the file; the caller still gets a directory, and meets the absence when it
  // opens the file.
  return own;
}

std::vector<std::string> SettingsDirs() {
  std::vector<std::string> dirs;
  std::string config = GetEnv("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') {
    std::string home = GetEnv("HOME");
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // "/home/u//" gives "/home/u/.config" and "/" gives "/.config"; an empty or relative HOME
    // leaves config empty, which drops the user's place.
    config = home.empty() || home[0] != '/' ? "" : (home == "/" ? "" : home) + "/.config";
  }
  if (!config.empty()) {
    if (config.back() != '/') config += '/';
    dirs.push_back(config + "sorbel/");
  }
  const std::string& system = SystemSettingsOverride();
  dirs.push_back(system.empty() ? "/etc/sorbel/" : system);
  return dirs;
}

std::string FindSettingsFile(const std::string& name, const std::string& fallbackDir,
                             bool ignoreCase) {
  std::vector<std::string> dirs = SettingsDirs();
  dirs.push_back(fallbackDir);
  for (const std::string& dir : dirs) {
    std::string onDisk = ignoreCase ? FindNameIgnoringCase(dir, name) : name;
    if (!onDisk.empty() && IsExistingNonDirectory(dir + onDisk)) return dir + onDisk;
  }
  return "";
}

std::string FindInPath(const std::string& name) {
  std::string path = GetEnv("PATH");
  // Uploads arrive in the current directory, and an absolute entry can name
  // it too (/bbs/work/../work, a link to it): the directory itself decides,
  // not how an entry spells it.
  struct stat current;
  // When this fails, current stays unset, and knowCurrent keeps the loop from reading it.
  const bool knowCurrent = ::stat(".", &current) == 0;
  // For "/bin" colon becomes 4 and start 5, past the size, which ends the loop.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t colon = path.find(':', start);
    if (colon == std::string::npos) colon = path.size();
    std::string dir = path.substr(start, colon - start);
    start = colon + 1;
    if (dir.empty() || dir[0] != '/') continue;
    struct stat entry;
    if (::stat(dir.c_str(), &entry) != 0) continue;
    if (knowCurrent && entry.st_dev == current.st_dev && entry.st_ino == current.st_ino) continue;
    if (dir.back() != '/') dir += '/';
    if (IsExistingNonDirectory(dir + name)) return dir + name;
  }
  return "";
}

bool IsSameFile(const std::string& path, const std::string& entry, bool followEntry) {
  struct stat file, named;
  if (::stat(path.c_str(), &file) != 0) return false;
  // lstat sees a link as a file with its own inode, so a symbolic link to path matches only with
  // followEntry.
  if ((followEntry ? ::stat(entry.c_str(), &named) : ::lstat(entry.c_str(), &named)) != 0)
    return false;
  return file.st_dev == named.st_dev && file.st_ino == named.st_ino;
}

std::string FullPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> buffer(PATH_MAX + 1);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return path;
  std::string dir = buffer.data();
  if (path.empty()) return dir;
  // In the root directory getcwd already ends in '/'.
  if (dir.back() != '/') dir += '/';
  return dir + path;
}

}  // namespace host
